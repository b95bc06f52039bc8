// This test program started again as a child process, with one variable
// added to its environment, for tests that need two real processes at once.
// The child takes its part before any test runs (RunAsChildIfAsked) and
// ends with its own exit status.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace zubit {

class TestProcess {
 public:
  // Starts this program with `variable`=`value` in its environment.
  TestProcess(const std::string& variable, const std::string& value) {
#ifdef _WIN32
    wchar_t program[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4) return;
    std::wstring command = L"\"" + std::wstring(program) + L"\"";
    const std::wstring name = Wide(variable);
    SetEnvironmentVariableW(name.c_str(), Wide(value).c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      process_ = process.hProcess;
    }
    SetEnvironmentVariableW(name.c_str(), nullptr);
#else
    const std::string setting = variable + "=" + value;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
      environment.push_back(*entry);
    environment.push_back(const_cast<char*>(setting.c_str()));
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, nullptr};
    if (posix_spawn(&pid_, program, nullptr, nullptr, arguments,
                    environment.data()) != 0)
      pid_ = -1;
#endif
  }
  ~TestProcess() { Wait(); }
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  bool started() const {
#ifdef _WIN32
    return process_ != nullptr;
#else
    return pid_ > 0;
#endif
  }

  // Waits for the child to end: its exit status, or -1 when it was not
  // started, could not be waited for, or was ended by a signal.
  int Wait() {
#ifdef _WIN32
    if (process_ == nullptr) return status_;
    DWORD code = 0;
    if (WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process_, &code))
      status_ = static_cast<int>(code);
    CloseHandle(process_);
    process_ = nullptr;
#else
    if (pid_ <= 0) return status_;
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid_ && WIFEXITED(status)) status_ = WEXITSTATUS(status);
    pid_ = -1;
#endif
    return status_;
  }

  // In a child started with `variable` set: runs `part` with its value and
  // ends the process with what it returns. Elsewhere does nothing.
  template <typename Part>
  static bool RunAsChildIfAsked(const char* variable, Part part) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return false;
    std::exit(part(std::string(value)));
  }

 private:
#ifdef _WIN32
  static std::wstring Wide(const std::string& utf8) {
    const std::u8string text(utf8.begin(), utf8.end());
    return std::filesystem::path(text).wstring();
  }
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
  int status_ = -1;
};

}  // namespace zubit
