// The multimedia control MMControl1 over the real MCI "waveaudio" device of
// winmm.
//
// "open" opens the device on the WAV file FileName names, from the working
// directory; "play" starts the sound and returns while it plays; "close"
// silences it at once and releases the device. Wait makes the next command,
// and only that one, return when it has finished: a "play" then returns at
// the sound's end. A file that is missing or not a whole WAV file, or a
// machine with no sound device, leaves silence and one line on the debug
// channel; MCI is never asked to notify a window, so it shows no dialog.
//
// The header stays free of <windows.h>, whose macros (MessageBox,
// ReplaceFile) would rename the host's methods.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/host.h"

namespace zubit {

class MciControl : public MMControl {
 public:
  static constexpr const char* kDeviceType = "waveaudio";
  // How long a "close" right after "play" waits for the sound to start
  // (under wine a few milliseconds) before it silences it.
  static constexpr std::chrono::milliseconds kFirstBufferLimit{200};
  // Under wine, a sound closed this soon after "play", or one whose pause
  // met a new buffer, is paused once more, this long after its first pause.
  static constexpr std::chrono::milliseconds kRepauseWindow{100};
  static constexpr std::chrono::milliseconds kRepauseDelay{5};

  // Takes the control's line about a sound it could not play, without a
  // line end.
  using DebugLine = std::function<void(const std::wstring& line)>;

  // Lines go to the debugger, through OutputDebugStringW.
  MciControl();
  explicit MciControl(DebugLine debug_line);
  // Closes a device that is still open.
  ~MciControl() override;
  MciControl(const MciControl&) = delete;
  MciControl& operator=(const MciControl&) = delete;

  void SetVisible(bool value) override;
  void SetProperty52(bool value) override;
  void SetNotify(bool value) override;
  void SetWait(bool value) override;
  void SetShareable(bool value) override;
  void SetDeviceType(const std::string& value) override;
  void SetFileName(const std::string& value) override;
  void SetCommand(const std::string& value) override;

  // True while an "open" holds the device that "close" has not released.
  bool DeviceOpen() const { return device_ != 0; }

 private:
  // An MCIDEVICEID; 0 is none.
  using DeviceId = unsigned int;

  void Open(bool wait);
  void Play(bool wait);
  void Stop();
  void Close();
  // Pauses a playing sound, which silences it at once.
  void Silence();
  void AwaitFirstBuffer() const;
  // One status item of the open device; false when MCI gives none.
  bool Status(unsigned long item, unsigned long long* value) const;
  bool DeviceTypeIsWave() const;
  // One line on the debug channel: the file, what became of it, and why.
  void Report(const wchar_t* outcome, const std::wstring& reason);
  // MCI's own text for one of its error codes.
  static std::wstring MciReason(unsigned long error);

  DebugLine debug_line_;
  const bool under_wine_;
  bool wait_ = false;
  bool shareable_ = false;
  std::string device_type_;
  std::string file_name_;
  DeviceId device_ = 0;
  // When the last "play" was given.
  std::chrono::steady_clock::time_point played_;
};

}  // namespace zubit
