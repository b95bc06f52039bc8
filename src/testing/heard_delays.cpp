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
// The cue: a steady level, never silent, held a tenth of a second, then
// closed; the next follows 0.15 s later, as a game's feedback and pause
// come between its cues.
constexpr int kLevel = 8000;
constexpr double kCueSeconds = 0.3;
constexpr Seconds kHold{0.1};
constexpr Seconds kGap{0.15};
constexpr const char* kCueName = "cue.wav";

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
                               int busy_threads) {
  HeardDelays delays;
  const TestDirectory directory;
  const std::vector<int> samples(
      static_cast<size_t>(kCueSeconds * kRate) * SdlDevice::kChannels, kLevel);
  directory.Write(kCueName, WavFile(kRate, SdlDevice::kChannels, 16, samples));
  const std::string cue = directory.PathOf(kCueName);

  const PrivateSoundServer server(kind, "", headset_milliseconds);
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
    for (int i = 0; i < cues; ++i) {
      device->Open(cue);
      device->Play(false);
      plays.push_back(Clock::now());
      delays.reported.push_back(device->OutputDelay());
      std::this_thread::sleep_for(kHold);
      device->Close();
      std::this_thread::sleep_for(kGap);
    }
  }
  recorder.Stop();
  device.reset();

  const std::vector<MonitorRecorder::Frame> frames = recorder.Frames();
  const std::vector<MonitorRecorder::Piece> pieces = recorder.Pieces();
  // Each cue's first frame: the first sounding frame after its play.
  size_t next = 0;
  for (size_t i = 0; i < pieces.size() && pieces[i].arrived < plays[0]; ++i)
    next = pieces[i].first_frame;
  size_t piece = 0;
  for (const Clock::time_point played : plays) {
    while (next < frames.size() && frames[next].Silent()) ++next;
    if (next == frames.size()) {
      delays.error = "cue " + std::to_string(delays.measured.size()) +
                     " never reached the sink";
      return delays;
    }
    while (piece + 1 < pieces.size() && pieces[piece + 1].first_frame <= next)
      ++piece;
    const size_t piece_end = piece + 1 < pieces.size()
                                 ? pieces[piece + 1].first_frame
                                 : frames.size();
    const Clock::time_point heard =
        pieces[piece].arrived -
        std::chrono::duration_cast<Clock::duration>(
            Seconds(static_cast<double>(piece_end - next) / kRate));
    delays.measured.push_back(Seconds(heard - played).count());
    while (next < frames.size() && !frames[next].Silent()) ++next;
  }
  return delays;
}

}  // namespace zubit
