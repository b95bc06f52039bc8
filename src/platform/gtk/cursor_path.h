// Where the pointer's cursors are looked for on Wayland.
//
// GTK 3 on Wayland loads the whole cursor theme as it connects, through
// libwayland-cursor, whose own list of folders (when XCURSOR_PATH is not
// set) names /usr/share/icons twice: Debian's build appends its icon
// folder to a list that already holds it. Every cursor of the theme is then
// read and decoded twice before the window can open, and the second
// reading finds nothing new: a cursor found in a folder earlier in the list
// is kept. The game gives the library the same folders in the same order,
// each once: the same cursors, from the same files, for the same theme.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zubit {

// The folders libwayland-cursor looks in when XCURSOR_PATH is not set, as
// it builds them: $XDG_DATA_HOME/icons (~/.local/share/icons when that is
// not an absolute path), then these, "~/" the home folder.
constexpr const char* kCursorFolders =
    ":~/.icons:/usr/share/icons:/usr/share/pixmaps:~/.cursors"
    ":/usr/share/cursors/xorg-x11";

// The XCURSOR_PATH to set, given the environment (`variable` returns a
// variable's value, or null when it is not set): the library's folders,
// each once, where GTK is to talk to a Wayland display (WAYLAND_DISPLAY is
// set, and GDK_BACKEND, if set, names Wayland first); nothing where the
// player has set XCURSOR_PATH (even empty), or on X11, where libXcursor
// has folders of its own.
std::optional<std::string> WaylandCursorPath(
    const std::function<const char*(const char*)>& variable);

}  // namespace zubit
