// The system on Linux: the GTK window and dialogs, or the terminal, with
// the sound device over SDL and the files of the working directory.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop.h"
#include "platform/disk_files.h"
#include "platform/gtk/gtk_host.h"
#include "platform/sdl/sdl_device.h"
#include "platform/sdl/sound_environment.h"
#include "platform/terminal/terminal_host.h"

namespace zubit {

void SetUpSoundEnvironment() { ApplySoundEnvironment(); }

std::unique_ptr<Host> OpenDesktopHost(std::string* why_not) {
  std::unique_ptr<GtkHost> host = GtkHost::Open();
  if (!host) *why_not = "no graphical desktop session (DISPLAY) is available";
  return host;
}

std::unique_ptr<Host> OpenTerminalHost(std::string* why_not) {
  return TerminalHost::Open(STDIN_FILENO, STDOUT_FILENO, why_not);
}

bool StandardErrorIsTheTerminal() {
  struct stat error {}, output {};
  return isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) &&
         fstat(STDERR_FILENO, &error) == 0 &&
         fstat(STDOUT_FILENO, &output) == 0 && error.st_rdev == output.st_rdev;
}

std::unique_ptr<SoundDevice> MakeSoundDevice() {
  return std::make_unique<SdlDevice>();
}

// The SDL device's Prepare reads the file and converts it with SDL's
// converter, which reads no environment variable, into the device's own
// cache, which nothing else touches until StartSounds has waited for it.
StartSounds::First OpeningSoundPreparation() {
  return StartSounds::First::kAside;
}

std::unique_ptr<FileStore> OpenFileStore() {
  return std::make_unique<DiskFiles>(".");
}

}  // namespace zubit
