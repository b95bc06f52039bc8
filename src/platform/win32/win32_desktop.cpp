// The desktop on Windows: the Win32 window and dialogs, and the sound
// control over the real MCI "waveaudio" device.
#include "platform/desktop.h"
#include "platform/win32/mci_control.h"
#include "platform/win32/win32_host.h"

namespace zubit {

std::unique_ptr<DesktopHost> OpenDesktopHost(std::string* why_not) {
  return Win32Host::Open(why_not);
}

std::unique_ptr<MMControl> MakeSoundControl() {
  return std::make_unique<MciControl>();
}

// MCI reads the file at every "open": there is nothing to keep ready.
void PrepareSounds(MMControl&, const std::vector<std::string>&) {}

}  // namespace zubit
