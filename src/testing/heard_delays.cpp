#include "testing/heard_delays.h"

#include <SDL.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/sdl/sound_environment.h"
#include "testing/busy_threads.h"
#include "testing/monitor_recorder.h"
#include "testing/test_directory.h"
#include "testing/wav_file.h"

namespace zubit {

namespace {

using Seconds = std::chrono::duration<double>;
using Clock = MonitorRecorder::Clock;

constexpr int kRate = SdlDevice::kSampleRate;
// The cues: each a steady level of its own, never silent, held a tenth of
// a second, then closed; the next follows 0.15 s later, as a game's
// feedback and pause come between its cues. A cue's first frame is the
// first of two in a row at its level after the one before it, so that a
// cue broken up by a stream running dry, or the fade of the one before,
// is not taken for another, and a cue the sink never played is told.
constexpr int kLevels = 300;
constexpr int kLevelStep = 100;
constexpr double kCueSeconds = 0.3;
constexpr Seconds kHold{0.1};
constexpr Seconds kGap{0.15};

int LevelOf(int cue) { return kLevelStep * (1 + cue % kLevels); }
std::string NameOf(int cue) {
  return "cue" + std::to_string(cue % kLevels) + ".wav";
}
// Longer than any sink holds a sound before it plays it.
constexpr Seconds kTail{1.5};

}  // namespace

bool WaitForStream(SdlDevice& device) {
  const auto limit = Clock::now() + std::chrono::seconds(10);
  const size_t start = device.HandedFrames();
  while (device.HandedFrames() < start + kRate / 5) {
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

HeardDelays MeasureHeardDelays(PrivateSoundServer::Kind kind,
                               int headset_milliseconds, int cues,
                               int busy_threads, int sink_rate) {
  HeardDelays delays;
  const TestDirectory directory;
  for (int cue = 0; cue < kLevels; ++cue) {
    const std::vector<int> samples(
        static_cast<size_t>(kCueSeconds * kRate) * SdlDevice::kChannels,
        LevelOf(cue));
    directory.Write(NameOf(cue),
                    WavFile(kRate, SdlDevice::kChannels, 16, samples));
  }

  const PrivateSoundServer server(kind, "", headset_milliseconds, sink_rate);
  if (!server.Ready()) {
    delays.error = server.Error();
    return delays;
  }
  server.UseInThisProcess();
  // The route as the game takes it: what the server's clients need, then
  // the game's own choice, as from a player's environment.
  unsetenv("PULSE_LATENCY_MSEC");
  unsetenv("PIPEWIRE_LATENCY");
  ApplySoundEnvironment();
  MonitorRecorder recorder(server);
  if (!recorder.Ready()) {
    delays.error = recorder.Error();
    return delays;
  }
  auto device = std::make_unique<SdlDevice>();
  if (!device->HasDevice() || !WaitForStream(*device)) {
    delays.error = "the stream did not run";
    return delays;
  }
  delays.driver = SDL_GetCurrentAudioDriver();
  std::vector<Clock::time_point> plays;
  {
    BusyThreads load(busy_threads);
    auto underruns = [&server] {
      return server.Underruns(SdlDevice::kAppName, SdlDevice::kStreamName);
    };
    int before = underruns();
    for (int i = 0; i < cues; ++i) {
      device->Open(directory.PathOf(NameOf(i)));
      device->Play(false);
      plays.push_back(Clock::now());
      delays.reported.push_back(device->OutputDelay());
      std::this_thread::sleep_for(kHold);
      const int after = underruns();
      delays.ran_dry.push_back(before < 0 || after < 0 ? -1 : after > before);
      before = after;
      device->Close();
      std::this_thread::sleep_for(kGap);
    }
  }
  // The last cue reaches the sink as late as the sink holds it.
  std::this_thread::sleep_for(kTail);
  recorder.Stop();
  device.reset();

  const std::vector<MonitorRecorder::Frame> frames = recorder.Frames();
  const std::vector<MonitorRecorder::Piece> pieces = recorder.Pieces();
  size_t next = 0;
  for (size_t i = 0; i < pieces.size() && pieces[i].arrived < plays[0]; ++i)
    next = pieces[i].first_frame;
  size_t piece = 0;
  for (size_t cue = 0; cue < plays.size(); ++cue) {
    const int level = LevelOf(static_cast<int>(cue));
    auto at_level = [&frames, level](size_t i) {
      return frames[i].left == level && frames[i].right == level;
    };
    size_t first = next;
    while (first + 1 < frames.size() &&
           !(at_level(first) && at_level(first + 1)))
      ++first;
    if (first + 1 >= frames.size()) {
      delays.measured.push_back(std::nullopt);
      continue;
    }
    next = first;
    while (piece + 1 < pieces.size() && pieces[piece + 1].first_frame <= next)
      ++piece;
    const size_t piece_end = piece + 1 < pieces.size()
                                 ? pieces[piece + 1].first_frame
                                 : frames.size();
    const Clock::time_point heard =
        pieces[piece].arrived -
        std::chrono::duration_cast<Clock::duration>(
            Seconds(static_cast<double>(piece_end - next) / sink_rate));
    delays.measured.push_back(Seconds(heard - plays[cue]).count());
    ++next;
  }
  return delays;
}

}  // namespace zubit
