// zubit_mci_bench: the commands of MMControl1 on the real MCI, timed on the
// program's clock, for bench/mci_latency.py, which runs it under wine with a
// private sound server, records the sink and sets the times beside what was
// heard. Commands come on standard input, one a line:
//
//   clock              answered "clock SECONDS", the clock read at once
//   reported           answered "reported DEVICE STREAM PERIOD MINIMUM": the
//                      MCI device's OutputDelay after a play (or "none"),
//                      and, for comparison, what Core Audio says of a
//                      shared-mode stream on the default output: its
//                      GetStreamLatency, and the engine's default and
//                      minimum periods (GetDevicePeriod), all in seconds,
//                      "none" where a call fails
//   run MODE COUNT     COUNT sounds, each answered
//                      "sound PLAY PLAYED CLOSE CLOSED" (when "play" was
//                      given and returned, when "close" was given and
//                      returned), then "done"
//   quit
//
// MODE is "control", the MCI device as the game drives it; "at-once", the same
// with "close" right after "play", as when a key is already waiting; or, for
// reference, the bare MCI commands: "close" alone, or "stop" then "close".
// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
// clang-format on
// The game's names, not the Windows macros.
#undef MessageBox
#undef PlaySound

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/mci_device.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "sound/mm_control.h"
#include "platform/sim/memory_files.h"
#include "testing/real_clock_host.h"
#include "testing/wav_file.h"
#include "ui/form1.h"

namespace zubit {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr const char* kToneName = "bench-tone.wav";
// The game's format; long enough that every close falls inside the sound,
// even after wine's bare close has let its queue play out.
constexpr int kToneRate = 44100;
constexpr double kToneSeconds = 2.0;
constexpr double kToneLevel = 12000;
// A sound is held for a random time in this range before its close, as long
// as a cue before its key, so that the commands fall at every point of the
// device's buffers.
constexpr double kShortestHold = 0.12;
constexpr double kLongestHold = 0.4;
// Silence between sounds, so that each stands apart in the recording.
constexpr Seconds kGap{0.12};

double Now() { return Seconds(Clock::now().time_since_epoch()).count(); }

// A mono 16-bit 441 Hz sine.
void WriteTone() {
  std::ofstream(kToneName, std::ios::binary)
      << Sine(kToneRate, 1, 16, kToneSeconds, kToneLevel);
}

struct Times {
  double play = 0, played = 0, close = 0, closed = 0;
};

// The bare MCI, as a reference: open, play, hold, then the closing commands
// of `mode`.
Times BareSound(const std::string& mode, double hold) {
  Times times;
  MCI_OPEN_PARMSW open{};
  open.lpstrDeviceType = L"waveaudio";
  open.lpstrElementName = L"bench-tone.wav";
  if (mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                      reinterpret_cast<DWORD_PTR>(&open)) != 0)
    return times;
  MCI_PLAY_PARMS play{};
  MCI_GENERIC_PARMS generic{};
  times.play = Now();
  mciSendCommandW(open.wDeviceID, MCI_PLAY, 0,
                  reinterpret_cast<DWORD_PTR>(&play));
  times.played = Now();
  std::this_thread::sleep_for(Seconds(hold));
  times.close = Now();
  if (mode == "stop")
    mciSendCommandW(open.wDeviceID, MCI_STOP, 0,
                    reinterpret_cast<DWORD_PTR>(&generic));
  mciSendCommandW(open.wDeviceID, MCI_CLOSE, 0,
                  reinterpret_cast<DWORD_PTR>(&generic));
  times.closed = Now();
  return times;
}

// A COM interface pointer, released at the end of its scope.
template <typename Interface>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface** Out() { return &pointer_; }
  void** OutVoid() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

struct CoreAudioFigures {
  std::optional<double> stream_latency, default_period, minimum_period;
};

// What Core Audio says of the default output: a shared-mode stream in its
// mix format, initialised and never started, as the audio engine would give
// the waveOut stream that MCI's "waveaudio" plays through.
CoreAudioFigures ReadCoreAudio() {
  constexpr double kPerSecond = 1e7;  // REFERENCE_TIME is 100 ns
  CoreAudioFigures figures;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return figures;
  {
    Com<IMMDeviceEnumerator> enumerator;
    Com<IMMDevice> device;
    Com<IAudioClient> client;
    WAVEFORMATEX* format = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr,
                                   CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   enumerator.OutVoid())) &&
        SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole,
                                                      device.Out())) &&
        SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL,
                                   nullptr, client.OutVoid()))) {
      REFERENCE_TIME default_period = 0, minimum_period = 0, latency = 0;
      if (SUCCEEDED(client->GetDevicePeriod(&default_period,
                                            &minimum_period))) {
        figures.default_period = default_period / kPerSecond;
        figures.minimum_period = minimum_period / kPerSecond;
      }
      if (SUCCEEDED(client->GetMixFormat(&format)) &&
          SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 0, 0,
                                       format, nullptr)) &&
          SUCCEEDED(client->GetStreamLatency(&latency)))
        figures.stream_latency = latency / kPerSecond;
      CoTaskMemFree(format);
    }
  }
  CoUninitialize();
  return figures;
}

std::string Figure(std::optional<double> seconds) {
  if (!seconds) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.7f", *seconds);
  return text;
}

Times ControlSound(MMControl& control, double hold) {
  Times times;
  control.SetFileName(kToneName);
  control.SetCommand("open");
  times.play = Now();
  control.SetCommand("play");
  times.played = Now();
  std::this_thread::sleep_for(Seconds(hold));
  times.close = Now();
  control.SetCommand("close");
  times.closed = Now();
  return times;
}

int Main() {
  WriteTone();
  std::wstring failures;
  MciDevice device(
      [&failures](const std::wstring& line) { failures += line + L"\n"; });
  MMControl control(device);
  // Set up as the game sets it up; the sounds then drive it directly.
  RealClockHost host;
  MemoryFiles files;
  RuntimeServices services(host, files);
  Form1 form(services);
  CuePlayer(control, services, form).SetUpDevice();

  std::mt19937 random(12345);
  std::uniform_real_distribution<double> hold(kShortestHold, kLongestHold);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, mode;
    int count = 0;
    words >> command >> mode >> count;
    if (command == "clock") {
      std::printf("clock %.7f\n", Now());
    } else if (command == "reported") {
      control.SetFileName(kToneName);
      control.SetCommand("open");
      control.SetCommand("play");
      const std::optional<double> device_delay = control.OutputDelay();
      control.SetCommand("close");
      const CoreAudioFigures core = ReadCoreAudio();
      std::printf("reported %s %s %s %s\n", Figure(device_delay).c_str(),
                  Figure(core.stream_latency).c_str(),
                  Figure(core.default_period).c_str(),
                  Figure(core.minimum_period).c_str());
    } else if (command == "run") {
      for (int i = 0; i < count; ++i) {
        const Times t = mode == "control" ? ControlSound(control, hold(random))
                        : mode == "at-once" ? ControlSound(control, 0)
                                            : BareSound(mode, hold(random));
        std::printf("sound %.7f %.7f %.7f %.7f\n", t.play, t.played, t.close,
                    t.closed);
        std::this_thread::sleep_for(kGap);
      }
      std::printf("done\n");
    } else if (command == "quit") {
      break;
    }
    std::fflush(stdout);
  }
  if (!failures.empty()) std::fprintf(stderr, "%ls", failures.c_str());
  DeleteFileA(kToneName);
  return failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace zubit

int main() { return zubit::Main(); }
