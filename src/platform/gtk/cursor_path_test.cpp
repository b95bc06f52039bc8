/*
 * Checks WaylandCursorPath from two sides. The first test feeds it made-up environments held in a
 * map, so the real environment plays no part, and compares the whole answer for each. The second
 * holds kCursorFolders against the text inside the libwayland-cursor installed on the machine, so
 * its result depends on that library as well as on this code.
 */
#include "platform/gtk/cursor_path.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace zubit {
namespace {

using Variables = std::map<std::string, std::string>;

// A name absent from the map gives null and one mapped to "" gives an empty string, so a case can
// tell an unset variable from an empty one. The pointers lead into `variables`, which outlives the
// call.
std::optional<std::string> PathFor(const Variables& variables) {
  return WaylandCursorPath([&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
}

// The library's own folders, as it would build them, with the duplicate
// /usr/share/icons at its end left out; the player's own choices kept.
TEST(WaylandCursorPath, TheLibrarysFoldersEachOnceWhereThePlayerChoseNone) {
  // Spelt out again instead of taken from kCursorFolders, so that a change to the constant fails
  // here.
  const std::string kRest =
      ":~/.icons:/usr/share/icons:/usr/share/pixmaps:~/.cursors"
      ":/usr/share/cursors/xorg-x11";
  const Variables kWayland = {{"WAYLAND_DISPLAY", "wayland-1"}};
  struct Case {
    const char* what;
    Variables set;
    // nullopt means XCURSOR_PATH is to be left alone; it does not compare equal to an empty path.
    std::optional<std::string> path;
  } cases[] = {
      {"Wayland, no data folder", kWayland, "~/.local/share/icons" + kRest},
      {"Wayland, the player's data folder",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_DATA_HOME", "/home/a/data"}},
       "/home/a/data/icons" + kRest},
      {"a data folder that is no absolute path, which the library ignores",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_DATA_HOME", "data"}},
       "~/.local/share/icons" + kRest},
      {"an empty data folder",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_DATA_HOME", ""}},
       "~/.local/share/icons" + kRest},
      {"the player's cursor folders",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"XCURSOR_PATH", "/opt/cursors"}},
       std::nullopt},
      {"the player's empty cursor folders, which the library keeps",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"XCURSOR_PATH", ""}},
       std::nullopt},
      {"X11 only", {{"DISPLAY", ":1"}}, std::nullopt},
      {"an empty Wayland display", {{"WAYLAND_DISPLAY", ""}}, std::nullopt},
      {"X11 asked for first",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"GDK_BACKEND", "x11,wayland"}},
       std::nullopt},
      {"Wayland asked for first",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"GDK_BACKEND", "wayland,x11"}},
       "~/.local/share/icons" + kRest},
      {"any window system, Wayland first as GTK tries them",
       {{"WAYLAND_DISPLAY", "wayland-1"}, {"GDK_BACKEND", "*"}},
       "~/.local/share/icons" + kRest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PathFor(c.set), c.path);
  }
}

// The list is the installed library's own, each folder once: read from the
// library the toolkit loads, where it lies as one string after
// $XDG_DATA_HOME's folder.
TEST(WaylandCursorPath, TheFoldersAreTheInstalledLibrarysOwn) {
  void* library = dlopen("libwayland-cursor.so.0", RTLD_LAZY);
  ASSERT_NE(library, nullptr) << dlerror();
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(library, RTLD_DI_LINKMAP, &map), 0) << dlerror();
  // The link map holds the path the loader resolved, so the file read is the library that was
  // loaded.
  std::ifstream file(map->l_name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)),
                          std::istreambuf_iterator<char>());
  const size_t at = bytes.find("/icons:~/.icons:");
  ASSERT_NE(at, std::string::npos) << map->l_name;
  // c_str() ends the copy at the first zero byte, which cuts this one string out of the binary.
  std::istringstream own(std::string(bytes.c_str() + at));
  std::string once;
  std::set<std::string> seen;
  // A repeated folder fails to insert and is skipped, so the first keeps its place: "a:b:a"
  // becomes "a:b".
  for (std::string folder; std::getline(own, folder, ':');)
    if (seen.insert(folder).second) once += (once.empty() ? "" : ":") + folder;
  EXPECT_EQ("/icons" + std::string(kCursorFolders), once);
  dlclose(library);
}

}  // namespace
}  // namespace zubit
