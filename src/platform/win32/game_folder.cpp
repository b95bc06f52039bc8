// The game folder on Windows: the unpacked zip, which holds zubit.exe and
// its sounds. The game enters it at start, so that a shortcut or a
// launcher with another start folder still finds the sounds and keeps the
// records beside the game.
#include "platform/game_folder.h"

#include <windows.h>

#include <string>

namespace zubit {

GameFolder EnterGameFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return {"", "cannot find the folder of the program"};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L"\\/") + 1);
  if (!SetCurrentDirectoryW(path.c_str()))
    return {"", "cannot enter the folder of the program"};
  return {"", ""};
}

}  // namespace zubit
