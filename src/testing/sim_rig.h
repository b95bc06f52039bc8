// The game's components wired to a simulated host and a store of the
// test's choosing (the memory store unless it asks for the disk), as
// main.cpp wires them to the system's. The tests press keys by their names
// in platform/virtual_keys.h.
#pragma once

#include <gtest/gtest.h>

#include "platform/sim/sim_host.h"
#include "platform/virtual_keys.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "sound/mm_control.h"
#include "testing/test_store.h"
#include "ui/form1.h"

namespace zubit {

struct SimRig {
  explicit SimRig(StoreKind kind = StoreKind::Memory) : store(kind) {}

  TestStore store;
  SimHost host;
  SimFiles files{store.files(), host};
  RuntimeServices services{host, files};
  Form1 form{services};
  MMControl mm_control1{host.device()};
  CuePlayer player{mm_control1, services, form};
};

// A test that runs against every store (instantiated with EveryStore()),
// with a rig over the one it is given.
class EveryStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  SimRig rig{GetParam()};
  TestStore& store = rig.store;
  RuntimeServices& services = rig.services;
};

}  // namespace zubit
