// The system calls DiskFiles makes, one implementation for each system,
// chosen by the build: disk_calls-posix.cpp (emscripten's file system in
// the browser's build), and disk_calls-win32.cpp over the Win32 API with
// wide file names and its own error codes.
#pragma once

#include <cstdio>
#include <filesystem>

#include "platform/file_store.h"

namespace zubit {

// Opens the temporary file for writing, new and empty. A file of its name
// that a killed write left is replaced; on POSIX a link or a pipe in its
// place is removed, never written through.
std::FILE* OpenTemporary(const std::filesystem::path& path);
// Flushes the stream's buffer and the file's data to the disk.
bool FlushToDisk(std::FILE* file);
// Puts `from` in the place of `to`, which may exist; 0, or the system's
// error it failed with. On Windows the rename reaches the disk before it
// returns.
int RenameOver(const std::filesystem::path& from,
               const std::filesystem::path& to);
// Makes a rename in the directory survive a power cut (on Windows the
// rename itself is written through, and this does nothing).
void FlushDirectory(const std::filesystem::path& directory);
// The system's error of the last failed call, never 0: a failure that set
// none is still one.
int LastError();
// Why a write failed, from the system's error.
FileResult ResultOf(int error);

}  // namespace zubit
