// The game's components wired to a simulated host in a fresh directory, as
// main.cpp wires them to the desktop host. The tests press keys by their
// names in platform/virtual_keys.h.
#pragma once

#include "platform/sim/sim_host.h"
#include "platform/virtual_keys.h"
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

}  // namespace zubit
