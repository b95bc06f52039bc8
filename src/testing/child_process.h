// Runs a piece of a test in a child process whose files may not grow past
// a limit, as on a full disk. Only POSIX systems have such a limit; on
// Windows, and in the browser build (no processes), kCanLimitFileSize is
// false and nothing runs.
#pragma once

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zubit {

// How the child ended.
struct ChildEnd {
  bool killed_for_file_size = false;  // by SIGXFSZ
  bool exited = false;
  int exit_code = 0;
};

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
constexpr bool kCanLimitFileSize = false;
#ifdef _WIN32
constexpr char kNoFileSizeLimit[] =
    "Windows has no per-process limit on a file's size to fail a write with";
#else
constexpr char kNoFileSizeLimit[] =
    "the browser build has no child processes to limit a file's size in";
#endif

template <typename Write>
ChildEnd WriteInChild(long, bool, Write) {
  return {};
}
#else
constexpr bool kCanLimitFileSize = true;
constexpr char kNoFileSizeLimit[] = "";

// Runs `write` in a child process whose files may not grow past `limit`
// bytes; the child dies of SIGXFSZ mid-write unless it ignores the signal.
// It exits 0 when `write` returns true, 3 when it returns false. A child
// that could not be started or waited for neither exited nor was killed.
template <typename Write>
ChildEnd WriteInChild(long limit, bool ignore_signal, Write write) {
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    if (ignore_signal) signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = static_cast<rlim_t>(limit);
    rlimit file_size{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &file_size);
    _exit(write() ? 0 : 3);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child) return {};
  ChildEnd end;
  end.killed_for_file_size = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
  end.exited = WIFEXITED(status);
  end.exit_code = end.exited ? WEXITSTATUS(status) : 0;
  return end;
}
#endif

}  // namespace zubit
