// The desktop on Linux: the GTK window and dialogs, and the sound device
// over SDL.
#include "platform/desktop.h"
#include "platform/gtk/gtk_host.h"
#include "platform/sdl/sdl_device.h"

namespace zubit {

std::unique_ptr<DesktopHost> OpenDesktopHost() { return GtkHost::Open(); }

std::unique_ptr<SoundDevice> MakeSoundDevice() {
  return std::make_unique<SdlDevice>();
}

}  // namespace zubit
