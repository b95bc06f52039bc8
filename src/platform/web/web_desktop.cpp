// The desktop in the browser: the page's Form1 and dialogs, and the sound
// device over Web Audio.
#include "platform/desktop.h"
#include "platform/web/web_host.h"
#include "platform/web/web_sound.h"

namespace zubit {

namespace {

// The multimedia control's properties and command strings over the web
// sound device, until the shared control over a SoundDevice replaces it.
class DeviceControl : public MMControl {
 public:
  void SetVisible(bool) override {}
  void SetProperty52(bool) override {}
  void SetNotify(bool) override {}
  void SetWait(bool value) override { wait_ = value; }
  void SetShareable(bool) override {}
  void SetDeviceType(const std::string&) override {}
  void SetFileName(const std::string& value) override { file_name_ = value; }
  void SetCommand(const std::string& value) override {
    // Wait holds for the next command only.
    const bool wait = wait_;
    wait_ = false;
    if (value == "open") {
      device_.Open(file_name_);
    } else if (value == "play") {
      device_.Play(wait);
    } else if (value == "close") {
      device_.Close();
    }
  }

  WebSoundDevice& device() { return device_; }

 private:
  WebSoundDevice device_;
  std::string file_name_;
  bool wait_ = false;
};

}  // namespace

std::unique_ptr<DesktopHost> OpenDesktopHost() { return WebHost::Open(); }

std::unique_ptr<MMControl> MakeSoundControl() {
  return std::make_unique<DeviceControl>();
}

void PrepareSounds(MMControl& control, const std::vector<std::string>& names) {
  WebSoundDevice& device = static_cast<DeviceControl&>(control).device();
  for (const std::string& name : names) device.Prepare(name);
}

}  // namespace zubit
