// The program's one window and the two waits all of the game's timing rests
// on: KeyWait, which ends on a key or a deadline, and Pause, which ends only
// on time.
#pragma once

#include <functional>
#include <string>

#include "runtime/runtime_services.h"

namespace zubit {

class Form1 {
 public:
  // The poll loop of KeyWait.
  static constexpr long kPollsPerRound = 15'000'000;
  static constexpr long kPollsPerPump = 1000;

  explicit Form1(RuntimeServices& services);
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The window's events. Load runs the handler set for it, which is the
  // whole run of the program.
  void SetLoadHandler(std::function<void()> handler);
  void Load();
  void KeyDown(int key_code, int shift);

  // Clears PressedKey, then polls until a key-down has filled it or the
  // clock is past `deadline`. Events are pumped only at every 1000th poll;
  // the key is tested before the clock.
  void KeyWait(double deadline);
  // Waits until the clock is past start + seconds; takes no keys.
  void Pause(double seconds);

  void ClearWindow();
  void ShowWindow();

  // The decimal virtual-key code of the last key-down since the last
  // KeyWait began, or empty.
  std::string PressedKey;

 private:
  RuntimeServices& services_;
  std::function<void()> load_handler_;
};

}  // namespace zubit
