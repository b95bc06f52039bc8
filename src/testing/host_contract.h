// What every host does with the main window's keys and the waits
// (platform/host.h), as one suite of tests run against each host a test
// build can run: the simulated host, the terminal on a pseudo-terminal, the
// GTK window on a desktop of its own, the Win32 window under wine. Each
// host's test instantiates it with a rig of its own,
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Terminal, HostContract, TerminalRig);
//
// A rig holds the host, its main window shown and its key-down handler
// set to the rig's, and presses keys from outside as a player does:
//
//   Host& host();
//   const std::vector<int>& keys();        // codes the handler was given
//   void Press(int code);                  // one of kKeyLeft, kKeyRight,
//                                          // kKeyDown, kKeyLetterA
//   void PressAfter(double seconds, int code);  // on the host's clock
//   void Settle();                         // until the keys pressed are
//                                          // pending at the host
//   // How late past its deadline a wait may return: the timer's slack
//   // and a loaded machine's scheduling.
//   static constexpr double kLateSlack;
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/host.h"
#include "platform/virtual_keys.h"

namespace zubit {

template <typename Rig>
class HostContract : public ::testing::Test {
 protected:
  // Pumps until the handler has been given `count` keys, or a generous
  // bound has passed.
  void PumpFor(size_t count) {
    const double give_up = host_.ClockSeconds() + 20;
    while (rig_.keys().size() < count && host_.ClockSeconds() < give_up) {
      host_.WaitForEvent(host_.ClockSeconds() + 0.01);
      host_.PumpEvents();
    }
  }

  Rig rig_;
  Host& host_ = rig_.host();
};

TYPED_TEST_SUITE_P(HostContract);

// Keys wait in the window's queue until a pump delivers them, in the order
// pressed: a wait with keys pending ends at once and takes none, nor does a
// pause.
TYPED_TEST_P(HostContract, KeysWaitForAPumpAndComeInTheirOrder) {
  for (const int code : {kKeyRight, kKeyDown, kKeyLetterA, kKeyLeft})
    this->rig_.Press(code);
  this->rig_.Settle();
  const double deadline = this->host_.ClockSeconds() + 10;
  this->host_.WaitForEvent(deadline);
  EXPECT_LT(this->host_.ClockSeconds(), deadline - 5)
      << "a wait with keys pending went on";
  this->host_.SleepUntil(this->host_.ClockSeconds() + 0.05);
  EXPECT_TRUE(this->rig_.keys().empty()) << "a wait dispatched a key";
  this->PumpFor(4);
  EXPECT_EQ(this->rig_.keys(),
            (std::vector<int>{kKeyRight, kKeyDown, kKeyLetterA, kKeyLeft}));
}

// With nothing pending, waiting on for an event, as the game's key wait
// does, lasts until the deadline and not much past it; so does a pause,
// which may end up to its margin before the deadline.
TYPED_TEST_P(HostContract, WaitsLastUntilTheirDeadline) {
  for (const double seconds : {0.0, 0.003, 0.02, 0.1}) {
    SCOPED_TRACE(seconds);
    double deadline = this->host_.ClockSeconds() + seconds;
    while (this->host_.ClockSeconds() <= deadline)
      this->host_.WaitForEvent(deadline);
    EXPECT_LT(this->host_.ClockSeconds(), deadline + TypeParam::kLateSlack);

    deadline = this->host_.ClockSeconds() + seconds;
    this->host_.SleepUntil(deadline);
    EXPECT_GE(this->host_.ClockSeconds(), deadline - Host::kSleepMargin);
    EXPECT_LT(this->host_.ClockSeconds(), deadline + TypeParam::kLateSlack);
  }
  this->host_.PumpEvents();
  EXPECT_TRUE(this->rig_.keys().empty());
}

// A key pressed during a wait ends it long before its deadline; one pressed
// during a pause neither ends it nor reaches the game until the next pump.
TYPED_TEST_P(HostContract, AKeyEndsAWaitButNotAPause) {
  const double start = this->host_.ClockSeconds();
  this->rig_.PressAfter(0.1, kKeyDown);
  this->host_.SleepUntil(start + 0.3);
  EXPECT_GE(this->host_.ClockSeconds(), start + 0.3 - Host::kSleepMargin);
  EXPECT_TRUE(this->rig_.keys().empty());
  this->PumpFor(1);
  EXPECT_EQ(this->rig_.keys(), std::vector<int>{kKeyDown});

  const double waited = this->host_.ClockSeconds();
  this->rig_.PressAfter(0.1, kKeyRight);
  while (this->rig_.keys().size() < 2 &&
         this->host_.ClockSeconds() < waited + 10) {
    this->host_.WaitForEvent(waited + 10);
    this->host_.PumpEvents();
  }
  EXPECT_EQ(this->rig_.keys(), (std::vector<int>{kKeyDown, kKeyRight}));
  EXPECT_LT(this->host_.ClockSeconds(), waited + 5)
      << "the key did not end the wait";
}

// The clock runs forward only, finer than a millisecond.
TYPED_TEST_P(HostContract, TheClockRunsForwardFinerThanAMillisecond) {
  double last = this->host_.ClockSeconds();
  double finest = 1;
  for (int i = 0; i < 200; ++i) {
    this->host_.SleepUntil(last + 0.0002);
    const double now = this->host_.ClockSeconds();
    EXPECT_GE(now, last);
    if (now > last && now - last < finest) finest = now - last;
    last = now;
  }
  EXPECT_LT(finest, 0.001);
}

REGISTER_TYPED_TEST_SUITE_P(HostContract, KeysWaitForAPumpAndComeInTheirOrder,
                            WaitsLastUntilTheirDeadline,
                            AKeyEndsAWaitButNotAPause,
                            TheClockRunsForwardFinerThanAMillisecond);

}  // namespace zubit
