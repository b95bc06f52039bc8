// Holds off the signals that stop the program while a file is replaced, so
// that none leaves a temporary file beside the old one. On POSIX these are
// SIGTERM, SIGHUP and SIGINT (stop_signals-posix.cpp, in the browser's
// build too); Windows ends a process with nothing a write could hold off
// (stop_signals-win32.cpp).
#pragma once

namespace zubit {

// Holds the stop signals for as long as it lives; a signal that came in the
// meantime ends the process when it goes. The first one made puts the
// handlers in place, where the signal's default action is in force.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  // A stop signal is ending the process on another thread: begin nothing.
  bool ending() const { return ending_; }

 private:
  bool held_ = false;
  bool ending_ = false;
};

// Puts the handlers in place now, as the first StopSignalsHeld would, and
// runs `before_end` whenever a stop signal ends the process, just before it
// ends (the terminal host gives the player's terminal its settings back
// there). `before_end` must be async-signal-safe.
void EndOnStopSignals(void (*before_end)());

}  // namespace zubit
