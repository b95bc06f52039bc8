/*
 * Runs a sound server through a Python child process and talks to it over one socket pair. The
 * constructor forks the child and reads named fields until "ready", keeping the address, monitor
 * and environment changes they carry. Afterwards the public queries go through Ask(), which sends
 * one line and takes one field back by way of ReadField() and ReadMore(). Requests and answers are
 * matched only by their order on the shared socket and buffer, without a lock, so one thread at a
 * time may ask.
 */
#include "testing/private_sound_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

namespace zubit {

namespace {

// How long the child has to end the server and itself before it is killed:
// each of the server's programs has 10 s.
constexpr std::chrono::seconds kEndLimit{60};

}  // namespace

PrivateSoundServer::PrivateSoundServer(Kind kind,
                                       const std::string& properties,
                                       int headset_milliseconds, int rate)
    : rate_(rate) {
  // One socket for both ways: a request written after the child has ended
  // fails (MSG_NOSIGNAL) instead of raising SIGPIPE here.
  int ends[2];
  // Close-on-exec keeps this process's end out of the child, so closing it here is seen there as
  // the end of input. The copies dup2 makes below do not inherit the flag and survive the exec.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) {
    error_ = "cannot make a socket to the server's child";
    return;
  }
  // The script is a module of the Python tests' package, run with the
  // package's folder on its path.
  std::vector<std::string> arguments = {
      ZUBIT_PYTHON, "-m", "zubit_testing.serve_sound_server",
      kind == Kind::kPipeWire ? "pipewire" : "pulseaudio",
      "--rate=" + std::to_string(rate),
      "--channels=" + std::to_string(kChannels)};
  if (kind == Kind::kPulseAudio) arguments.push_back("--realtime");
  if (!properties.empty()) arguments.push_back("--properties=" + properties);
  if (headset_milliseconds > 0)
    arguments.push_back("--headset-ms=" + std::to_string(headset_milliseconds));
  // These pointers lead into the strings of `arguments`, which must not change or grow before the
  // exec; the same holds for `envp` and `variables`.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The package's folder, and the delay sink's program for a PipeWire
  // headset.
  std::vector<std::string> variables = {
      std::string("PYTHONPATH=") + ZUBIT_PYTHONPATH,
      std::string("ZUBIT_DELAY_SINK=") + ZUBIT_DELAY_SINK};
  // Inherited entries of the two names set above are dropped, so that each appears once; 11 and 17
  // are the lengths of the prefixes compared.
  for (char** variable = environ; *variable; ++variable) {
    const std::string_view name(*variable);
    if (name.substr(0, 11) != "PYTHONPATH=" &&
        name.substr(0, 17) != "ZUBIT_DELAY_SINK=")
      variables.push_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // Nothing buffered may be written twice, by the child as well.
  std::fflush(nullptr);
  child_ = fork();
  // Between fork and exec another thread's lock could stay held for good in the child, so it makes
  // only plain system calls; all that allocates was done before the fork. _exit skips this
  // process's exit handlers.
  if (child_ == 0) {
    // The child's standard error stays this process's, where Python tells
    // of its own faults.
    if (dup2(ends[1], 0) < 0 || dup2(ends[1], 1) < 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While this copy stayed open, a read here would never see the end of file when the child dies.
  close(ends[1]);
  channel_ = ends[0];
  if (child_ < 0) {
    error_ = "cannot fork";
    return;
  }
  for (;;) {
    auto [name, value] = ReadField();
    if (name == "ready") break;
    if (name == "address") {
      address_ = value;
    } else if (name == "recorder-config") {
      recorder_config_ = value;
    } else if (name == "monitor") {
      monitor_ = value;
    } else if (name == "set") {
      // Split at the first equals sign, so a value may hold more of them: "A=b=c" sets A to "b=c".
      const size_t equals = value.find('=');
      set_.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (name == "unset") {
      unset_.push_back(value);
    } else {
      // An empty name means that the child ended or wrote something that is no field, which
      // includes a failed exec.
      error_ = name == "error" ? value
                               : "serve_sound_server.py ended before the "
                                 "server was ready";
      return;
    }
  }
  ready_ = true;
}

// Closing the socket asks the child to end; the loop then polls every 10 ms until it has been
// reaped. Past kEndLimit it is killed and waited for, so no zombie is left.
PrivateSoundServer::~PrivateSoundServer() {
  if (channel_ >= 0) close(channel_);
  if (child_ <= 0) return;
  using Clock = std::chrono::steady_clock;
  const auto limit = Clock::now() + kEndLimit;
  while (waitpid(child_, nullptr, WNOHANG) == 0) {
    if (Clock::now() > limit) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Replaces values already set. The destructor does not put the old ones back.
void PrivateSoundServer::UseInThisProcess() const {
  for (const auto& [name, value] : set_)
    setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : unset_) unsetenv(name.c_str());
}

std::string PrivateSoundServer::Log() const { return Ask("log\n", "log"); }

bool PrivateSoundServer::Hold() const {
  return Ask("hold\n", "held") == "yes";
}

bool PrivateSoundServer::Release() const {
  return Ask("release\n", "released") == "yes";
}

// Tabs part the fields and a newline ends the request, so neither name may contain them. An answer
// of "0" gives 0, while an empty one, as Ask() returns on failure, gives -1.
int PrivateSoundServer::Underruns(const std::string& application,
                                  const std::string& stream) const {
  const std::string count =
      Ask("underruns\t" + application + "\t" + stream + "\n", "underruns");
  return count.empty() ? -1 : std::atoi(count.c_str());
}

// One read may bring part of a field or several, so bytes are only appended here and ReadField()
// finds the bounds. A signal's interruption is retried.
bool PrivateSoundServer::ReadMore() const {
  char chunk[4096];
  ssize_t got;
  do {
    got = read(channel_, chunk, sizeof chunk);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  buffer_.append(chunk, static_cast<size_t>(got));
  return true;
}

// A field is a name, a space, the value's length, a newline, the value and a newline. The length
// lets a value hold newlines itself: "log 5", then "ab" and "cd" on two lines, is read as one
// value of 5 bytes, and 12 bytes leave the buffer. What follows them stays for the next call.
std::pair<std::string, std::string> PrivateSoundServer::ReadField() const {
  if (channel_ < 0) return {};
  size_t line_end;
  while ((line_end = buffer_.find('\n')) == std::string::npos)
    if (!ReadMore()) return {};
  const std::string header = buffer_.substr(0, line_end);
  const size_t space = header.find(' ');
  if (space == std::string::npos) return {};
  const size_t length = std::strtoul(header.c_str() + space + 1, nullptr, 10);
  // The value and the newline after it.
  while (buffer_.size() < line_end + 1 + length + 1)
    if (!ReadMore()) return {};
  std::pair<std::string, std::string> field = {
      header.substr(0, space), buffer_.substr(line_end + 1, length)};
  buffer_.erase(0, line_end + 1 + length + 1);
  return field;
}

// Blocks until the answer comes or the child ends. An empty result can be an empty value or a
// failure, which callers cannot tell apart here.
std::string PrivateSoundServer::Ask(const std::string& request,
                                    const std::string& name) const {
  if (!ready_) return "";
  size_t sent = 0;
  while (sent < request.size()) {
    // The socket may take only part of a request, so the rest is sent from where it stopped.
    const ssize_t wrote = send(channel_, request.data() + sent,
                               request.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return "";
    sent += static_cast<size_t>(wrote);
  }
  auto [answered, value] = ReadField();
  return answered == name ? value : "";
}

}  // namespace zubit
