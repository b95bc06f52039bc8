// The seam between the game and the machine it runs on.
//
// Everything above platform/ reaches the window system, the clock, the
// calendar and the working directory through Host, and the sound device
// through SoundDevice. The desktop hosts (gtk/ with sdl/, win32/) implement
// them for real; the simulated host (sim/) implements them over a virtual
// clock for tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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

// What became of a file the host was asked to store. Anything but Stored
// leaves the old file in place.
enum class FileResult : int {
  Stored = 0,
  DiskFull = 1,      // no space left on the disk, or over the size limit
  ReadOnly = 2,      // the file system is mounted read-only
  NoPermission = 3,  // the folder or the file may not be written
  Failed = 4,        // any other failure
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

  // The working directory. Names are bare relative names.
  virtual std::vector<std::string> ListDirectory() = 0;
  // Reads the file's first `max_bytes` bytes at most, so that no file,
  // however large, costs more. False when it is missing or cannot be read.
  virtual bool ReadFile(const std::string& name, size_t max_bytes,
                        std::string* contents) = 0;
  // Replaces the file atomically: afterwards it holds either its old
  // contents or `contents`, never a part, and no temporary file is left.
  virtual FileResult ReplaceFile(const std::string& name,
                                 const std::string& contents) = 0;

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
};

}  // namespace zubit
