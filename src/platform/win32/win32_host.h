// The Windows host: Form1 as a real top-level window that takes WM_KEYDOWN,
// the message pump, the waits on a high-resolution waitable timer, the
// message boxes (MessageBoxW) and the input box, read by Windows screen
// readers like any other dialog; the clock and the date.
//
// The header stays free of <windows.h>, whose macros would rename the
// host's MessageBox; window and timer handles are held as
// plain pointers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/form1_window.h"
#include "platform/host.h"

namespace zubit {

class Win32Host : public Host {
 public:
  // Form1's window class.
  static constexpr const wchar_t* kWindowClass = L"ZubitForm1";

  // Creates Form1, hidden. Nothing when the window cannot be made, with
  // why in `why_not` (Windows' own words for the failed call).
  static std::unique_ptr<Win32Host> Open(std::string* why_not);

  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;
  ~Win32Host() override;

  void ShowWindow() override;
  void ClearWindow() override;
  void PumpEvents() override;
  void WaitForEvent(double deadline) override;
  void SleepUntil(double deadline) override;
  Answer MessageBox(const std::string& prompt, Buttons buttons,
                    const std::string& title) override;
  std::string AskText(const std::string& prompt,
                      const std::string& title) override;
  double ClockSeconds() override;
  CivilDate Today() override;
  [[noreturn]] void EndProgram() override;

  // Form1's HWND, for tests that look at it.
  void* form1() const { return window_; }
  // True when the waits sleep on a high-resolution timer; false when they
  // sleep on the default one, with the system's tick at 1 ms for the run.
  bool high_resolution_timer() const { return high_resolution_; }

  // Ends the process at once: nothing is stored, and no window outlives it.
  [[noreturn]] static void EndProcess();
  // Ends the process at once with status 1, after `line` on stderr and on
  // the debug channel, where a GUI program's stderr often goes nowhere.
  [[noreturn]] static void EndWithError(const std::string& line);

 private:
  Win32Host();

  // Called by Form1's window procedure for a key-down; delivers it only
  // inside PumpEvents, and so never while a dialog is open.
  void OnKeyDown(int key_code);
  friend struct Form1Window;

  // Ends the process when a close of Form1 is queued, taking nothing else
  // from the queue.
  void EndIfCloseRequested();
  // Sleeps until the timer fires `seconds` from now or a message comes.
  void SleepFor(double seconds, bool return_if_pending);
  // Gives Form1 the keyboard focus back after a dialog.
  void ReturnFocus();

  void* window_ = nullptr;  // HWND
  void* timer_ = nullptr;   // HANDLE
  bool high_resolution_ = false;
  double counter_frequency_ = 1;
  bool pumping_ = false;
};

}  // namespace zubit
