// The desktop on Linux: the GTK window and dialogs, and the sound device
// over SDL.
#include "platform/desktop.h"
#include "platform/gtk/gtk_host.h"
#include "platform/sdl/sdl_device.h"

namespace zubit {

std::unique_ptr<DesktopHost> OpenDesktopHost(std::string* why_not) {
  std::unique_ptr<GtkHost> host = GtkHost::Open();
  if (!host) *why_not = "no graphical desktop session (DISPLAY) is available";
  return host;
}

std::unique_ptr<SoundDevice> MakeSoundDevice() {
  return std::make_unique<SdlDevice>();
}

}  // namespace zubit
