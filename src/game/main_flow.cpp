/*
 * Runs the program from the first window to its end. Start-up reads the stored setting, if there
 * is one, and plays the opening sound; then each round of the loop goes through setup, game and
 * report. These work on one shared `state_`, so what a round does not reset stays for the next.
 */
#include "game/main_flow.h"

#include "game/game_loop.h"
#include "game/game_over_report.h"
#include "sound/game_sounds.h"
#include "storage/record_file.h"
#include "storage/settings_file.h"
#include "game/setup_dialogs.h"

namespace zubit {

MainFlow::MainFlow(RuntimeServices& services, Form1& form, CuePlayer& player)
    : services_(services), form_(form), player_(player) {}

void MainFlow::Run() {
  SettingsFile settings(services_);
  RecordFile records(services_);
  SetupDialogs setup(state_, services_, settings, records);
  GameLoop game(state_, player_, form_, services_);
  GameOverReport report(state_, player_, services_, records);

  form_.ClearWindow();
  form_.ShowWindow();
  form_.ClearWindow();
  state_.SpeechOutput = SpeechOutput::NotAsked;
  player_.SetUpDevice();
  if (settings.Exists())
    state_.SpeechOutput = SpeechOutputOf(settings.Read());
  // A synthesizer that may share the sound card gets time to finish.
  if (state_.SpeechOutput == SpeechOutput::NotAsked ||
      state_.SpeechOutput == SpeechOutput::SoundCard)
    player_.PreRoll();
  player_.PlayAndWaitForKey(kOpening.stem, kOpening.seconds);

  for (;;) {
    // Makes the first report after a game skip its pre-roll; RunReport sets the flag, so repeats
    // after Cancel get one on the sound card.
    state_.ScoreHeardOnce = false;
    setup.RunSetup();
    form_.ClearWindow();
    if (state_.SpeechOutput == SpeechOutput::SoundCard) player_.PreRoll();
    game.RunGame();
    Answer answer = report.RunReport();
    while (answer == Answer::Cancel) answer = report.RunReport();
    if (answer == Answer::No) services_.EndProgram();
    state_.Score = 0;
    state_.HitsSinceBreak = 0;
  }
}

}  // namespace zubit
