/*
 * Runs a private D-Bus bus, PipeWire, WirePlumber and pipewire-pulse out of one temporary folder.
 * The constructor makes the folder and Start writes the configuration, builds the programs'
 * environment and starts them in the order they depend on one another, with WaitFor polling
 * between steps. The programs' logs in the folder serve twice: they explain a failed start in
 * error_, and Underruns counts dropouts from them. The destructor ends the programs and then
 * removes the folder, so the logs must be read before that.
 */
#include "testing/private_pipewire_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace zubit {

namespace {

using Clock = std::chrono::steady_clock;

// The null sink, a node of PipeWire's own in the stream's format, and the
// PulseAudio socket in the folder instead of the runtime folder's "pulse".
std::string SinkConfig() {
  return std::string(
             "context.objects = [\n"
             "  { factory = adapter\n"
             "    args = {\n"
             "      factory.name = support.null-audio-sink\n"
             "      node.name = ") +
         SoundServer::kSinkName +
         "\n"
         "      media.class = Audio/Sink\n"
         "      audio.format = S16LE\n"
         "      audio.rate = " +
         std::to_string(SoundServer::kRate) +
         "\n"
         "      audio.channels = " +
         std::to_string(SoundServer::kChannels) +
         "\n"
         "      audio.position = [ FL FR ]\n"
         "    }\n"
         "  }\n"
         "]\n";
}

std::string PulseConfig(const std::string& socket) {
  // For a socket at /tmp/x/native this gives server.address = [ "unix:/tmp/x/native" ], the same
  // address that Address() hands to clients.
  return "pulse.properties = {\n  server.address = [ \"unix:" + socket +
         "\" ]\n}\n";
}

// pipewire-pulse's own messages at debug level, everyone else's warnings.
constexpr const char* kPulseLogLevels = "PIPEWIRE_DEBUG=W,mod.protocol-pulse:D";
// PipeWire's node messages at info level, where it names a late client.
constexpr const char* kPipeWireLogLevels = "PIPEWIRE_DEBUG=W,pw.node:I";

}  // namespace

PrivatePipeWireServer::PrivatePipeWireServer(const std::string& properties)
    : properties_(properties) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zubit-pipewire-XXXXXX")
          .string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path. folder_ is set only on
  // success; while it is empty the destructor removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make the server's folder";
    return;
  }
  folder_ = pattern;
  Start();
}

PrivatePipeWireServer::~PrivatePipeWireServer() {
  // Backwards, so that a program ends before the ones it was started on top of.
  for (auto program = programs_.rbegin(); program != programs_.rend();
       ++program) {
    EndServerProgram(program->pid);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    // The overload with an error code, since a destructor must not throw when a file cannot be
    // removed.
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string PrivatePipeWireServer::PathOf(const std::string& name) const {
  return folder_ + "/" + name;
}

std::string PrivatePipeWireServer::Address() const {
  return "unix:" + PathOf("native");
}

std::string PrivatePipeWireServer::RecorderConfig() const {
  return PathOf("client.conf");
}

// The log is named after the program, the first argument, which is how WaitFor, SinkIsDefault and
// Log find it again. The caller owns the child and has to reap it.
pid_t PrivatePipeWireServer::Spawn(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& extra) {
  std::vector<std::string> variables = environment_;
  variables.insert(variables.end(), extra.begin(), extra.end());
  const pid_t child = SpawnServerProgram(arguments, variables,
                                         PathOf(arguments.front() + ".log"),
                                         /*output_to_null=*/false);
  if (child < 0) error_ = "cannot fork";
  return child;
}

bool PrivatePipeWireServer::StartProgram(
    const std::vector<std::string>& arguments,
    const std::vector<std::string>& extra) {
  const pid_t child = Spawn(arguments, extra);
  if (child < 0) return false;
  programs_.push_back({child, arguments.front()});
  return true;
}

// Looks for dead programs before it asks `ready`, so a crash is told at once with the program's
// log instead of after the whole time limit. The limit is checked between calls of `ready`, so a
// slow one can run past it.
bool PrivatePipeWireServer::WaitFor(const char* what,
                                    const std::function<bool()>& ready) {
  const auto limit = Clock::now() + kStartLimit;
  while (Clock::now() < limit) {
    for (auto program = programs_.begin(); program != programs_.end();
         ++program) {
      int status = 0;
      // With WNOHANG this is 0 while the program still runs.
      if (waitpid(program->pid, &status, WNOHANG) != program->pid) continue;
      error_ = program->name +
               (WIFEXITED(status) && WEXITSTATUS(status) == 127
                    ? " is not installed"
                    : " stopped, waiting for " + std::string(what) + ": " +
                          ReadWholeFile(PathOf(program->name + ".log")));
      // waitpid has reaped this program, so its pid may be given to another process; the
      // destructor must not signal it. The erase also ends the use of the iterator, hence the
      // return.
      programs_.erase(program);
      return false;
    }
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = std::string("no ") + what + " in time";
  return false;
}

bool PrivatePipeWireServer::SinkIsDefault() {
  // Through Spawn and not StartProgram: pactl is meant to exit, and in programs_ WaitFor would
  // take that for a server program that stopped.
  const pid_t pactl =
      Spawn({"pactl", "--server", Address(), "get-default-sink"}, {});
  if (pactl < 0) return false;
  // A half-started server may leave pactl hanging: it is given a while,
  // then ended, and the caller asks again.
  const auto limit = Clock::now() + kAnswerLimit;
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pactl, &status, WNOHANG)) == 0) {
    if (Clock::now() > limit) {
      EndServerProgram(pactl);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waited != pactl || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  // The comparison is exact, newline included, so any other output in pactl's log counts as a no.
  return ReadWholeFile(PathOf("pactl.log")) == std::string(kSinkName) + "\n";
}

void PrivatePipeWireServer::Start() {
  for (const char* sub : {"runtime", "config/pipewire/pipewire.conf.d",
                          "config/pipewire/pipewire-pulse.conf.d", "state"})
    std::filesystem::create_directories(PathOf(sub));
  std::filesystem::permissions(PathOf("runtime"),
                               std::filesystem::perms::owner_all);
  // The unnamed stream is closed at the end of the statement, so the file is complete before a
  // program reads it.
  std::ofstream(PathOf("config/pipewire/pipewire.conf.d/zubit-sink.conf"))
      << SinkConfig();
  if (!properties_.empty())
    std::ofstream(PathOf("config/pipewire/pipewire.conf.d/zubit-clock.conf"))
        << "context.properties = {\n  " << properties_ << "\n}\n";
  std::ofstream(
      PathOf("config/pipewire/pipewire-pulse.conf.d/zubit-socket.conf"))
      << PulseConfig(PathOf("native"));
  std::ofstream(PathOf("client.conf")) << "autospawn = no\n";

  // The programs' environment: this one, with every folder they might read
  // or write moved into the server's, and both buses the private one.
  const std::string bus = "unix:path=" + PathOf("bus");
  environment_ = {
      "HOME=" + folder_,
      "XDG_RUNTIME_DIR=" + PathOf("runtime"),
      "XDG_CONFIG_HOME=" + PathOf("config"),
      "XDG_STATE_HOME=" + PathOf("state"),
      "DBUS_SESSION_BUS_ADDRESS=" + bus,
      "DBUS_SYSTEM_BUS_ADDRESS=" + bus,
      "PULSE_CLIENTCONFIG=" + PathOf("client.conf"),
  };
  // Only these first entries are compared below, while the loop appends the inherited ones behind
  // them.
  const size_t ours = environment_.size();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view line(*entry);
    // The name keeps its equals sign, so HOME= matches the entry for HOME but not one that merely
    // begins with those letters. An entry without an equals sign gives an empty name, which every
    // string starts with, and is left out.
    const std::string_view name = line.substr(0, line.find('=') + 1);
    bool moved = name == "PULSE_SERVER=" || name == "PIPEWIRE_REMOTE=" ||
                 name == "PIPEWIRE_RUNTIME_DIR=" || name == "PIPEWIRE_DEBUG=";
    for (size_t i = 0; i < ours; ++i)
      moved = moved || environment_[i].starts_with(name);
    if (!moved) environment_.emplace_back(line);
  }

  namespace fs = std::filesystem;
  if (!StartProgram({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--address=" + bus},
                    {}) ||
      !WaitFor("D-Bus session bus", [&] { return fs::exists(PathOf("bus")); }))
    return;
  if (!StartProgram({"pipewire"}, {kPipeWireLogLevels}) || !WaitFor("PipeWire socket", [&] {
        return fs::exists(PathOf("runtime/pipewire-0"));
      }))
    return;
  // Not waited for by itself: its work shows later, when the null sink becomes the default sink.
  // If it dies before that, the next WaitFor tells.
  if (!StartProgram({"wireplumber"}, {})) return;
  if (!StartProgram({"pipewire-pulse"}, {kPulseLogLevels}) ||
      !WaitFor("PulseAudio socket",
               [&] { return fs::exists(PathOf("native")); }) ||
      !WaitFor("null sink as the default sink",
               [&] { return SinkIsDefault(); })) {
    // Only WaitFor's time-out message begins with "no "; a stopped program's message already
    // carries its own log.
    if (error_.starts_with("no "))
      error_ += ": " + ReadWholeFile(PathOf("wireplumber.log"));
    return;
  }
  ready_ = true;
}

void PrivatePipeWireServer::UseInThisProcess() const {
  setenv("PULSE_SERVER", Address().c_str(), 1);
  setenv("PULSE_CLIENTCONFIG", PathOf("client.conf").c_str(), 1);
  setenv("PIPEWIRE_RUNTIME_DIR", PathOf("runtime").c_str(), 1);
  setenv("PIPEWIRE_REMOTE", "pipewire-0", 1);
  unsetenv("SDL_AUDIODRIVER");
}

std::string PrivatePipeWireServer::Log() const {
  // One log after the other, not merged by time. Underruns can live with that, as it compares
  // positions only within one stream.
  return ReadWholeFile(PathOf("pipewire-pulse.log")) +
         ReadWholeFile(PathOf("pipewire.log"));
}

// Adds up two kinds of log lines: late nodes, each line counted once, and underruns, counted when
// a stream's read position differs from its last one. Positions 4800, 4800 and 9600 for one stream
// make 2.
int PrivatePipeWireServer::Underruns(const std::string& application,
                                     const std::string& stream) const {
  // pulse-server.c, at every cycle that finds less than a cycle's data:
  // "0x<stream>: [<client>] underrun read:<position> avail:...". The
  // position stays while the stream waits for data, and has moved on by
  // the next time it runs dry.
  const std::string mark = ": [" + application + "] underrun read:";
  // impl-node.c, when the driver's next cycle finds a node not done:
  // "(<node name>-<id>) client too slow! rate:...". SDL's native stream is
  // a node named after the stream; pipewire-pulse names a client's node
  // after the client. Either one late leaves the sink without its cycle.
  auto late_node = [&](const std::string& line) {
    for (const std::string& name : {stream, application}) {
      // For the name zubit, "(zubit-57) client too slow!" matches. "(zubit-extra-57)" does not,
      // because digits must follow the dash directly; the search then goes on along the line.
      const std::string open = "(" + name + "-";
      for (size_t at = line.find(open); at != std::string::npos;
           at = line.find(open, at + 1)) {
        const size_t digits = at + open.size();
        const size_t end = line.find_first_not_of("0123456789", digits);
        if (end > digits && end != std::string::npos &&
            line.compare(end, 18, ") client too slow!") == 0)
          return true;
      }
    }
    return false;
  };
  std::map<std::string, std::string> last_position;  // by stream
  std::istringstream log(Log());
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    if (late_node(line)) {
      ++count;
      continue;
    }
    const size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    // The mark begins at the colon, so the stream's id is the word that ends there: "0x55d0" in
    // "0x55d0: [zubit] underrun read:4800".
    const size_t start = line.rfind(' ', at);
    const std::string stream =
        line.substr(start == std::string::npos ? 0 : start + 1,
                    at - (start == std::string::npos ? 0 : start + 1));
    const size_t from = at + mark.size();
    const std::string position = line.substr(from, line.find(' ', from) - from);
    auto [entry, added] = last_position.try_emplace(stream, position);
    // The position is stored even when nothing is counted, so each line is compared with the one
    // before it for the same stream.
    if (added || entry->second != position) ++count;
    entry->second = position;
  }
  return count;
}

}  // namespace zubit
