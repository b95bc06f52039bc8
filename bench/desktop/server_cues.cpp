#include "server_cues.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_device.h"
#include "sound/mm_control.h"
#include "testing/busy_threads.h"
#include "testing/monitor_recorder.h"
#include "testing/wav_file.h"

namespace zubit {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using Frame = MonitorRecorder::Frame;

constexpr int kRate = PrivateSoundServer::kRate;
// The cue is held for a random time in this range before its key, so that
// the commands fall at every point of the stream's period; the feedback is
// cut after kFeedbackHold, and kGap of silence follows.
constexpr Seconds kShortestHold{0.03};
constexpr Seconds kLongestHold{0.12};
constexpr Seconds kFeedbackHold{0.06};
constexpr Seconds kGap{0.06};
// The cue is at a positive level and the feedback at a negative one, so
// that the feedback's first frame shows even on top of the cue's fade.
constexpr int kCueLevel = 6000;
constexpr int kFeedbackLevel = -9000;
constexpr const char* kCueName = "cue.wav";
constexpr const char* kFeedbackName = "feedback.wav";
// What the sink did before the stream settled is left out.
constexpr Seconds kSettle{0.2};

// A stereo 16-bit file at the stream's rate, one level throughout.
void WriteLevel(const std::string& name, double seconds, int level) {
  const uint32_t frames = static_cast<uint32_t>(kRate * seconds);
  const std::string file =
      WavFile(kRate, 2, 16, std::vector<int>(frames * 2, level));
  std::ofstream(name, std::ios::binary) << file;
}

// A folder that is the working directory while it lives.
class WorkFolder {
 public:
  WorkFolder() : old_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zubit-bench-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      std::filesystem::current_path(path_);
    }
  }
  ~WorkFolder() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool Ready() const { return !path_.empty(); }

 private:
  std::filesystem::path old_;
  std::string path_;
};

struct Cycle {
  Clock::time_point played, key, closed;
};

// Sets `name` to `value`, or unsets it when `value` is empty.
void SetOrUnset(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

}  // namespace

std::string SoundRoute::Name() const {
  std::string name =
      std::string(kind == ServerKind::kPipeWire ? "PipeWire: " : "PulseAudio: ") +
      driver;
  if (buffer_frames > 0)
    name += ", buffer " + std::to_string(buffer_frames) + " frames";
  if (pulse_latency_milliseconds > 0)
    name += ", PULSE_LATENCY_MSEC=" + std::to_string(pulse_latency_milliseconds);
  if (pipewire_latency_frames > 0)
    name += ", PIPEWIRE_LATENCY=" + std::to_string(pipewire_latency_frames) +
            "/" + std::to_string(kRate);
  if (*server_properties != 0) name += std::string(", ") + server_properties;
  return name;
}

ServerCues MeasureServerCues(const SoundRoute& route, double seconds,
                             int busy_threads) {
  ServerCues result;
  result.busy_threads = busy_threads;
  WorkFolder folder;
  if (!folder.Ready()) {
    result.error = "no work folder";
    return result;
  }
  WriteLevel(kCueName, 0.5, kCueLevel);
  WriteLevel(kFeedbackName, 0.3, kFeedbackLevel);

  const PrivateSoundServer server(route.kind, route.server_properties);
  if (!server.Ready()) {
    result.error = server.Error();
    return result;
  }
  server.UseInThisProcess();
  setenv("SDL_AUDIODRIVER", route.driver, 1);
  SetOrUnset("PULSE_LATENCY_MSEC",
             route.pulse_latency_milliseconds > 0
                 ? std::to_string(route.pulse_latency_milliseconds)
                 : "");
  SetOrUnset("PIPEWIRE_LATENCY",
             route.pipewire_latency_frames > 0
                 ? std::to_string(route.pipewire_latency_frames) + "/" +
                       std::to_string(kRate)
                 : "");
  MonitorRecorder recorder(server);
  if (!recorder.Ready()) {
    result.error = recorder.Error();
    return result;
  }
  std::vector<Cycle> cycles;
  Clock::time_point settled;
  {
    SdlDevice device(route.buffer_frames);
    MMControl control(device);
    if (!device.HasDevice()) {
      result.error = "no stream on the server";
      return result;
    }
    result.driver = SDL_GetCurrentAudioDriver();
    // A null sink with no stream renders far ahead and holds a new stream
    // back until that has played out.
    const auto limit = Clock::now() + std::chrono::seconds(10);
    const size_t handed = device.HandedFrames();
    while (device.HandedFrames() < handed + kRate / 5 && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    settled =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(kSettle);
    std::this_thread::sleep_for(kSettle);
    control.SetDeviceType(MMControl::kDeviceType);

    BusyThreads load(busy_threads);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> hold(kShortestHold.count(),
                                                kLongestHold.count());
    // Only what runs dry while the cues play counts, not the null sink's
    // start.
    const int underruns_before =
        server.Underruns(SdlDevice::kAppName, SdlDevice::kStreamName);
    const auto begin = Clock::now();
    while (Seconds(Clock::now() - begin).count() < seconds) {
      Cycle cycle;
      control.SetFileName(kCueName);
      control.SetCommand("open");
      cycle.played = Clock::now();
      control.SetCommand("play");
      std::this_thread::sleep_for(Seconds(hold(random)));
      // The key: the cue closed, the feedback opened and played.
      cycle.key = Clock::now();
      control.SetCommand("close");
      control.SetFileName(kFeedbackName);
      control.SetCommand("open");
      control.SetCommand("play");
      std::this_thread::sleep_for(kFeedbackHold);
      cycle.closed = Clock::now();
      control.SetCommand("close");
      std::this_thread::sleep_for(kGap);
      cycles.push_back(cycle);
    }
    result.seconds = Seconds(Clock::now() - begin).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Read before the stream closes, which the server may log as running
    // dry.
    const int underruns_after =
        server.Underruns(SdlDevice::kAppName, SdlDevice::kStreamName);
    if (underruns_before < 0 || underruns_after < 0) {
      result.error = "the server did not answer";
      return result;
    }
    result.underruns = underruns_after - underruns_before;
  }
  recorder.Stop();

  // A frame is at the sink when the sink renders it, which is when the
  // monitor sends it on, in 1 ms pieces.
  const std::vector<Frame> frames = recorder.Frames();
  const auto pieces = recorder.Pieces();
  auto at_sink = [&pieces](size_t frame) {
    return MonitorRecorder::ArrivalOf(pieces, frame);
  };
  for (size_t i = 1; i < pieces.size(); ++i)
    result.piece_frames.push_back(
        static_cast<double>(pieces[i].first_frame - pieces[i - 1].first_frame));
  // Frames from the first one the sink took after the stream settled.
  size_t at = 0;
  while (at < frames.size() && at_sink(at) < settled) ++at;
  for (const Cycle& cycle : cycles) {
    while (at < frames.size() && frames[at].left <= 0) ++at;
    if (at == frames.size()) break;
    result.start.push_back(Seconds(at_sink(at) - cycle.played).count());
    while (at < frames.size() && frames[at].left >= 0) ++at;
    if (at == frames.size()) break;
    result.key_to_feedback.push_back(Seconds(at_sink(at) - cycle.key).count());
    while (at < frames.size() && !frames[at].Silent()) ++at;
    if (at == frames.size()) break;
    result.stop.push_back(Seconds(at_sink(at) - cycle.closed).count());
  }
  unsetenv("PULSE_LATENCY_MSEC");
  unsetenv("PIPEWIRE_LATENCY");
  return result;
}

OpenCosts MeasureOpenCosts(const std::string& folder, int repeats) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  OpenCosts costs;
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".wav")
      names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  SdlDevice device;
  MMControl control(device);
  if (!device.HasDevice()) return costs;
  control.SetDeviceType(MMControl::kDeviceType);
  auto open = [&control](const std::string& name) {
    control.SetFileName(name);
    const auto before = Clock::now();
    control.SetCommand("open");
    const double spent = Seconds(Clock::now() - before).count();
    control.SetCommand("close");
    return spent;
  };
  for (const std::string& name : names) {
    const double first = open(name);
    costs.first.push_back(first);
    if (first > costs.largest_first) {
      costs.largest_first = first;
      costs.largest_name = std::filesystem::path(name).filename().string();
    }
  }
  for (int i = 0; i < repeats; ++i)
    for (const std::string& name : names) costs.again.push_back(open(name));
  unsetenv("SDL_AUDIODRIVER");
  return costs;
}

}  // namespace zubit
