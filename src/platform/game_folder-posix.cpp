#include "platform/game_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "build_config.h"

namespace zubit {

namespace {

constexpr char kGameFolderName[] = "zubit";
// Where XDG_DATA_HOME points when it is not set.
constexpr char kDefaultDataHome[] = ".local/share";
constexpr mode_t kFolderMode = 0700;

// The absolute path of the running program, or "" when /proc cannot say.
std::string ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// HOME, or the home folder in the user database when HOME is not set.
std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string InstalledSounds(const std::string& program) {
  const std::filesystem::path sounds =
      (std::filesystem::path(program).parent_path() / kSoundsFromProgram)
          .lexically_normal();
  std::error_code error;
  if (!std::filesystem::is_directory(sounds, error)) return "";
  return sounds.string();
}

std::string PlayerGameFolder(const char* data_home, const char* home) {
  std::filesystem::path folder;
  // A relative XDG_DATA_HOME is invalid and ignored, as the rules say.
  if (IsAbsolute(data_home)) {
    folder = data_home;
  } else if (IsAbsolute(home)) {
    folder = std::filesystem::path(home) / kDefaultDataHome;
  } else {
    return "";
  }
  return (folder / kGameFolderName).lexically_normal().string();
}

bool MakeFolders(const std::string& path, std::string* error) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    // mkdir fails on a folder that exists, which is fine.
    if (!folder.empty() && folder.back() != '/' &&
        mkdir(folder.c_str(), kFolderMode) != 0) {
      const int failure = errno;
      std::error_code ignored;
      if (!std::filesystem::is_directory(folder, ignored)) {
        *error =
            "cannot make the folder " + folder + ": " +
            (failure == EEXIST ? "a file has its name" : strerror(failure));
        return false;
      }
    }
    if (end == std::string::npos) return true;
  }
}

bool HoldGameFolder(const std::string& folder, std::string* error) {
  // An exclusive lock on the folder itself, which leaves no file in it;
  // the descriptor stays open, and the lock held, until the process ends.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const int failure = errno;
  close(fd);
  if (failure != EWOULDBLOCK) return true;
  *error = AnotherGameRuns("the folder " + folder);
  return false;
}

GameFolder EnterGameFolder() {
  GameFolder folder;
  const std::string program = ProgramPath();
  if (!program.empty()) folder.sounds = InstalledSounds(program);
  if (!folder.sounds.empty()) {
    const std::string home = HomeFolder();
    const std::string path = PlayerGameFolder(
        getenv("XDG_DATA_HOME"), home.empty() ? nullptr : home.c_str());
    if (path.empty()) {
      folder.error =
          "cannot find the game folder: neither XDG_DATA_HOME nor HOME names "
          "an absolute folder";
      return folder;
    }
    if (!MakeFolders(path, &folder.error)) return folder;
    if (chdir(path.c_str()) != 0) {
      folder.error =
          "cannot enter the game folder " + path + ": " + strerror(errno);
      return folder;
    }
  }
  std::error_code ignored;
  const std::string here = std::filesystem::current_path(ignored).string();
  HoldGameFolder(here.empty() ? "." : here, &folder.error);
  return folder;
}

}  // namespace zubit
