#include "cue_latency.h"

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_device.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "sound/mm_control.h"
#include "platform/sim/memory_files.h"
#include "testing/real_clock_host.h"
#include "testing/wav_file.h"
#include "ui/form1.h"

namespace zubit {

namespace {

using Clock = SdlDevice::Clock;
using Seconds = std::chrono::duration<double>;

// A play is held for a random time in this range before its close, so that
// the commands fall at every point of the callback's period.
constexpr Seconds kShortestHold{0.010};
constexpr Seconds kLongestHold{0.030};
// How long to wait for the callback to show the close.
constexpr Seconds kHandoverLimit{0.2};
constexpr Seconds kIdleSpan{1.0};
constexpr int kToneRate = 22050;
constexpr double kToneSeconds = 1.0;
constexpr int kToneLevel = 8000;
constexpr const char* kToneName = "tone.wav";

double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// A mono 16-bit tone at one level, as the game's files are mono.
void WriteTone(const std::string& name) {
  const uint32_t frames = static_cast<uint32_t>(kToneRate * kToneSeconds);
  const std::string file =
      WavFile(kToneRate, 1, 16, std::vector<int>(frames, kToneLevel));
  std::ofstream(name, std::ios::binary) << file;
}

}  // namespace

CueLatency MeasureCueLatency(int repetitions) {
  // The dummy driver paces its callback like a sound card and needs none.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::filesystem::path old_directory = std::filesystem::current_path();
  std::string directory =
      (std::filesystem::temp_directory_path() / "zubit-bench-XXXXXX").string();
  if (mkdtemp(directory.data()) == nullptr) return {};
  std::filesystem::current_path(directory);
  WriteTone(kToneName);

  CueLatency result;
  {
    SdlDevice device;
    MMControl control(device);
    if (device.HasDevice()) {
      result.driver = SDL_GetCurrentAudioDriver();
      result.sample_rate = device.StreamFormat().freq;
      result.buffer_frames = device.StreamFormat().samples;

      // Set up as the game sets it up; the cues then drive it directly.
      RealClockHost host;
      MemoryFiles files;
      RuntimeServices services(host, files);
      Form1 form(services);
      CuePlayer(control, services, form).SetUpDevice();

      std::mt19937 random(12345);
      std::uniform_real_distribution<double> hold(kShortestHold.count(),
                                                  kLongestHold.count());
      for (int i = 0; i < repetitions; ++i) {
        control.SetFileName(kToneName);
        control.SetCommand("open");
        const Clock::time_point played = Clock::now();
        control.SetCommand("play");
        std::this_thread::sleep_for(Seconds(hold(random)));
        const Clock::time_point closed = Clock::now();
        control.SetCommand("close");
        SdlDevice::Handover handover = device.LastHandover();
        while (handover.first_silence == Clock::time_point{} &&
               Clock::now() - closed < kHandoverLimit) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          handover = device.LastHandover();
        }
        if (handover.first_sound != Clock::time_point{})
          result.start.push_back(
              Seconds(handover.first_sound - played).count());
        if (handover.first_silence != Clock::time_point{})
          result.stop.push_back(
              Seconds(handover.first_silence - closed).count());
      }

      const double cpu_before = ProcessSeconds();
      const Clock::time_point before = Clock::now();
      std::this_thread::sleep_for(kIdleSpan);
      result.idle_load = (ProcessSeconds() - cpu_before) /
                         Seconds(Clock::now() - before).count();
    }
  }

  std::filesystem::current_path(old_directory);
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return result;
}

}  // namespace zubit
