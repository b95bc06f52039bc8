// The desktop on Linux: the GTK window and dialogs, and the sound control
// over SDL.
#include "platform/desktop.h"
#include "platform/gtk/gtk_host.h"
#include "platform/sdl/sdl_control.h"

namespace zubit {

std::unique_ptr<DesktopHost> OpenDesktopHost(std::string* why_not) {
  std::unique_ptr<GtkHost> host = GtkHost::Open();
  if (!host) *why_not = "no graphical desktop session (DISPLAY) is available";
  return host;
}

std::unique_ptr<MMControl> MakeSoundControl() {
  return std::make_unique<SdlControl>();
}

void PrepareSounds(MMControl& control, const std::vector<std::string>& names) {
  SdlControl& sdl = static_cast<SdlControl&>(control);
  for (const std::string& name : names) sdl.Prepare(name);
}

}  // namespace zubit
