// The simulated host on the real clock: its files, no keys and no dialogs,
// but its pauses and waits take real time, for tests whose sound plays on a
// real device while the game waits.
#pragma once

#include <chrono>
#include <thread>

#include "platform/sim/sim_host.h"

namespace zubit {

class RealClockHost : public SimHost {
 public:
  using SimHost::SimHost;
  double ClockSeconds() override {
    return std::chrono::duration<double>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void WaitForEvent(double deadline) override { SleepUntil(deadline); }
  void SleepUntil(double deadline) override {
    std::this_thread::sleep_for(
        std::chrono::duration<double>(deadline - ClockSeconds()));
  }
};

}  // namespace zubit
