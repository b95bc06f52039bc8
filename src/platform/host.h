// The seam between the game and the machine it runs on.
//
// Everything above platform/ reaches the window system, the clock and the
// calendar through Host, the sound device through SoundDevice, and the
// stored files through FileStore (file_store.h). Each system implements
// them for real: on Linux the GTK window (gtk/) or the terminal
// (terminal/), both with the SDL sound device (sdl/); on Windows the Win32
// window with MCI (win32/); in the browser the page (web/). The simulated
// host (sim/) implements them over a virtual clock for tests.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zubit {

// Button sets of a message box, with their Windows message-box codes.
enum class Buttons : int {
  Ok = 0,                // OK alone; what it answers means nothing
  YesNoCancel = 3,       // Yes is the default
  YesNo = 4,             // Yes is the default
  YesNoDefaultNo = 260,  // 4 + 256: No is the default
};

// What a message box answers, with the Windows codes.
enum class Answer : int {
  Yes = 6,
  No = 7,
  Cancel = 2,
};

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// Called by the host for every key-down event the main window receives,
// with the Windows virtual-key code of the key. Runs only inside PumpEvents.
using KeyDownHandler = std::function<void(int key_code, int shift)>;

class Host {
 public:
  virtual ~Host() = default;

  // The main window.
  virtual void SetKeyDownHandler(KeyDownHandler handler) = 0;
  virtual void ShowWindow() = 0;
  virtual void ClearWindow() = 0;

  // Dispatches every pending window event, then returns. Key-downs for the
  // main window reach the handler here and nowhere else.
  virtual void PumpEvents() = 0;

  // Blocks until a window event is pending or ClockSeconds() has passed
  // `deadline`, whichever comes first, and dispatches nothing. Returns at
  // once when an event is already pending. May return early; callers test
  // the clock again.
  virtual void WaitForEvent(double deadline) = 0;

  // Blocks for at most the time left until `deadline` on ClockSeconds(). A
  // host may return a little before the deadline (callers poll the clock for
  // the rest) but never after it by more than its timer's slack.
  virtual void SleepUntil(double deadline) = 0;
  // How long before a deadline the desktop hosts' WaitForEvent and
  // SleepUntil return, so that a late wake-up cannot carry them past it;
  // the caller polls the clock for the rest. The waits' one tuning knob,
  // the same on every system.
  static constexpr double kSleepMargin = 0.0005;

  // Modal dialogs on the main window. `prompt` breaks lines at character 10.
  virtual Answer MessageBox(const std::string& prompt, Buttons buttons,
                            const std::string& title) = 0;
  // A one-line entry with OK and Cancel; Cancel gives "". The entry takes
  // at most kMaxAnswerCharacters characters, the longest line the game
  // stores.
  static constexpr int kMaxAnswerCharacters = 255;
  virtual std::string AskText(const std::string& prompt,
                              const std::string& title) = 0;

  // Seconds on a monotonic clock, sub-millisecond resolution.
  virtual double ClockSeconds() = 0;
  virtual CivilDate Today() = 0;

  // Ends the process at once.
  [[noreturn]] virtual void EndProgram() = 0;
};

// One sound device: what a machine must do to play the game's sounds, one
// at a time. The multimedia control MMControl1 (sound/mm_control.h) drives
// it; every host implements this and nothing more. Names are bare relative
// names in the working directory, or paths.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  // Reads the sound file `name` and gets it ready, so that its first Open
  // costs no more than any later one. Plays nothing and leaves the open
  // sound alone. A device that reads the file at every Open does nothing.
  virtual void Prepare(const std::string& name) = 0;
  // Closes the open sound, if any, then opens the file `name`. True when it
  // holds a sound the device can play (see wav_format.h); false leaves no
  // sound open, and the Play and Close that follow do nothing, in silence.
  virtual bool Open(const std::string& name) = 0;
  // Starts the open sound from its beginning and returns at once; with
  // `to_end`, returns when the sound has ended instead.
  virtual void Play(bool to_end) = 0;
  // Silences the open sound at once, if it still plays, and releases it.
  virtual void Close() = 0;
  // How long a frame handed to the output now takes to be heard, in
  // seconds: the device's own buffers and what its sound server reports for
  // its stream. Empty where the device cannot know; never a guess. Cheap
  // enough to ask at every play: a device reads its server where that is
  // cheap and keeps the value.
  virtual std::optional<double> OutputDelay() = 0;
};

}  // namespace zubit
