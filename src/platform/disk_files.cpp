#include "platform/disk_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#ifdef _WIN32
// The same calls over the Win32 API, with its error codes.
#include "platform/win32/disk_calls.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zubit {

namespace {

// Paths are UTF-8 on every system, whatever its code page.
std::filesystem::path PathFromUtf8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

#ifndef _WIN32
std::FILE* OpenForWriting(const std::filesystem::path& path) {
  return std::fopen(path.c_str(), "wb");
}

// Flushes the stream's buffer and the file's data to the disk.
bool FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

// Puts `from` in the place of `to`; 0, or the error it failed with.
int RenameOver(const std::filesystem::path& from,
               const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error.value();
}

// Makes a rename in the directory survive a power cut.
void FlushDirectory(const std::filesystem::path& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The error the last failed call set.
int LastError() { return errno; }

// Why a write failed, from the errno it failed with.
FileResult ResultOf(int error) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return FileResult::DiskFull;
    case EROFS:
      return FileResult::ReadOnly;
    case EACCES:
    case EPERM:
      return FileResult::NoPermission;
    default:
      return FileResult::Failed;
  }
}
#endif

}  // namespace

DiskFiles::DiskFiles(std::string directory)
    : directory_(std::move(directory)) {}

std::filesystem::path DiskFiles::PathOf(const std::string& name) const {
  return PathFromUtf8(directory_) / PathFromUtf8(name);
}

std::string DiskFiles::TemporaryName(const std::string& name) {
  return name + ".new";
}

std::vector<std::string> DiskFiles::List() const {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(PathFromUtf8(directory_), error);
  if (error) return names;
  for (const auto& entry : it) {
    std::error_code type_error;
    if (entry.is_regular_file(type_error))
      names.push_back(Utf8FromPath(entry.path().filename()));
  }
  return names;
}

bool DiskFiles::Read(const std::string& name, size_t max_bytes,
                     std::string* contents) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) return false;
  std::string data(max_bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(max_bytes));
  if (in.bad()) return false;
  data.resize(static_cast<size_t>(in.gcount()));
  *contents = std::move(data);
  return true;
}

FileResult DiskFiles::Replace(const std::string& name,
                              const std::string& contents) const {
  const std::filesystem::path target = PathOf(name);
  const std::filesystem::path temporary = PathOf(TemporaryName(name));
  std::FILE* file = OpenForWriting(temporary);
  if (file == nullptr) return ResultOf(LastError());
  // The first failure's error says why; later calls may overwrite it.
  int failure = 0;
  if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size())
    failure = LastError();
  if (!FlushToDisk(file) && failure == 0) failure = LastError();
  if (std::fclose(file) != 0 && failure == 0) failure = LastError();
  if (failure == 0) failure = RenameOver(temporary, target);
  if (failure != 0) {
    std::error_code error;
    std::filesystem::remove(temporary, error);
    return ResultOf(failure);
  }
  FlushDirectory(PathFromUtf8(directory_));
  return FileResult::Stored;
}

}  // namespace zubit
