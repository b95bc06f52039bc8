// What a test or a benchmark needs of a private sound server that speaks
// PulseAudio's protocol: its socket, the client configuration of its
// recorder, and how often it logged a stream running dry. A null sink
// named kSinkName is its default sink, in the format below.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

namespace zubit {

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
