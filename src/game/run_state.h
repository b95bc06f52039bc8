// The values that live for the whole run, and the types they are made of.
#pragma once

#include <string>

#include "platform/host.h"  // Answer, the result of a message box

namespace zubit {

enum class Action : int { Twist = 1, Zub = 2, Pull = 3 };

enum class CueStyle : int { Voice = 1, Tone = 2 };

enum class Level : int { Expert = 1, Regular = 2, Beginner = 3 };

enum class SpeechOutput : int {
  NotAsked = 0,
  Separate = 1,   // the synthesizer is a device of its own
  SoundCard = 2,  // the synthesizer speaks through the sound card
};

// Ends each line of a multi-line prompt.
inline constexpr char LineBreak = '\n';

// The digit that names a level's record file, and the name the messages use.
const char* LevelDigit(Level level);
const char* LevelName(Level level);

// One instance, owned by MainFlow; every field is 0 or empty at start.
struct RunState {
  // The game in play.
  int Score = 0;
  int HitsSinceBreak = 0;
  int HitsSinceSpeedUp = 0;   // carries from one game into the next
  int ResponseAllowance = 0;  // hundredths of a second, exact
  Action CurrentAction = Action::Twist;

  // The run.
  int SpeechOutput = 0;  // a SpeechOutput value, or what the settings file held
  bool ScoreHeardOnce = false;

  // Chosen in the setup before each game.
  zubit::CueStyle CueStyle = zubit::CueStyle::Voice;
  zubit::Level Level = zubit::Level::Expert;
  std::string LevelDigit;
  std::string LevelName;
};

}  // namespace zubit
