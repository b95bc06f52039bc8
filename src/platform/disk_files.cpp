#include "platform/disk_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zubit {

namespace {

// Flushes the stream's buffer and the file's data to the disk.
bool FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

// Makes a rename in the directory survive a power cut.
void FlushDirectory(const std::string& directory) {
#ifndef _WIN32
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
#else
  (void)directory;
#endif
}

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

}  // namespace

DiskFiles::DiskFiles(std::string directory)
    : directory_(std::move(directory)) {}

std::string DiskFiles::PathOf(const std::string& name) const {
  return (std::filesystem::path(directory_) / name).string();
}

std::string DiskFiles::TemporaryName(const std::string& name) {
  return name + ".new";
}

std::vector<std::string> DiskFiles::List() const {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(directory_, error);
  if (error) return names;
  for (const auto& entry : it) {
    std::error_code type_error;
    if (entry.is_regular_file(type_error))
      names.push_back(entry.path().filename().string());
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
  const std::string target = PathOf(name);
  const std::string temporary = PathOf(TemporaryName(name));
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return ResultOf(errno);
  // The first failure's errno says why; later calls may overwrite it.
  int failure = 0;
  if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size())
    failure = errno;
  if (!FlushToDisk(file) && failure == 0) failure = errno;
  if (std::fclose(file) != 0 && failure == 0) failure = errno;
  std::error_code error;
  if (failure == 0) {
    std::filesystem::rename(temporary, target, error);
    if (error) failure = error.value();
  }
  if (failure != 0) {
    std::filesystem::remove(temporary, error);
    return ResultOf(failure);
  }
  FlushDirectory(directory_);
  return FileResult::Stored;
}

}  // namespace zubit
