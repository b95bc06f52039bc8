// What a test or a benchmark needs of a private sound server that speaks
// PulseAudio's protocol: its socket, the client configuration of its
// recorder, and how often it logged a stream running dry. A null sink
// named kSinkName is its default sink, in the format below.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zubit {

// Starts one of a server's programs: `arguments`, the first looked up on
// PATH, with `environment` ("NAME=value" each) and nothing else. Its
// standard error goes to `log_path`, and its standard output too, or to
// /dev/null when `output_to_null`. The child exits 126 when it cannot open
// them and 127 when the program is not installed; -1 when it cannot fork.
inline pid_t SpawnServerProgram(std::vector<std::string> arguments,
                                std::vector<std::string> environment,
                                const std::string& log_path,
                                bool output_to_null) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // Nothing buffered may be written twice, by the child as well.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  const int log_file =
      ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int output_file =
      output_to_null ? ::open("/dev/null", O_WRONLY) : log_file;
  if (log_file < 0 || output_file < 0 || dup2(output_file, 1) < 0 ||
      dup2(log_file, 2) < 0)
    _exit(126);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// A file's whole contents: a server's log, or a program's answer.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Ends one of a server's programs: SIGTERM, then SIGKILL if it has not
// ended within 10 s.
inline void EndServerProgram(pid_t pid) {
  using Clock = std::chrono::steady_clock;
  kill(pid, SIGTERM);
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class SoundServer {
 public:
  static constexpr const char* kSinkName = "zubit_null";
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;

  virtual ~SoundServer() = default;

  virtual bool Ready() const = 0;
  virtual const std::string& Error() const = 0;
  // "unix:" and the socket's path.
  virtual std::string Address() const = 0;
  // The client configuration the recorder uses.
  virtual std::string RecorderConfig() const = 0;
  // Points this process's sound clients at the server: libpulse (with no
  // autospawn) and SDL's driver.
  virtual void UseInThisProcess() const = 0;
  // What the server has logged so far.
  virtual std::string Log() const = 0;
  // How many times the server logged that the stream `stream` of the
  // client `application` ran dry.
  virtual int Underruns(const std::string& application,
                        const std::string& stream) const = 0;
};

}  // namespace zubit
