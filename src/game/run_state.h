// The values that live for the whole run, and the types they are made of.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"  // Answer, the result of a message box

namespace zubit {

enum class Action : int { Twist = 1, Zub = 2, Pull = 3 };

enum class CueStyle : int { Voice = 1, Tone = 2 };

enum class Level : int { Expert = 1, Regular = 2, Beginner = 3 };

// Stored in the settings file as its number. A file may hold any other
// number, which the field keeps as it is when it fits (see SpeechOutputOf).
enum class SpeechOutput : int {
  NotAsked = 0,
  Separate = 1,   // the synthesizer is a device of its own
  SoundCard = 2,  // the synthesizer speaks through the sound card
};

// Ends each line of a multi-line prompt.
inline constexpr char LineBreak = '\n';

// The name of a level, as the messages use it.
const char* LevelName(Level level);

// The setting a settings file's number stands for: the number itself, or
// NotAsked for one too large for the field, which is as garbled as no
// number at all and never narrows to an answer.
SpeechOutput SpeechOutputOf(std::int64_t stored);

// Whether the speech-output question has had its answer: a value above 0,
// which a settings file holding any other number has not.
inline bool SpeechOutputAnswered(SpeechOutput value) {
  return static_cast<int>(value) > 0;
}

// One instance, owned by MainFlow. At start every number is 0 and every
// text empty; CurrentAction, CueStyle and Level start at their first value
// (Twist, Voice, Expert), which is 1.
struct RunState {
  // The game in play.
  int Score = 0;
  int HitsSinceBreak = 0;
  int HitsSinceSpeedUp = 0;   // carries from one game into the next
  int ResponseAllowance = 0;  // hundredths of a second, exact
  Action CurrentAction = Action::Twist;

  // The run.
  zubit::SpeechOutput SpeechOutput = zubit::SpeechOutput::NotAsked;
  bool ScoreHeardOnce = false;

  // Chosen in the setup before each game.
  zubit::CueStyle CueStyle = zubit::CueStyle::Voice;
  zubit::Level Level = zubit::Level::Expert;
  std::string LevelDigit;
  std::string LevelName;
};

}  // namespace zubit
