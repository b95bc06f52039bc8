// The desktop on Windows: the Win32 window and dialogs, and the sound
// device over the real MCI "waveaudio" device.
#include "platform/desktop.h"
#include "platform/win32/mci_device.h"
#include "platform/win32/win32_host.h"

namespace zubit {

// MCI needs nothing from the environment.
void SetUpSoundEnvironment() {}

std::unique_ptr<DesktopHost> OpenDesktopHost(std::string* why_not) {
  return Win32Host::Open(why_not);
}

std::unique_ptr<DesktopHost> OpenTerminalHost(std::string* why_not) {
  *why_not = "the Windows game plays in its window only";
  return nullptr;
}

std::unique_ptr<SoundDevice> MakeSoundDevice() {
  return std::make_unique<MciDevice>();
}

}  // namespace zubit
