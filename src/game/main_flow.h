// The whole run of the program, from the window's load to the end of the
// process: start-up, then setup, game and report until the player declines
// to play again.
#pragma once

#include "game/run_state.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "ui/form1.h"

namespace zubit {

class MainFlow {
 public:
  MainFlow(RuntimeServices& services, Form1& form, CuePlayer& player);

  // The body of Form1's Load event. Ends the run with EndProgram.
  [[noreturn]] void Run();

  const RunState& state() const { return state_; }

 private:
  RuntimeServices& services_;
  Form1& form_;
  CuePlayer& player_;
  RunState state_;
};

}  // namespace zubit
