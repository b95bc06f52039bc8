// The multimedia control MMControl1: the properties the game sets and the
// command strings it gives, over one sound device of the host.
//
// Setting Command runs the command: "open" opens the device on FileName,
// "play" starts the sound and returns while it plays, "close" silences it
// and releases the device. Wait makes the next command, and only that one,
// wait for its end, so a "play" after Wait returns when its sound has
// ended. A device type other than "waveaudio" (or none, which lets the
// file choose) opens nothing. Visible, the property with dispatch
// identifier 52, Notify and Shareable are kept and change nothing: nothing
// is drawn, the game reads nothing back, and no other program shares the
// device. Command words are matched in any letter case; any other word does
// nothing.
#pragma once

#include <optional>
#include <string>

#include "platform/host.h"

namespace zubit {

class MMControl {
 public:
  static constexpr const char* kDeviceType = "waveaudio";

  explicit MMControl(SoundDevice& device) : device_(device) {}

  void SetVisible(bool value) { visible_ = value; }
  void SetProperty52(bool value) { property52_ = value; }
  void SetNotify(bool value) { notify_ = value; }
  void SetWait(bool value) { wait_ = value; }
  void SetShareable(bool value) { shareable_ = value; }
  void SetDeviceType(const std::string& value) { device_type_ = value; }
  void SetFileName(const std::string& value) { file_name_ = value; }
  void SetCommand(const std::string& value);

  bool Visible() const { return visible_; }
  bool Property52() const { return property52_; }
  bool Notify() const { return notify_; }
  bool Wait() const { return wait_; }
  bool Shareable() const { return shareable_; }
  const std::string& DeviceType() const { return device_type_; }
  const std::string& FileName() const { return file_name_; }

  // How far behind its output the device is, as it reports it; empty where
  // it cannot tell.
  std::optional<double> OutputDelay() { return device_.OutputDelay(); }

 private:
  bool DeviceTypeIsWave() const;

  SoundDevice& device_;
  // Until the game sets them.
  bool visible_ = true;
  bool property52_ = true;
  bool notify_ = false;
  bool wait_ = false;
  bool shareable_ = false;
  std::string device_type_;
  std::string file_name_;
};

}  // namespace zubit
