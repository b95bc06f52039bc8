// The system on Windows: the Win32 window and dialogs, the sound device
// over the real MCI "waveaudio" device, and the files of the game folder.
#include "platform/desktop.h"
#include "platform/disk_files.h"
#include "platform/win32/mci_device.h"
#include "platform/win32/win32_host.h"

namespace zubit {

// MCI needs nothing from the environment.
void SetUpSoundEnvironment() {}

std::unique_ptr<Host> OpenDesktopHost(std::string* why_not) {
  return Win32Host::Open(why_not);
}

std::unique_ptr<Host> OpenTerminalHost(std::string* why_not) {
  *why_not = "the Windows game plays in its window only";
  return nullptr;
}

bool StandardErrorIsTheTerminal() { return false; }

std::unique_ptr<SoundDevice> MakeSoundDevice() {
  return std::make_unique<MciDevice>();
}

StartSounds::First OpeningSoundPreparation() {
  return StartSounds::First::kNow;
}

std::unique_ptr<FileStore> OpenFileStore() {
  return std::make_unique<DiskFiles>(".");
}

}  // namespace zubit
