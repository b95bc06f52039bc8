// The game's components wired to a simulated host in a fresh directory, as
// main.cpp wires them to the desktop host.
#pragma once

#include "platform/sim/sim_host.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "sound/mm_control.h"
#include "testing/test_directory.h"
#include "ui/form1.h"

namespace zubit {

struct SimRig {
  TestDirectory dir;
  SimHost host{dir.path()};
  RuntimeServices services{host};
  Form1 form{services};
  MMControl mm_control1{host.device()};
  CuePlayer player{mm_control1, services, form};
};

// Windows virtual-key codes used by the tests.
enum KeyCode : int {
  kLeft = 37,
  kUp = 38,
  kRight = 39,
  kDown = 40,
  kShift = 16,
  kLetterA = 65,
  kReturn = 13,
};

}  // namespace zubit
