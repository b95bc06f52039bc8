/*
 * Keeps each stored file as a plain file in one directory. Replace runs the steps of disk_calls.h
 * in order and stops short of the rename at the first failure, so the target changes only by a
 * rename of complete, flushed data. Temporaries share one naming rule, TemporaryName, by which
 * RemoveTemporaries later finds the leftovers.
 */
#include "platform/disk_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/disk_calls.h"
#include "platform/stop_signals.h"

namespace zubit {

namespace {

// Null unless a test sets it, and shared by every DiskFiles in the process.
void (*flushed_hook)() = nullptr;

std::string LowerCase(std::string text) {
  // tolower is defined for unsigned char values and EOF only, and a byte of a UTF-8 name can be
  // negative as a char.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Paths are UTF-8 on every system, whatever its code page.
std::filesystem::path PathFromUtf8(const std::string& name) {
  // The char8_t string marks the bytes as UTF-8; from a plain string, path would take them in the
  // system's own encoding.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

DiskFiles::DiskFiles(std::string directory)
    : directory_(std::move(directory)) {}

std::filesystem::path DiskFiles::PathOf(const std::string& name) const {
  return PathFromUtf8(directory_) / PathFromUtf8(name);
}

std::string DiskFiles::TemporaryName(const std::string& name) {
  return name + ".new";
}

void DiskFiles::SetFlushedHookForTests(void (*hook)()) { flushed_hook = hook; }

void DiskFiles::RemoveTemporaries(const std::vector<std::string>& names) {
  std::vector<std::string> temporaries;
  for (const std::string& name : names)
    temporaries.push_back(LowerCase(TemporaryName(name)));
  std::error_code error;
  std::filesystem::directory_iterator it(PathFromUtf8(directory_), error);
  if (error) return;
  for (const auto& entry : it) {
    const std::string name = LowerCase(Utf8FromPath(entry.path().filename()));
    if (std::find(temporaries.begin(), temporaries.end(), name) ==
        temporaries.end())
      continue;
    // A file or a link of that name; never a folder.
    std::error_code type_error;
    // Looks at the link itself, not what it points to, so a link to a folder or to nothing is
    // still removed.
    const auto status = entry.symlink_status(type_error);
    if (type_error || !(std::filesystem::is_regular_file(status) ||
                        std::filesystem::is_symlink(status)))
      continue;
    std::filesystem::remove(entry.path(), type_error);
  }
}

std::vector<std::string> DiskFiles::List() {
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
                     std::string* contents) {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) return false;
  // Sized for the whole limit up front, so `max_bytes` is also what a read costs in memory.
  std::string data(max_bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(max_bytes));
  // A file shorter than the limit sets eof and fail but not bad, and is a success: 5 bytes read
  // with a limit of 4096 give a gcount of 5, and the string shrinks to that.
  if (in.bad()) return false;
  data.resize(static_cast<size_t>(in.gcount()));
  *contents = std::move(data);
  return true;
}

FileResult DiskFiles::Replace(const std::string& name,
                              const std::string& contents) {
  const std::filesystem::path target = PathOf(name);
  const std::filesystem::path temporary = PathOf(TemporaryName(name));
  // Held until the function returns, so the removal of the temporary file after a failure is
  // covered too.
  const StopSignalsHeld held;
  // The process is ending of a signal on another thread: nothing is begun.
  if (held.ending()) return FileResult::Failed;
  std::FILE* file = OpenTemporary(temporary);
  if (file == nullptr) return ResultOf(LastError());
  // The first failure's error says why; later calls may overwrite it.
  int failure = 0;
  // Cleared so that LastError cannot report an errno left from an earlier call.
  errno = 0;
  if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size())
    failure = LastError();
  if (!FlushToDisk(file) && failure == 0) failure = LastError();
  // Closed even after a failure, and before the rename, since Windows does not normally rename a
  // file that is open.
  if (std::fclose(file) != 0 && failure == 0) failure = LastError();
  if (failure == 0 && flushed_hook != nullptr) flushed_hook();
  if (failure == 0) failure = RenameOver(temporary, target);
  if (failure != 0) {
    std::error_code error;
    std::filesystem::remove(temporary, error);
    return ResultOf(failure);
  }
  // The new file is already in place here, so the result is Stored whatever becomes of this flush.
  FlushDirectory(PathFromUtf8(directory_));
  return FileResult::Stored;
}

}  // namespace zubit
