#include "game/game_over_report.h"

#include <string>

#include "sound/game_sounds.h"

namespace zubit {

namespace {

constexpr const char* kTitle = " ";
constexpr const char* kPlayAgainPrompt = "Would you like to play again";

// The count-out: a sound for each ten, then one for each unit.
constexpr struct {
  int value;
  SoundSlot slot;
} kCountOutUnits[] = {
    {10, kCountTen},
    {1, kCountUnit},
};

// What the player is told when a new record could not be stored, one
// sentence for each reason; the old record file stays as it was.
constexpr struct {
  FileResult result;
  const char* message;
} kNotStoredMessages[] = {
    {FileResult::DiskFull, "The record could not be stored: the disk is full."},
    {FileResult::ReadOnly,
     "The record could not be stored: the disk is read-only."},
    {FileResult::NoPermission,
     "The record could not be stored: the game may not write in its folder."},
    {FileResult::Failed,
     "The record could not be stored: the file could not be written."},
};

// The message that says why a new record was not stored; nothing for
// Stored.
const char* NotStoredMessage(FileResult result) {
  for (const auto& entry : kNotStoredMessages)
    if (entry.result == result) return entry.message;
  return nullptr;
}

}  // namespace

GameOverReport::GameOverReport(RunState& state, CuePlayer& player,
                               RuntimeServices& services, RecordFile& records)
    : state_(state), player_(player), services_(services), records_(records) {}

void GameOverReport::CountOut() {
  long n = state_.Score;
  for (const auto& unit : kCountOutUnits) {
    for (; n >= unit.value; n -= unit.value)
      player_.PlayAndPause(unit.slot.stem, unit.slot.seconds);
  }
}

Answer GameOverReport::RunReport() {
  if (state_.ScoreHeardOnce && state_.SpeechOutput == SpeechOutput::SoundCard)
    player_.PreRoll();
  state_.ScoreHeardOnce = true;
  CountOut();

  const RecordEntry entry = records_.Read(state_.LevelDigit);
  const bool new_record =
      state_.Score != 0 &&
      !(records_.Exists(state_.LevelDigit) && entry.Score >= state_.Score);

  if (!new_record) {
    std::string prompt = "Your score is " +
                         RuntimeServices::NumberText(state_.Score) + LineBreak;
    if (!(entry.Score == 0 && state_.Score == 0)) {
      prompt += "The record score for the " + state_.LevelName + " level is " +
                RuntimeServices::NumberText(entry.Score) + LineBreak + "By " +
                entry.Name + LineBreak + "On " + entry.Date + LineBreak;
    }
    prompt += LineBreak;
    prompt += kPlayAgainPrompt;
    return services_.MessageBox(prompt, Buttons::YesNoCancel, kTitle);
  }

  const std::string prompt =
      "Your score of " + RuntimeServices::NumberText(state_.Score) +
      " is the new record for the " + state_.LevelName + " level" + LineBreak +
      "Please enter your name" + LineBreak;
  const std::string name = services_.AskText(prompt, kTitle);
  // When the record cannot be stored the old file stays, the player is told
  // why, and the game goes on.
  const char* not_stored =
      NotStoredMessage(records_.Write(state_.LevelDigit, name, state_.Score));
  if (not_stored != nullptr)
    services_.MessageBox(not_stored, Buttons::Ok, kTitle);
  return services_.MessageBox(kPlayAgainPrompt, Buttons::YesNoCancel, kTitle);
}

}  // namespace zubit
