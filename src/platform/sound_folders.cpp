#include "platform/sound_folders.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace zubit {

namespace {

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// A name that stays inside the folder it is joined to: no separator of any
// system, no parent reference, not the folder itself.
bool IsBareName(const std::string& name) {
  return !name.empty() && name != "." &&
         name.find_first_of("/\\:") == std::string::npos &&
         name.find("..") == std::string::npos;
}

}  // namespace

SoundFolders::SoundFolders(SoundDevice& device, std::string sounds,
                           std::string working)
    : device_(device),
      sounds_(std::move(sounds)),
      working_(std::move(working)) {}

std::string SoundFolders::Locate(const std::string& name) const {
  if (sounds_.empty() || !IsBareName(name)) return name;
  if (IsFile(std::filesystem::path(working_) / name)) return name;
  const std::filesystem::path installed = std::filesystem::path(sounds_) / name;
  if (IsFile(installed)) return installed.string();
  return name;
}

}  // namespace zubit
