#include "platform/disk_files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

#ifdef _WIN32
// The system calls over the Win32 API, with its error codes.
#include "platform/win32/disk_calls.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace zubit {

namespace {

void (*flushed_hook)() = nullptr;

std::string LowerCase(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Paths are UTF-8 on every system, whatever its code page.
std::filesystem::path PathFromUtf8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

#ifndef _WIN32
// The signals that stop the program, from the desktop, the terminal or a
// hung-up session. Their default action ends the process at once; during a
// write it would leave the temporary file. Where the default action is in
// force, a handler takes its place that does the same outside a write and
// holds the signal until the write has ended within one.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the process is doing, for the handler, which may run on any thread.
// A signal held during a write is kept as kHeldBase plus its number, in the
// same word, so that the write's end cannot miss it.
enum : int { kIdle = 0, kWriting = 1, kEnding = 2, kHeldBase = 16 };
std::atomic<int> write_state{kIdle};
static_assert(std::atomic<int>::is_always_lock_free);

// Run just before a stop signal ends the process.
std::atomic<void (*)()> before_end_hook{nullptr};

// The default action of `signal`, taken now: the process ends of it, as if
// no handler had been there.
[[noreturn]] void EndBySignal(int signal_number) {
  if (void (*before_end)() = before_end_hook.load()) before_end();
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  raise(signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal_number);  // not reached: the signal ends the process
}

void OnStopSignal(int signal_number) {
  int state = write_state.load();
  for (;;) {
    if (state == kIdle) {
      if (write_state.compare_exchange_weak(state, kEnding))
        EndBySignal(signal_number);
    } else if (state == kWriting) {
      if (write_state.compare_exchange_weak(state, kHeldBase + signal_number))
        return;
    } else {
      return;  // one is held already, or the process is ending
    }
  }
}

void InstallStopHandlers() {
  for (int signal_number : kStopSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    // An ignored signal stays ignored (nohup), and a handler of someone
    // else's stays.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

std::once_flag stop_handlers_installed;

// Holds the stop signals for as long as it lives; a signal that came in
// the meantime ends the process when it goes.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    std::call_once(stop_handlers_installed, InstallStopHandlers);
    int idle = kIdle;
    held_ = write_state.compare_exchange_strong(idle, kWriting);
    ending_ = !held_ && idle == kEnding;
  }
  ~StopSignalsHeld() {
    if (!held_) return;
    const int state = write_state.exchange(kIdle);
    if (state >= kHeldBase) EndBySignal(state - kHeldBase);
  }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  // A stop signal is ending the process on another thread.
  bool ending() const { return ending_; }

 private:
  bool held_ = false;
  bool ending_ = false;
};

// errno, or EIO for a failure that set none.
int LastError() { return errno != 0 ? errno : EIO; }

// Opens the temporary file for writing, new and empty. A file of its name
// that a killed write left is replaced; a link or a pipe in its place is
// removed, never written through.
std::FILE* OpenTemporary(const std::filesystem::path& path) {
  unlink(path.c_str());
  const int fd = open(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

// Flushes the stream's buffer and the file's data to the disk.
bool FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

// Puts `from` in the place of `to`; 0, or the errno it failed with.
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
#else
class StopSignalsHeld {
 public:
  bool ending() const { return false; }
};
#endif

}  // namespace

#ifndef _WIN32
void DiskFiles::EndOnStopSignals(void (*before_end)()) {
  before_end_hook.store(before_end);
  std::call_once(stop_handlers_installed, InstallStopHandlers);
}
#else
void DiskFiles::EndOnStopSignals(void (*)()) {}
#endif

DiskFiles::DiskFiles(std::string directory)
    : directory_(std::move(directory)) {}

std::filesystem::path DiskFiles::PathOf(const std::string& name) const {
  return PathFromUtf8(directory_) / PathFromUtf8(name);
}

std::string DiskFiles::TemporaryName(const std::string& name) {
  return name + ".new";
}

void DiskFiles::SetFlushedHookForTests(void (*hook)()) { flushed_hook = hook; }

void DiskFiles::RemoveTemporaries(const std::vector<std::string>& names) const {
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
    const auto status = entry.symlink_status(type_error);
    if (type_error || !(std::filesystem::is_regular_file(status) ||
                        std::filesystem::is_symlink(status)))
      continue;
    std::filesystem::remove(entry.path(), type_error);
  }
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
  const StopSignalsHeld held;
  // The process is ending of a signal on another thread: nothing is begun.
  if (held.ending()) return FileResult::Failed;
  std::FILE* file = OpenTemporary(temporary);
  if (file == nullptr) return ResultOf(LastError());
  // The first failure's errno says why; later calls may overwrite it.
  int failure = 0;
  errno = 0;
  if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size())
    failure = LastError();
  if (!FlushToDisk(file) && failure == 0) failure = LastError();
  if (std::fclose(file) != 0 && failure == 0) failure = LastError();
  if (failure == 0 && flushed_hook != nullptr) flushed_hook();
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
