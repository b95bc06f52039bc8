// The system calls DiskFiles makes, over the Win32 API: wide file names,
// a flush to the disk, a rename that replaces its target and reaches the
// disk before it returns, and the Win32 error codes behind a failure.
// Included by platform/disk_files.cpp on Windows only.
#pragma once

#include <cstdio>
#include <filesystem>

#include "platform/host.h"

namespace zubit {

// Opens the temporary file for writing, new and empty: a file of its name
// that a killed write left is replaced.
std::FILE* OpenTemporary(const std::filesystem::path& path);
// Flushes the stream's buffer and the file's data to the disk.
bool FlushToDisk(std::FILE* file);
// Puts `from` in the place of `to`, which may exist, written through to the
// disk; 0, or the Win32 error it failed with.
int RenameOver(const std::filesystem::path& from,
               const std::filesystem::path& to);
// Nothing to do: the rename itself is written through.
inline void FlushDirectory(const std::filesystem::path&) {}
// The Win32 error of the last failed call.
int LastError();
// Why a write failed, from its Win32 error.
FileResult ResultOf(int error);

}  // namespace zubit
