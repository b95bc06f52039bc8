#include "ui/form1.h"

#include <utility>

namespace zubit {

Form1::Form1(RuntimeServices& services) : services_(services) {
  services_.host().SetKeyDownHandler(
      [this](int key_code, int shift) { KeyDown(key_code, shift); });
}

void Form1::SetLoadHandler(std::function<void()> handler) {
  load_handler_ = std::move(handler);
}

void Form1::Load() {
  if (load_handler_) load_handler_();
}

void Form1::KeyDown(int key_code, int /*shift*/) {
  PressedKey = std::to_string(key_code);
}

void Form1::KeyWait(double deadline) {
  PressedKey = "";
  for (;;) {
    for (long poll = 1; poll <= kPollsPerRound; ++poll) {
      if (poll % kPollsPerPump == 0) {
        // Before each pump the host sleeps until a window event is pending
        // or the deadline comes (WaitForEvent, which may wake a little
        // early), so that a wait with nothing to take keeps no core busy.
        // The 999 polls between two pumps still run, each testing the slot
        // and reading the clock; the slot cannot change in them. A key that
        // woke the sleep is pumped and tested before the clock.
        services_.WaitForEvent(deadline);
        services_.PumpEvents();
      }
      if (!PressedKey.empty()) return;
      if (services_.ClockSeconds() > deadline) return;
    }
    if (!PressedKey.empty()) return;
    if (services_.ClockSeconds() > deadline) return;
  }
}

void Form1::Pause(double seconds) {
  const double end = services_.ClockSeconds() + seconds;
  while (!(services_.ClockSeconds() > end)) services_.SleepUntil(end);
}

void Form1::ClearWindow() { services_.host().ClearWindow(); }

void Form1::ShowWindow() { services_.host().ShowWindow(); }

}  // namespace zubit
