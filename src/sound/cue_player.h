// Plays the game's recorded sounds through MMControl1, one at a time: each
// sound is started, followed by exactly one wait, then closed, which ends it
// if it still plays. Sounds are timed by the callers' constants; nothing is
// ever read back from the device.
#pragma once

#include <string>

#include "runtime/runtime_services.h"
#include "sound/mm_control.h"
#include "ui/form1.h"

namespace zubit {

class CuePlayer {
 public:
  static constexpr int kPreRollPlays = 5;
  static constexpr double kPreRollPause = 0.5;
  static constexpr const char* kPreRollStem = "space";

  CuePlayer(MMControl& mm_control1, RuntimeServices& services, Form1& form);

  void SetUpDevice();
  void PlaySound(const std::string& stem);
  void CloseSound();
  // The deadline is read after "play" has returned, so the wait covers the
  // sound from its start.
  void PlayAndWaitForKey(const std::string& stem, double seconds);
  // A cue's response window counts from when the cue is heard: the deadline
  // is the play's moment plus `seconds` plus the delay the device reports
  // for its output at that play (none where it cannot tell).
  void PlayCueAndWaitForKey(const std::string& stem, double seconds);
  void PlayAndPause(const std::string& stem, double seconds);
  void PreRoll();

 private:
  MMControl& MMControl1;
  RuntimeServices& services_;
  Form1& form_;
};

}  // namespace zubit
