// The web sound device in a real browser, driven by the Device test of
// tests/web/zubit_web_e2e.py, which starts the page, records what the sink
// hears and checks what this program says: for every file of the shared
// table, whether the device opened it and how long a waiting "play" took,
// each a line on standard output with the clock's times of the play.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/web/web_host.h"
#include "platform/web/web_sound.h"
#include "testing/damaged_wav_files.h"

namespace {
constexpr double kGapSeconds = 0.15;
constexpr double kSettleSeconds = 1;
}  // namespace

int main() {
  std::unique_ptr<zubit::WebHost> host = zubit::WebHost::Open();
  const std::vector<zubit::WavFileCase> cases = zubit::WavFileCases();
  for (const zubit::WavFileCase& c : cases)
    std::ofstream(std::string(c.name) + ".wav", std::ios::binary) << c.bytes;

  zubit::WebSoundDevice device;
  for (const zubit::WavFileCase& c : cases)
    device.Prepare(std::string(c.name) + ".wav");
  // The output's first moments left out: while it starts, the page cannot
  // yet tell how much of what it is handed it holds.
  host->SleepUntil(host->ClockSeconds() + kSettleSeconds);
  std::printf("begin %.6f\n", host->ClockSeconds());
  for (const zubit::WavFileCase& c : cases) {
    const bool opened = device.Open(std::string(c.name) + ".wav");
    const double play = host->ClockSeconds();
    // Played to its end; a refused file plays nothing, at once.
    device.Play(true);
    const double played = host->ClockSeconds();
    device.Close();
    // Silence between two sines, so that each is heard to its end apart.
    host->SleepUntil(host->ClockSeconds() + kGapSeconds);
    std::printf("case %s %d %d %.6f %.6f\n", c.name, opened ? 1 : 0,
                c.playable ? 1 : 0, play, played);
  }
  // Opened again, each is the one decoded at start; closed unplayed, none
  // is heard. A file that is not there is refused.
  for (const zubit::WavFileCase& c : cases) {
    const bool opened = device.Open(std::string(c.name) + ".wav");
    device.Close();
    std::printf("again %s %d\n", c.name, opened ? 1 : 0);
  }
  std::printf("missing %d\n", device.Open("missing.wav") ? 1 : 0);
  device.Play(true);
  device.Close();
  std::printf("end %.6f\n", host->ClockSeconds());
  host->EndProgram();
}
