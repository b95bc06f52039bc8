/*
 * Carries out the steps of a write with Win32 and the C runtime; failures are Win32 error codes,
 * which ResultOf sorts into a FileResult.
 */
#include "platform/disk_calls.h"

#include <io.h>
#include <windows.h>

namespace zubit {

std::FILE* OpenTemporary(const std::filesystem::path& path) {
  return _wfopen(path.c_str(), L"wb");
}

bool FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  // FlushFileBuffers needs the Win32 handle beneath the stream, and reaches only the data fflush
  // has already passed on.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

int RenameOver(const std::filesystem::path& from,
               const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the target exists, as when a
  // stored file is written again.
  if (MoveFileExW(from.c_str(), to.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return LastError();
}

// The rename is written through to the disk before it returns.
void FlushDirectory(const std::filesystem::path&) {}

int LastError() {
  const DWORD error = GetLastError();
  // A failure that set no error still fails.
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

FileResult ResultOf(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileResult::DiskFull;
    case ERROR_WRITE_PROTECT:
      return FileResult::ReadOnly;
    case ERROR_ACCESS_DENIED:
      return FileResult::NoPermission;
    default:
      return FileResult::Failed;
  }
}

}  // namespace zubit
