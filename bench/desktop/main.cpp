// zubit_bench: processor time, key latency and deadline overshoot of the
// waits on the desktop host, each beside a busy poll run in the same
// process, and the start and stop latency of a cue on the SDL stream.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cue_latency.h"
#include "platform/sdl/sdl_device.h"
#include "server_cues.h"
#include "statistics.h"
#include "testing/heard_delays.h"
#ifdef ZUBIT_BENCH_WAITS
#include "key_waits.h"
#endif

namespace zubit {
namespace {

constexpr int kCueRepetitions = 400;
// The routes to a sound server tried, each for a minute of cues under
// load. Through PulseAudio: the control's latency and one on each side.
const SoundRoute kPulseAudioRoutes[] = {
    {.pulse_latency_milliseconds = 15},
    {.pulse_latency_milliseconds = 20},
    {.pulse_latency_milliseconds = 25},
};
// Through PipeWire: its PulseAudio server as SDL prefers it, at the
// latencies worth trying; SDL's native driver with the cycle it asks for
// (its callback's buffer: the device's own, then others worth trying). With a cycle other
// than the callback's buffer (PIPEWIRE_LATENCY, or a server's least cycle
// above it), SDL 2.26 hands over one buffer a cycle, too much or too
// little; those lost. The PulseAudio daemon at the control's latency runs
// in the same turns, to show the machine's load that day.
const SoundRoute kPipeWireRoutes[] = {
    {ServerKind::kPipeWire, "pulseaudio", 20},
    {ServerKind::kPipeWire, "pulseaudio", 10},
    {ServerKind::kPipeWire, "pipewire"},
    {ServerKind::kPipeWire, "pipewire", 0, 0, "", 128},
    {ServerKind::kPipeWire, "pipewire", 0, 0, "", 512},
    {ServerKind::kPipeWire, "pipewire", 0, 64},
    {ServerKind::kPipeWire, "pipewire", 0, 0,
     "default.clock.min-quantum = 256"},
    {ServerKind::kPulseAudio, "pulseaudio", 20},
};
// The devices whose reported delay is set beside the sink's: each server
// by the game's own route to it, and on each a sink that holds 200 ms as a
// Bluetooth headset does; and PipeWire's graph at a desktop's 48 kHz, where
// the game's 44.1 kHz stream is resampled.
struct DelayDevice {
  const char* name;
  ServerKind kind;
  int headset_milliseconds;
  int sink_rate = PrivateSoundServer::kRate;
};
const DelayDevice kDelayDevices[] = {
    {"PulseAudio (null sink)", ServerKind::kPulseAudio, 0},
    {"PulseAudio, a sink that holds 200 ms", ServerKind::kPulseAudio, 200},
    {"PipeWire (null sink)", ServerKind::kPipeWire, 0},
    {"PipeWire (null sink), graph at 48 kHz", ServerKind::kPipeWire, 0, 48000},
    {"PipeWire, a sink that holds 200 ms", ServerKind::kPipeWire, 200},
};
constexpr int kDelayCues = 200;
constexpr int kServerRounds = 6;
constexpr double kServerRoundSeconds = 10;
constexpr int kBusyThreads = 3;
constexpr int kOpenRepeats = 20;
#ifdef ZUBIT_BENCH_WAITS
constexpr WaitCounts kWaitCounts{
    .game_waits = 40, .short_waits = 300, .keys = 200};
#endif

void Row(const char* what, const std::vector<double>& values, double scale,
         const char* unit) {
  const Summary s = Summarise(values);
  std::printf("  %-36s %5zu %9.3f %9.3f %9.3f %9.3f  %s\n", what, s.count,
              s.median * scale, s.p99 * scale, s.min * scale, s.max * scale,
              unit);
}

void Header(const char* title) {
  std::printf("\n%s\n  %-36s %5s %9s %9s %9s %9s\n", title, "", "n", "median",
              "p99", "min", "max");
}

void Ratio(const char* what, const std::vector<double>& ours,
           const std::vector<double>& spin) {
  const Summary a = Summarise(ours);
  const Summary b = Summarise(spin);
  std::printf("  %-36s %5s %8.3f%% %8.3f%%\n", what, "",
              100 * a.median / b.median, 100 * a.p99 / b.p99);
}

#ifdef ZUBIT_BENCH_WAITS
// A display of our own, Xvfb, so that the keys the bench sends can reach no
// window but Form1 and no desktop sees its window; ended at exit.
pid_t StartDisplay() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    const std::string fd = std::to_string(pipe_ends[1]);
    freopen("/dev/null", "w", stderr);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
           "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  char number[32] = {};
  const ssize_t got =
      pid > 0 ? read(pipe_ends[0], number, sizeof number - 1) : 0;
  close(pipe_ends[0]);
  if (got <= 0) {
    if (pid > 0) waitpid(pid, nullptr, 0);
    return -1;
  }
  std::string name = ":";
  name.append(number, std::strcspn(number, "\n"));
  setenv("DISPLAY", name.c_str(), 1);
  return pid;
}
#endif

void ReportCues() {
  const CueLatency cues = MeasureCueLatency(kCueRepetitions);
  if (cues.driver.empty()) {
    std::printf("\nCues: no audio stream could be opened\n");
    return;
  }
  std::printf(
      "\nCues on the SDL stream (driver %s, %d Hz, buffer %d frames = %.2f ms)",
      cues.driver.c_str(), cues.sample_rate, cues.buffer_frames,
      1000.0 * cues.buffer_frames / cues.sample_rate);
  Header("");
  Row("start: play to first sound handed", cues.start, 1000, "ms");
  Row("stop: close to first silence handed", cues.stop, 1000, "ms");
  std::printf("  %-36s %5s %9.3f %29s  ms/s\n", "stream idle, processor time",
              "", 1000 * cues.idle_load, "");
}

// Whether `program` is a file that can be run in a folder of PATH.
bool OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string file = folders.substr(start, end - start) + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

template <size_t N>
void ReportServerCues(const SoundRoute (&routes)[N]) {
  const ServerKind kind = routes[0].kind;  // PulseAudio's rows aside
  const char* server =
      kind == ServerKind::kPipeWire
          ? "PipeWire (WirePlumber, a null sink, pipewire-pulse for the "
            "recorder"
          : "a PulseAudio server (private daemon, null sink";
  if (kind == ServerKind::kPipeWire)
    for (const char* program : {"pipewire", "pipewire-pulse", "wireplumber"})
      if (!OnPath(program)) {
        std::printf(
            "\nCues through PipeWire: not measured (%s is not "
            "installed)\n",
            program);
        return;
      }
  std::printf(
      "\nCues through %s), its monitor recorded;\nSDL buffer %d frames (%d "
      "through SDL's PipeWire driver) unless said; %d busy threads; the "
      "routes take turns, %d rounds of %.0f s each\n",
      server, SdlDevice::kBufferFrames, SdlDevice::kPipeWireBufferFrames,
      kBusyThreads, kServerRounds, kServerRoundSeconds);
  // Turns, so that the machine's other load falls on every route alike.
  std::vector<ServerCues> totals(N);
  std::vector<std::vector<int>> underruns(N);
  for (int round = 0; round < kServerRounds; ++round) {
    for (size_t i = 0; i < N; ++i) {
      const ServerCues cues =
          MeasureServerCues(routes[i], kServerRoundSeconds, kBusyThreads);
      ServerCues& total = totals[i];
      if (!cues.error.empty()) total.error = cues.error;
      if (!cues.driver.empty()) total.driver = cues.driver;
      total.seconds += cues.seconds;
      total.underruns += cues.underruns;
      underruns[i].push_back(cues.underruns);
      for (auto [to, from] : {std::pair{&total.start, &cues.start},
                              {&total.key_to_feedback, &cues.key_to_feedback},
                              {&total.stop, &cues.stop},
                              {&total.piece_frames, &cues.piece_frames}})
        to->insert(to->end(), from->begin(), from->end());
    }
  }
  for (size_t i = 0; i < N; ++i) {
    const ServerCues& cues = totals[i];
    const std::string name = routes[i].Name();
    if (!cues.error.empty()) {
      std::printf("  %s: not measured (%s)\n", name.c_str(),
                  cues.error.c_str());
      continue;
    }
    std::string rounds;
    for (int count : underruns[i]) rounds += " " + std::to_string(count);
    char title[300];
    std::snprintf(title, sizeof title,
                  "%s (ran on %s): %d underruns in %.0f s (by round:%s)",
                  name.c_str(), cues.driver.c_str(), cues.underruns,
                  cues.seconds, rounds.c_str());
    Header(title);
    Row("start: play to first frame at sink", cues.start, 1000, "ms");
    Row("key to first feedback frame at sink", cues.key_to_feedback, 1000,
        "ms");
    Row("stop: close to silence at sink", cues.stop, 1000, "ms");
    Row("monitor piece (time resolution)", cues.piece_frames,
        1000.0 / SdlDevice::kSampleRate, "ms");
  }
}

void ReportOpenCosts() {
  const OpenCosts costs = MeasureOpenCosts(ZUBIT_SOUNDS_DIR, kOpenRepeats);
  if (costs.first.empty()) {
    std::printf("\nOpen: no sounds measured\n");
    return;
  }
  Header("\"open\" of the game's sounds (dummy driver)");
  Row("first open: read and convert", costs.first, 1000, "ms");
  Row("open again: kept", costs.again, 1000, "ms");
  std::printf("  longest first open: %s, %.1f ms\n", costs.largest_name.c_str(),
              1000 * costs.largest_first);
}

#ifdef ZUBIT_BENCH_WAITS
void ReportWaits(const char* title, const char* to_server_row,
                 const WaitBench& waits) {
  Header(title);
  Row("KeyWait processor time, ours", waits.key_wait.load, 1000, "ms/s");
  Row("KeyWait processor time, busy poll", waits.spin_key_wait.load, 1000,
      "ms/s");
  Ratio("  ours / busy poll", waits.key_wait.load, waits.spin_key_wait.load);
  Row("Pause processor time, ours", waits.pause.load, 1000, "ms/s");
  Row("Pause processor time, busy poll", waits.spin_pause.load, 1000, "ms/s");
  Ratio("  ours / busy poll", waits.pause.load, waits.spin_pause.load);
  Row("key to slot, ours", waits.key.latency, 1000, "ms");
  Row("key to slot, busy poll", waits.spin_key.latency, 1000, "ms");
  Row("  of which key to KeyDown, ours", waits.key.to_key_down, 1000, "ms");
  Row("  of which key to KeyDown, busy poll", waits.spin_key.to_key_down, 1000,
      "ms");
  std::vector<double> to_server = waits.key.to_server;
  to_server.insert(to_server.end(), waits.spin_key.to_server.begin(),
                   waits.spin_key.to_server.end());
  Row((std::string("  ") + to_server_row).c_str(), to_server, 1000, "ms");
  std::printf("  over waits of 5 to 30 ms:\n");
  Row("KeyWait processor time each, ours", waits.key_wait.cost, 1000, "ms");
  Row("Pause processor time each, ours", waits.pause.cost, 1000, "ms");
  Row("KeyWait past deadline, ours", waits.key_wait.overshoot, 1000, "ms");
  Row("KeyWait past deadline, busy poll", waits.spin_key_wait.overshoot, 1000,
      "ms");
  Row("Pause past its end, ours", waits.pause.overshoot, 1000, "ms");
  Row("Pause past its end, busy poll", waits.spin_pause.overshoot, 1000, "ms");
  if (waits.key.lost + waits.spin_key.lost > 0)
    std::printf("  keys lost: ours %d, busy poll %d\n", waits.key.lost,
                waits.spin_key.lost);
}
#endif

// The one-minute load average, as uptime shows it.
std::string LoadAverage() {
  char text[64] = {};
  FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return "unknown";
  const size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  std::string all(text, got);
  return all.substr(0, all.find(' '));
}

// The delay the device reports at each cue's play beside the time from the
// play to the cue's first frame at the sink, per device; SDL's dummy and
// disk drivers play to no sink and report none.
void ReportDelays() {
  std::printf(
      "\nReported delay beside the delay at the sink, %d cues a device, "
      "%d busy threads;\nload average %s\n",
      kDelayCues, kBusyThreads, LoadAverage().c_str());
  for (const DelayDevice& device : kDelayDevices) {
    const HeardDelays delays = MeasureHeardDelays(
        device.kind, device.headset_milliseconds, kDelayCues, kBusyThreads,
        device.sink_rate);
    if (!delays.error.empty()) {
      std::printf("\n%s: not measured (%s)\n", device.name,
                  delays.error.c_str());
      continue;
    }
    std::vector<double> reported;
    std::vector<double> measured;
    std::vector<double> short_by;
    int lost = 0;
    for (size_t i = 0; i < delays.reported.size(); ++i) {
      if (delays.reported[i]) reported.push_back(*delays.reported[i]);
      if (!delays.measured[i]) {
        ++lost;
        continue;
      }
      measured.push_back(*delays.measured[i]);
      if (delays.reported[i])
        short_by.push_back(*delays.measured[i] - *delays.reported[i]);
    }
    Header((std::string(device.name) + ", SDL driver " + delays.driver +
            ", load average " + LoadAverage())
               .c_str());
    if (reported.empty())
      std::printf("  %-36s %5zu cues, none reported\n", "reported",
                  delays.reported.size());
    else
      Row("reported", reported, 1000, "ms");
    Row("measured at the sink", measured, 1000, "ms");
    if (!short_by.empty()) Row("measured less reported", short_by, 1000, "ms");
    if (lost > 0) std::printf("  %d cues never reached the sink\n", lost);
  }
  for (const char* driver : {"dummy", "disk"}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    SdlDevice device;
    const std::optional<double> delay = device.OutputDelay();
    std::printf("\nSDL driver %s: %s\n", driver,
                delay ? (std::to_string(*delay * 1000) + " ms reported").c_str()
                      : "none reported (it plays to no sink)");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
}

}  // namespace
}  // namespace zubit

// zubit_bench [part...]: the parts named (cues, open, pulseaudio,
// pipewire, delays, waits), or all of them; --waits, only the waits, which take a
// minute where the sound takes several.
int main(int argc, char** argv) {
  using namespace zubit;
  auto wanted = [argc, argv](const char* part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], part) == 0 ||
          (std::strcmp(argv[i], "--waits") == 0 &&
           std::strcmp(part, "waits") == 0))
        return true;
    return false;
  };
  std::printf("zubit_bench: one run; times from the steady clock\n");
  if (wanted("cues")) ReportCues();
  if (wanted("open")) ReportOpenCosts();
  if (wanted("pulseaudio")) ReportServerCues(kPulseAudioRoutes);
  if (wanted("pipewire")) ReportServerCues(kPipeWireRoutes);
  if (wanted("delays")) ReportDelays();
  if (!wanted("waits")) return 0;
#ifdef ZUBIT_BENCH_WAITS
  const pid_t display = StartDisplay();
  if (display < 0) {
    std::printf("\nWaits: not measured (Xvfb could not be started)\n");
    return 0;
  }
  const WaitBench waits = MeasureWaits(kWaitCounts);
  kill(display, SIGTERM);
  waitpid(display, nullptr, 0);
  if (!waits.error.empty()) {
    std::printf("\nWaits: not measured (%s)\n", waits.error.c_str());
    return 0;
  }
  ReportWaits(
      "Waits on the desktop host (GtkHost), beside busy polls;\n"
      "processor time over waits of 0.25 to 0.5 s, as in the game",
      "display server's reply to sender", waits);
  const WaitBench terminal = MeasureTerminalWaits(kWaitCounts);
  if (!terminal.error.empty()) {
    std::printf("\nWaits in the terminal: not measured (%s)\n",
                terminal.error.c_str());
    return 0;
  }
  ReportWaits(
      "Waits on the terminal host (TerminalHost) on a pseudo-terminal, "
      "beside busy polls;\nprocessor time over waits of 0.25 to 0.5 s, as "
      "in the game",
      "write of the key to the terminal", terminal);
#else
  std::printf("\nWaits: not built (needs the desktop host and XTest)\n");
#endif
  return 0;
}
