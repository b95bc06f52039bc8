// The sound device over the real MCI "waveaudio" device of winmm.
//
// Open opens the MCI device on the WAV file it is given, from the working
// directory or a path; Play starts the sound and returns while it plays, or
// at its end when asked to; Close silences it at once and releases the MCI
// device. A file that is missing or no playable WAV file (wav_format.h), or
// a machine with no sound device, leaves silence and one line on the debug
// channel; MCI is never asked to notify a window, so it shows no dialog.
//
// The header stays free of <windows.h>, whose macros (MessageBox) would
// rename the host's methods.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/host.h"

namespace zubit {

class MciDevice : public SoundDevice {
 public:
  // Under wine, how long a Close right after Play waits for the sound to
  // start (a few milliseconds there) before it silences it.
  static constexpr std::chrono::milliseconds kFirstBufferLimit{200};
  // Under wine, a sound closed this soon after Play, or one whose pause met
  // a new buffer, is paused once more, this long after its first pause.
  static constexpr std::chrono::milliseconds kRepauseWindow{100};
  static constexpr std::chrono::milliseconds kRepauseDelay{5};

  // Takes the control's line about a sound it could not play, without a
  // line end.
  using DebugLine = std::function<void(const std::wstring& line)>;

  // Lines go to the debugger, through OutputDebugStringW.
  MciDevice();
  explicit MciDevice(DebugLine debug_line);
  // Closes a device that is still open.
  ~MciDevice() override;
  MciDevice(const MciDevice&) = delete;
  MciDevice& operator=(const MciDevice&) = delete;

  // MCI reads the file at every Open: there is nothing to get ready.
  void Prepare(const std::string&) override {}
  bool Open(const std::string& name) override;
  void Play(bool to_end) override;
  void Close() override;
  std::optional<double> OutputDelay() override;

  // True while an Open holds the device that Close has not released.
  bool DeviceOpen() const { return device_ != 0; }

 private:
  // An MCIDEVICEID; 0 is none.
  using DeviceId = unsigned int;

  // Pauses a playing sound, which silences it at once.
  void Silence();
  void AwaitFirstBuffer() const;
  // One status item of the open device; false when MCI gives none.
  bool Status(unsigned long item, unsigned long long* value) const;
  // One line on the debug channel: the file, what became of it, and why.
  void Report(const wchar_t* outcome, const std::wstring& reason);
  // MCI's own text for one of its error codes.
  static std::wstring MciReason(unsigned long error);

  DebugLine debug_line_;
  const bool under_wine_;
  // The file of the last Open, for the debug line.
  std::string file_name_;
  DeviceId device_ = 0;
  // When the last Play was given.
  std::chrono::steady_clock::time_point played_;
};

}  // namespace zubit
