// The game folder on Windows: the unpacked zip, which holds zubit.exe and
// its sounds. The game enters it at start, so that a shortcut or a
// launcher with another start folder still finds the sounds and keeps the
// records beside the game.
#include "platform/game_folder.h"

#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <string>

namespace zubit {

namespace {

std::string Utf8(const std::wstring& path) {
  const std::u8string utf8 = std::filesystem::path(path).u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace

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
  GameFolder folder;
  HoldGameFolder(Utf8(path), &folder.error);
  return folder;
}

bool HoldGameFolder(const std::string& folder, std::string* error) {
  // A named mutex for the folder, named by its volume and its file index,
  // which are the same however the path is spelt (letter case, short
  // names, another drive letter for it). It lives while a handle to it is
  // open, and so until the process that made it ends.
  const std::u8string utf8(folder.begin(), folder.end());
  HANDLE directory = CreateFileW(
      std::filesystem::path(utf8).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION identity;
  const bool known = GetFileInformationByHandle(directory, &identity) != 0;
  CloseHandle(directory);
  if (!known) return true;
  wchar_t name[64];
  swprintf(name, 64, L"Local\\zubit-game-folder-%08lx-%08lx%08lx",
           identity.dwVolumeSerialNumber, identity.nFileIndexHigh,
           identity.nFileIndexLow);
  HANDLE hold = CreateMutexW(nullptr, FALSE, name);
  const DWORD failure = GetLastError();
  if (hold != nullptr && failure != ERROR_ALREADY_EXISTS) return true;
  if (hold != nullptr) CloseHandle(hold);
  // One that exists but may not be opened is another user's game's.
  if (hold == nullptr && failure != ERROR_ACCESS_DENIED) return true;
  *error = AnotherGameRuns("the folder " + folder);
  return false;
}

}  // namespace zubit
