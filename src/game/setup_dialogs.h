// The questions before every game: the instructions, once per run whether
// the synthesizer speaks through the sound card, voice or tone cues, the
// level, and whether the player is ready.
#pragma once

#include <string>

#include "game/run_state.h"
#include "runtime/runtime_services.h"
#include "storage/record_file.h"
#include "storage/settings_file.h"

namespace zubit {

class SetupDialogs {
 public:
  SetupDialogs(RunState& state, RuntimeServices& services,
               SettingsFile& settings, RecordFile& records);

  // Returns once the player is ready, with the cue style and the level set.
  void RunSetup();

  static std::string InstructionsText();

 private:
  void AskInstructions();
  void AskSpeechOutput();
  void AskCueStyle();
  void AskLevel();

  RunState& state_;
  RuntimeServices& services_;
  SettingsFile& settings_;
  RecordFile& records_;
};

}  // namespace zubit
