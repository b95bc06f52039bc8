#include "platform/gtk/cursor_path.h"

namespace zubit {

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != 0; }

}  // namespace

std::optional<std::string> WaylandCursorPath(
    const std::function<const char*(const char*)>& variable) {
  // An empty XCURSOR_PATH is the player's too: the library takes it as
  // set, and finds no cursors.
  if (variable("XCURSOR_PATH") != nullptr) return std::nullopt;
  if (!IsSet(variable("WAYLAND_DISPLAY"))) return std::nullopt;
  // A player who asks GTK for another window system first (GDK_BACKEND=x11)
  // gets libXcursor, and its own folders.
  const char* backend = variable("GDK_BACKEND");
  if (IsSet(backend)) {
    const std::string first = std::string(backend).substr(
        0, std::string(backend).find(','));
    if (first != "wayland" && first != "*") return std::nullopt;
  }
  const char* data = variable("XDG_DATA_HOME");
  const std::string data_home =
      IsSet(data) && data[0] == '/' ? data : "~/.local/share";
  return data_home + "/icons" + kCursorFolders;
}

}  // namespace zubit
