#include "game/game_loop.h"

#include <cmath>

#include "platform/virtual_keys.h"

namespace zubit {

namespace {

struct CueEntry {
  const char* stem;
  double length;  // seconds; part of the response window
};

// Indexed by cue number - 1: the action number, plus 3 in tone style.
constexpr CueEntry kCues[] = {
    {"twistit", 0.39},  {"zubit", 0.38},  {"pullit", 0.25},
    {"twistitt", 0.35}, {"zubitt", 0.35}, {"pullitt", 0.35},
};

struct ActionEntry {
  int key_code;  // Windows virtual-key code of the answer
  const char* feedback_stem;
  double feedback_pause;
};

// Indexed by action number - 1.
constexpr ActionEntry kActions[] = {
    {kKeyRight, "twisted", 0.4},  // Twist
    {kKeyDown, "zubbed", 0.35},   // Zub
    {kKeyLeft, "pulled", 0.35},   // Pull
};

// Starting allowance in hundredths, indexed by level number - 1.
constexpr int kStartingAllowance[] = {52, 102, 202};

// The game loop's own times and counts, in one table; the allowance is in
// hundredths. (Each cue's length and feedback pause are in the table above;
// the opening's wait is MainFlow's, the pre-roll's CuePlayer's and the
// count-out's GameOverReport's.)
constexpr struct {
  const char* start_stem = "start";
  double start_wait = 2.1;
  const char* break_stem = "100";
  double break_pause = 9;
  const char* miss_stem = "miss";
  double miss_pause = 2;
  int hits_per_speed_up = 10;
  int allowance_floor = 2;
  int allowance_step = 5;
  int hits_per_break = 100;
  int tone_cue_offset = 3;
} kGame;

int Index(auto enum_value) { return static_cast<int>(enum_value) - 1; }

}  // namespace

GameLoop::GameLoop(RunState& state, CuePlayer& player, Form1& form,
                   RuntimeServices& services)
    : state_(state), player_(player), form_(form), services_(services) {}

void GameLoop::RunGame() {
  // A key ends the start sound at once and is not judged.
  player_.PlayAndWaitForKey(kGame.start_stem, kGame.start_wait);
  state_.ResponseAllowance = kStartingAllowance[Index(state_.Level)];

  for (;;) {
    services_.ReseedFromClock();
    const int drawn = static_cast<int>(std::floor(services_.RandomUnit() * 3));
    state_.CurrentAction = static_cast<Action>(drawn + 1);

    int cue = Index(state_.CurrentAction);
    if (state_.CueStyle == CueStyle::Tone) cue += kGame.tone_cue_offset;
    player_.PlayCueAndWaitForKey(
        kCues[cue].stem, state_.ResponseAllowance / 100.0 + kCues[cue].length);

    const ActionEntry& action = kActions[Index(state_.CurrentAction)];
    if (RuntimeServices::NumberValue(form_.PressedKey) != action.key_code) {
      player_.PlayAndPause(kGame.miss_stem, kGame.miss_pause);
      return;
    }
    player_.PlayAndPause(action.feedback_stem, action.feedback_pause);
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
    player_.PlayAndPause(kGame.break_stem, kGame.break_pause);
    player_.PlayAndPause(kGame.start_stem, kGame.start_wait);
  }
}

}  // namespace zubit
