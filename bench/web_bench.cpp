// The browser host's figures, in the page as the game runs there: how late
// the waits end past their deadlines, a key sent to the page to PressedKey,
// the spans the driver (web_bench.py) measures the tab's processor time
// over, and sounds played and closed on the web sound device, whose times
// (and the output's delay the device reports at each play) the driver sets
// beside what the sink heard.
//
// Each figure is a line on standard output ("late pause 0.123"), which the
// page hands to the driver; the driver's part is announced by a line too
// ("key-wait 3", "busy-begin" with the clock). The driver looks at the
// page often only while it sends keys, so as not to load the waits.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/web_files.h"
#include "platform/web/web_host.h"
#include "platform/web/web_sound.h"
#include "runtime/runtime_services.h"
#include "testing/wav_file.h"
#include "ui/form1.h"

namespace {

constexpr int kWaits = 300;
// The deadlines of the waits, spread over this range.
constexpr double kShortestWait = 0.005;
constexpr double kLongestWait = 0.030;
constexpr int kKeys = 60;
constexpr double kKeyWaitSeconds = 5;
// The spans over which the driver measures the tab's processor time.
constexpr double kSpanSeconds = 4;
constexpr double kSettleSeconds = 10;
constexpr int kSounds = 60;
constexpr double kSoundHeld = 0.15;
constexpr double kSoundGap = 0.25;
constexpr char kSoundFile[] = "bench_sine.wav";
// The chains: a cue (the left channel) held, closed, and at once the
// feedback (the right channel), closed just after its end and followed at
// once by the next cue, as the game plays after a key.
constexpr int kChains = 60;
constexpr double kCueSeconds = 1.0;
constexpr double kFeedbackSeconds = 0.2;
constexpr double kPastEnd = 0.01;
constexpr char kCueFile[] = "bench_cue.wav";
constexpr char kFeedbackFile[] = "bench_feedback.wav";
constexpr int kRate = 44100;
constexpr double kAmplitude = 12000;

void Figure(const char* what, double value) {
  std::printf("%s %.6f\n", what, value);
  std::fflush(stdout);
}

// A 1 kHz sine of `seconds` in `channel` of two, silence in the other.
std::string SineIn(int channel, double seconds) {
  std::vector<int> samples;
  const long frames = std::lround(kRate * seconds);
  for (long i = 0; i < frames; ++i) {
    const int sample = static_cast<int>(std::lround(
        kAmplitude * std::sin(2 * 3.14159265358979 * 1000.0 * i / kRate)));
    samples.push_back(channel == 0 ? sample : 0);
    samples.push_back(channel == 1 ? sample : 0);
  }
  return zubit::WavFile(kRate, 2, 16, samples);
}

}  // namespace

int main() {
  std::unique_ptr<zubit::WebHost> host = zubit::WebHost::Open();
  zubit::WebFiles files;
  zubit::RuntimeServices services(*host, files);
  zubit::Form1 form(services);
  form.ShowWindow();

  // The waits as the game waits: Pause, and a KeyWait that no key ends.
  for (int i = 0; i < kWaits; ++i) {
    const double length =
        kShortestWait + (kLongestWait - kShortestWait) * ((i * 37) % kWaits) /
                            kWaits;
    const double start = services.ClockSeconds();
    form.Pause(length);
    Figure("late pause", services.ClockSeconds() - (start + length));
    const double deadline = services.ClockSeconds() + length;
    form.KeyWait(deadline);
    Figure("late key-wait", services.ClockSeconds() - deadline);
  }

  // Keys: the driver sends one as each KeyWait begins.
  Figure("keys-begin", services.ClockSeconds());
  for (int i = 0; i < kKeys; ++i) {
    std::printf("key-wait %d\n", i);
    std::fflush(stdout);
    form.KeyWait(services.ClockSeconds() + kKeyWaitSeconds);
    Figure(form.PressedKey.empty() ? "key-missed" : "key-taken",
           services.ClockSeconds());
  }

  Figure("keys-end", services.ClockSeconds());

  // The tab's processor time: a KeyWait, a Pause, and a busy loop on the
  // clock beside them, after the browser's own work that follows the keys
  // (some seconds of it). The driver asks the page nothing meanwhile.
  Figure("spans-begin", services.ClockSeconds());
  form.Pause(kSettleSeconds);
  Figure("key-wait-begin", services.ClockSeconds());
  form.KeyWait(services.ClockSeconds() + kSpanSeconds);
  Figure("key-wait-end", services.ClockSeconds());
  Figure("pause-begin", services.ClockSeconds());
  form.Pause(kSpanSeconds);
  Figure("pause-end", services.ClockSeconds());
  Figure("busy-begin", services.ClockSeconds());
  const double busy_end = services.ClockSeconds() + kSpanSeconds;
  while (services.ClockSeconds() < busy_end) {
  }
  Figure("busy-end", services.ClockSeconds());

  // Sounds: a sine held, then closed, with silence between.
  std::ofstream(kSoundFile, std::ios::binary)
      << zubit::Sine(44100, 1, 16, 1.0, 12000);
  zubit::WebSoundDevice device;
  device.Prepare(kSoundFile);
  Figure("sounds-begin", services.ClockSeconds());
  for (int i = 0; i < kSounds; ++i) {
    device.Open(kSoundFile);
    const double play = services.ClockSeconds();
    device.Play(false);
    const double played = services.ClockSeconds();
    // What the game adds to a cue's window for this play.
    const std::optional<double> delay = device.OutputDelay();
    if (delay)
      Figure("delay", *delay);
    else
      std::printf("delay none\n");
    form.Pause(kSoundHeld);
    const double close = services.ClockSeconds();
    device.Close();
    const double closed = services.ClockSeconds();
    std::printf("sound %.6f %.6f %.6f %.6f\n", play, played, close, closed);
    std::fflush(stdout);
    form.Pause(kSoundGap);
  }

  std::ofstream(kCueFile, std::ios::binary) << SineIn(0, kCueSeconds);
  std::ofstream(kFeedbackFile, std::ios::binary)
      << SineIn(1, kFeedbackSeconds);
  device.Prepare(kCueFile);
  device.Prepare(kFeedbackFile);
  form.Pause(kSoundGap);
  for (int i = 0; i < kChains; ++i) {
    device.Open(kCueFile);
    const double cue_play = services.ClockSeconds();
    device.Play(false);
    form.Pause(kSoundHeld);
    const double cue_close = services.ClockSeconds();
    device.Close();
    device.Open(kFeedbackFile);
    const double feedback_play = services.ClockSeconds();
    device.Play(false);
    form.Pause(kFeedbackSeconds + kPastEnd);
    const double feedback_close = services.ClockSeconds();
    device.Close();
    std::printf("pair %.6f %.6f %.6f %.6f\n", cue_play, cue_close,
                feedback_play, feedback_close);
    std::fflush(stdout);
  }
  Figure("done", services.ClockSeconds());
  host->EndProgram();
}
