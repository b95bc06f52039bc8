#include "game/game_loop.h"

#include <cmath>

#include "platform/virtual_keys.h"
#include "sound/game_sounds.h"

namespace zubit {

namespace {

struct ActionEntry {
  int key_code;  // Windows virtual-key code of the answer
  SoundSlot word_cue;
  SoundSlot tone_cue;
  SoundSlot feedback;
};

// Indexed by action number - 1.
constexpr ActionEntry kActions[] = {
    {kKeyRight, kTwistWordCue, kTwistToneCue, kTwisted},  // Twist
    {kKeyDown, kZubWordCue, kZubToneCue, kZubbed},        // Zub
    {kKeyLeft, kPullWordCue, kPullToneCue, kPulled},      // Pull
};

// Starting allowance in hundredths, indexed by level number - 1.
constexpr int kStartingAllowance[] = {52, 102, 202};

// The game loop's own counts; the allowance is in hundredths. (Its sounds
// and their times are the slots of sound/game_sounds.h.)
constexpr struct {
  int hits_per_speed_up = 10;
  int allowance_floor = 2;
  int allowance_step = 5;
  int hits_per_break = 100;
} kGame;

int Index(auto enum_value) { return static_cast<int>(enum_value) - 1; }

}  // namespace

GameLoop::GameLoop(RunState& state, CuePlayer& player, Form1& form,
                   RuntimeServices& services)
    : state_(state), player_(player), form_(form), services_(services) {}

void GameLoop::RunGame() {
  // A key ends the start sound at once and is not judged.
  player_.PlayAndWaitForKey(kStart.stem, kStart.seconds);
  state_.ResponseAllowance = kStartingAllowance[Index(state_.Level)];

  for (;;) {
    services_.ReseedFromClock();
    const int drawn = static_cast<int>(std::floor(services_.RandomUnit() * 3));
    state_.CurrentAction = static_cast<Action>(drawn + 1);

    const ActionEntry& action = kActions[Index(state_.CurrentAction)];
    const SoundSlot& cue =
        state_.CueStyle == CueStyle::Tone ? action.tone_cue : action.word_cue;
    player_.PlayCueAndWaitForKey(
        cue.stem, state_.ResponseAllowance / 100.0 + cue.seconds);

    if (RuntimeServices::NumberValue(form_.PressedKey) != action.key_code) {
      player_.PlayAndPause(kMiss.stem, kMiss.seconds);
      return;
    }
    player_.PlayAndPause(action.feedback.stem, action.feedback.seconds);
    TakeHit();
  }
}

void GameLoop::TakeHit() {
  if (++state_.HitsSinceSpeedUp == kGame.hits_per_speed_up) {
    state_.HitsSinceSpeedUp = 0;
    if (state_.ResponseAllowance > kGame.allowance_floor)
      state_.ResponseAllowance -= kGame.allowance_step;
  }
  ++state_.Score;
  if (++state_.HitsSinceBreak == kGame.hits_per_break) {
    state_.HitsSinceBreak = 0;
    player_.PlayAndPause(kBreak.stem, kBreak.seconds);
    player_.PlayAndPause(kStart.stem, kStart.seconds);
  }
}

}  // namespace zubit
