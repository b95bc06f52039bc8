/*
 * Gives a write its POSIX steps: a stream on a newly created file, a flush of buffer and data, a
 * rename over the target and a sync of the directory. Failures travel as errno values, which
 * ResultOf sorts into a FileResult.
 */
#include "platform/disk_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zubit {

std::FILE* OpenTemporary(const std::filesystem::path& path) {
  // O_EXCL refuses a path that exists, even a dangling link, so the old entry has to go first.
  unlink(path.c_str());
  const int fd = open(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    // close may change errno, which the caller reads through LastError.
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

bool FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

int RenameOver(const std::filesystem::path& from,
               const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error.value();
}

void FlushDirectory(const std::filesystem::path& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int LastError() { return errno != 0 ? errno : EIO; }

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

}  // namespace zubit
