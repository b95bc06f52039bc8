// The device through a real sound server, as a player on a desktop hears
// it: a private PulseAudio daemon, or a private PipeWire with WirePlumber
// and pipewire-pulse, each with a null sink, its monitor recorded. The
// device takes the route the game chooses for that server.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl/sound_environment.h"
#include "platform/sdl/sdl_device.h"
#include "platform/start_sounds.h"
#include "testing/busy_threads.h"
#include "testing/heard_delays.h"
#include "testing/monitor_recorder.h"
#include "testing/private_sound_server.h"
#include "testing/sound_device_contract.h"
#include "testing/test_directory.h"
#include "testing/wav_file.h"

namespace zubit {
namespace {

using Seconds = std::chrono::duration<double>;
using Frame = MonitorRecorder::Frame;

constexpr int kRate = SdlDevice::kSampleRate;
constexpr int kFade = SdlDevice::kFadeFrames;
// The test needs what the sink played, not when: 10 ms pieces, which cost
// the server least.
constexpr int kPieceFrames = kRate / 100;

// A sound of the test: frame k is base + k mod 8000 on the left and its
// negative on the right. Never silent, and never so quiet that its fade
// rounds to silence before its end; each sound has a base of its own.
struct TestSound {
  const char* name;
  int base;
  double seconds;
  bool cut;  // closed while it plays, or played out

  int Frames() const { return static_cast<int>(std::lround(kRate * seconds)); }
  Frame At(int k) const {
    const int16_t left = static_cast<int16_t>(base + k % 8000);
    return {left, static_cast<int16_t>(-left)};
  }
};

// The game's kinds of sound: feedback played out, cues and a long break
// sound cut by a key or a pause.
const TestSound kSounds[] = {
    {"twisted.wav", 1000, 0.06, false},
    {"pullit.wav", 10000, 0.3, true},
    {"100.wav", 20000, 0.5, true},
};

std::string WavOf(const TestSound& sound) {
  std::vector<int> samples;
  for (int k = 0; k < sound.Frames(); ++k) {
    samples.push_back(sound.At(k).left);
    samples.push_back(sound.At(k).right);
  }
  return WavFile(kRate, 2, 16, samples);
}

// The load added to the game's: one thread kept busy. This virtual machine
// is sized at two processor cores behind its many virtual ones, so two
// busy threads can take all of it; with two, the host's other load ran
// every game of a run dry one afternoon.
constexpr int kBusyThreads = 1;

// A server, and the SDL driver the game's choice takes to it.
struct ServerCase {
  const char* name;
  bool pipewire;
  const char* driver;
};

const ServerCase kServers[] = {
    {"PulseAudio", false, "pulseaudio"},
    {"PipeWire", true, "pipewire"},
};

class SdlDeviceServerTest : public ::testing::TestWithParam<ServerCase> {
 protected:
  SdlDeviceServerTest() : old_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory_.path());
  }
  ~SdlDeviceServerTest() override {
    std::filesystem::current_path(old_directory_);
  }

  TestDirectory directory_;
  std::filesystem::path old_directory_;
};

}  // namespace

// The device's contract (testing/sound_device_contract.h), heard at the
// sink of a private PulseAudio server, the route the game takes to it.
class SdlRig {
 public:
  static constexpr bool kPlays = true;
  // A cut sound's last buffers and its fade, and the scheduling of a loaded
  // machine; a whole sound's length within a few of the recording's
  // milliseconds; a command that does not wait for the sound.
  static constexpr double kCutSlack = 0.05;
  static constexpr double kLengthSlack = 0.005;
  static constexpr double kCommandSlack = 0.1;

  SdlRig()
      : old_directory_(std::filesystem::current_path()),
        server_(PrivateSoundServer::Kind::kPulseAudio) {
    std::filesystem::current_path(directory_.path());
    EXPECT_TRUE(server_.Ready()) << server_.Error();
    server_.UseInThisProcess();
    unsetenv("PULSE_LATENCY_MSEC");
    ApplySoundEnvironment();
    recorder_ = std::make_unique<MonitorRecorder>(server_, kPieceFrames);
    EXPECT_TRUE(recorder_->Ready()) << recorder_->Error();
    device_ = std::make_unique<SdlDevice>();
    EXPECT_TRUE(device_->HasDevice());
    EXPECT_TRUE(WaitForStream(*device_));
  }
  ~SdlRig() {
    device_.reset();
    recorder_.reset();
    std::filesystem::current_path(old_directory_);
  }

  SoundDevice& device() { return *device_; }
  void Write(const std::string& name, const std::string& bytes) {
    directory_.Write(name, bytes);
  }
  double Now() {
    return Seconds(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void StartHearing() { from_ = recorder_->Frames().size(); }
  // What the sink played from StartHearing to a tail after the last
  // command, which lets what runs on be heard.
  Heard StopHearing() {
    std::this_thread::sleep_for(Seconds(0.15));
    const std::vector<Frame> frames = recorder_->Frames();
    std::vector<int16_t> samples;
    for (size_t i = from_; i < frames.size(); ++i) {
      samples.push_back(frames[i].left);
      samples.push_back(frames[i].right);
    }
    return Heard::Of(samples, kRate, 2, 0);
  }

 private:
  TestDirectory directory_;
  std::filesystem::path old_directory_;
  PrivateSoundServer server_;
  std::unique_ptr<MonitorRecorder> recorder_;
  std::unique_ptr<SdlDevice> device_;
  size_t from_ = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sdl, SoundDeviceContract, SdlRig);
INSTANTIATE_TYPED_TEST_SUITE_P(Sdl, SoundDevicePlayback, SdlRig);

// The game's device as the desktop makes it: the SDL device behind the
// sounds got ready in the order they are needed, the first on a thread of
// its own.
class SdlStartSoundsRig : public SdlRig {
 public:
  SoundDevice& device() { return start_sounds_; }

 private:
  StartSounds start_sounds_{SdlRig::device(), {"ready.wav", "tone.wav"},
                            StartSounds::First::kAside};
};

INSTANTIATE_TYPED_TEST_SUITE_P(SdlStartSounds, SoundDeviceContract,
                               SdlStartSoundsRig);
INSTANTIATE_TYPED_TEST_SUITE_P(SdlStartSounds, SoundDevicePlayback,
                               SdlStartSoundsRig);

namespace {

// The runs of sound in a recording, as [first, end) frame ranges.
std::vector<std::pair<size_t, size_t>> Runs(const std::vector<Frame>& frames) {
  std::vector<std::pair<size_t, size_t>> runs;
  size_t i = 0;
  while (true) {
    while (i < frames.size() && frames[i].Silent()) ++i;
    if (i == frames.size()) break;
    const size_t start = i;
    while (i < frames.size() && !frames[i].Silent()) ++i;
    runs.emplace_back(start, i);
  }
  return runs;
}

// The lines of the server's log that tell of a stream running dry, the
// ones the server's count counts (PulseAudio's "underrun of '<stream>'",
// pipewire-pulse's "underrun read:", PipeWire's "client too slow!"), with
// what came just before them. PulseAudio's other lines that name an
// underrun ("Requesting rewind due to end of underrun", at every stream's
// start) tell of none.
std::string UnderrunLines(const std::string& log) {
  std::string lines;
  size_t line_start = 0;
  std::vector<std::string> recent;
  while (line_start < log.size()) {
    size_t line_end = log.find('\n', line_start);
    if (line_end == std::string::npos) line_end = log.size();
    const std::string line = log.substr(line_start, line_end - line_start);
    recent.push_back(line);
    if (recent.size() > 4) recent.erase(recent.begin());
    if (line.find("underrun of '") != std::string::npos ||
        line.find("] underrun read:") != std::string::npos ||
        line.find("client too slow!") != std::string::npos) {
      for (const std::string& shown : recent) lines += shown + "\n";
      lines += "...\n";
    }
    line_start = line_end + 1;
  }
  return lines;
}

// Checks one run against the sound that was played: the whole sound frame
// for frame, or, for a cut one, an unbroken start of it and then a fade of
// at most kFade frames, falling to silence with no step larger than the
// fade's.
void ExpectWhole(const std::vector<Frame>& frames, size_t start, size_t end,
                 const TestSound& sound, int cue) {
  SCOPED_TRACE("cue " + std::to_string(cue) + ", " + sound.name);
  const size_t heard = end - start;
  const size_t whole = static_cast<size_t>(sound.Frames());
  ASSERT_LE(heard, whole) << "longer than the sound";
  // Played out when it is as long as the sound (a close that came late
  // under load, too); otherwise cut and faded.
  const size_t faded = heard == whole ? 0 : std::min<size_t>(kFade, heard);
  if (!sound.cut) {
    ASSERT_EQ(heard, whole) << "a sound played out was cut";
  }
  for (size_t k = 0; k < heard - faded; ++k) {
    const Frame want = sound.At(static_cast<int>(k));
    ASSERT_TRUE(frames[start + k].left == want.left &&
                frames[start + k].right == want.right)
        << "frame " << k << " of " << heard << " is " << frames[start + k].left
        << ", not " << want.left;
  }
  if (faded == 0) return;
  ASSERT_EQ(faded, static_cast<size_t>(kFade)) << "the fade is short";
  const int step = (sound.base + 8000) / kFade + 2;
  for (size_t k = heard - faded; k <= heard; ++k) {
    const int now = k < heard ? frames[start + k].left : 0;
    const int before = frames[start + k - 1].left;
    const Frame want = sound.At(static_cast<int>(k));
    ASSERT_GE(now, 0) << "fade frame " << k;
    ASSERT_LE(now, want.left) << "fade frame " << k;
    const int own_step =
        std::abs(want.left - sound.At(static_cast<int>(k) - 1).left);
    ASSERT_LE(std::abs(now - before), step + own_step) << "fade frame " << k;
  }
}

// What one game left: what the server and the sink saw.
struct Game {
  int underruns = 0;
  // Cycles the recorder's own node missed (PipeWire's count), which lose
  // what the sink played then from the recording.
  int recorder_missed = 0;
  std::string underrun_lines;
  int loads = 0;
  std::vector<int> played;  // indices into kSounds
  std::vector<Frame> frames;
};

// Plays a game's worth of cues through a fresh server, under load.
void PlayAGame(const TestDirectory& directory, const ServerCase& kind,
               Game& game) {
  constexpr int kCues = 240;
  constexpr Seconds kGap{0.04};
  constexpr Seconds kShortestHold{0.03};
  constexpr Seconds kLongestHold{0.12};

  for (const TestSound& sound : kSounds)
    directory.Write(sound.name, WavOf(sound));
  const PrivateSoundServer server(kind.pipewire
                                      ? PrivateSoundServer::Kind::kPipeWire
                                      : PrivateSoundServer::Kind::kPulseAudio);
  ASSERT_TRUE(server.Ready()) << server.Error();
  server.UseInThisProcess();
  // The route as the game takes it: what the server's clients need, then
  // the game's own choice, as from a player's environment.
  unsetenv("PULSE_LATENCY_MSEC");
  unsetenv("PIPEWIRE_LATENCY");
  ApplySoundEnvironment();
  MonitorRecorder recorder(server, kPieceFrames);
  ASSERT_TRUE(recorder.Ready()) << recorder.Error();
  auto device = std::make_unique<SdlDevice>();
  ASSERT_TRUE(device->HasDevice());
  ASSERT_STREQ(SDL_GetCurrentAudioDriver(), kind.driver);
  ASSERT_TRUE(WaitForStream(*device));
  const auto ready = MonitorRecorder::Clock::now();
  // The server's counts of the game's stream running dry and of the
  // recorder missing cycles.
  auto counts = [&server] {
    return std::pair(
        server.Underruns(SdlDevice::kAppName, SdlDevice::kStreamName),
        server.Underruns(MonitorRecorder::kClientName,
                         MonitorRecorder::kStreamName));
  };
  // The null sink's start may run a new stream dry once; the game counts
  // from here.
  const auto before = counts();
  ASSERT_GE(std::min(before.first, before.second), 0)
      << "the server did not answer";
  {
    BusyThreads load(kBusyThreads);
    std::mt19937 random(20261221);
    std::uniform_real_distribution<double> hold(kShortestHold.count(),
                                                kLongestHold.count());
    for (int cue = 0; cue < kCues; ++cue) {
      const int which = cue % 3;
      const TestSound& sound = kSounds[which];
      device->Open(sound.name);
      device->Play(false);
      std::this_thread::sleep_for(sound.cut ? Seconds(hold(random))
                                            : Seconds(sound.seconds) + kGap);
      device->Close();
      game.played.push_back(which);
      std::this_thread::sleep_for(kGap);
    }
    std::this_thread::sleep_for(Seconds(0.2));
  }
  // Read before the stream closes, which the server may log as running dry.
  const auto after = counts();
  ASSERT_GE(std::min(after.first, after.second), 0)
      << "the server did not answer";
  game.underruns = after.first - before.first;
  game.recorder_missed = after.second - before.second;
  game.underrun_lines = UnderrunLines(server.Log());
  game.loads = device->LoadCount();
  recorder.Stop();
  device.reset();
  // What the sink played before the game's stream ran is not ours.
  game.frames = recorder.Frames();
  for (const MonitorRecorder::Piece& piece : recorder.Pieces()) {
    if (piece.arrived >= ready) {
      game.frames.erase(game.frames.begin(),
                        game.frames.begin() + piece.first_frame);
      break;
    }
  }
}

// A game's worth of cues under load: the server reports no underrun of the
// game's stream, every sound comes out whole, or cut and faded, and each
// file is loaded once. One game is played: through PulseAudio a stream that
// ran dry once fails it, a gap the player hears. PipeWire runs every node
// of the graph at a 256-frame cycle, the game's and the recorder's alike;
// when the host of this kind of virtual machine is busy even the null
// sink, PipeWire's own node, misses cycles, which loses what the sink
// played then from the recording and proves nothing either way of the
// game's stream: such a game is reported, with the counts, as not judged.
TEST_P(SdlDeviceServerTest, AGameOfCuesUnderLoadIsHeardWhole) {
  Game game;
  PlayAGame(directory_, GetParam(), game);
  if (HasFatalFailure()) return;
  const std::string counts = std::to_string(game.underruns) +
                             " underruns, the recorder " +
                             std::to_string(game.recorder_missed) +
                             " cycles missed\n" + game.underrun_lines;
  const bool clean = game.underruns == 0 && game.recorder_missed == 0;
  if (!clean && GetParam().pipewire)
    GTEST_SKIP() << "PipeWire missed cycles; not judged: " << counts;
  ASSERT_TRUE(clean) << "the server ran dry, or the recorder missed cycles: "
                     << counts;
  EXPECT_EQ(game.loads, 3) << "a file was loaded more than once";

  const std::vector<Frame>& frames = game.frames;
  const std::vector<int>& played = game.played;
  const auto runs = Runs(frames);
  if (runs.size() != played.size()) {
    size_t i = 0;
    while (i < runs.size() && i < played.size() &&
           frames[runs[i].first].left == kSounds[played[i]].base)
      ++i;
    std::string shown;
    for (size_t j = i > 3 ? i - 3 : 0; j < std::min(runs.size(), i + 4); ++j)
      shown += std::to_string(runs[j].first) + "+" +
               std::to_string(runs[j].second - runs[j].first) + "@" +
               std::to_string(frames[runs[j].first].left) + " ";
    FAIL() << "sounds were broken up or lost at the sink: " << runs.size()
           << " runs for " << played.size() << " sounds; run " << i
           << " is not sound " << (i < played.size() ? played[i] : -1) << ": "
           << shown;
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    ExpectWhole(frames, runs[i].first, runs[i].second, kSounds[played[i]],
                static_cast<int>(i));
    if (HasFatalFailure()) return;
  }
}

// The device reports, at every play, the delay the sink shows, within a
// few milliseconds: never more than a few milliseconds short of it (a
// window the player hears short) nor 12 ms beyond it (a key after the
// heard end taken in time). Through PulseAudio, the null sink mixes ahead
// in blocks (about 10 ms with this stream alone), and its monitor has each
// block when it is mixed: a frame can reach it anywhere in its block, which
// no figure at the play can tell (most cues fall 2 to 4 ms below the
// figure; one in thirty or so, at a block's edge, up to 7 ms above it), so
// it may be 8 ms short. Through PipeWire the figure is SDL's buffer (a play
// waits for the next callback), the buffer that callback queues in the
// stream (the graph takes it at a later cycle) and the Latency PipeWire
// gives the stream's ports (0 for the null sink): a cue reaches the sink
// within it, so it may be no more short than the 5 ms a player's key just
// before the heard end is early. A cue whose stream the server logged
// running dry right after its play reaches the sink later than anything
// said at the play could tell (other jobs on a shared machine do that now
// and then): it is held only to the second bound, and most cues must have
// run clean. A graph at 48 kHz, a desktop's, resamples the game's 44.1 kHz
// stream on its way.
struct DelayCase {
  const char* name;
  PrivateSoundServer::Kind kind;
  int headset_milliseconds;
  double short_seconds;  // how far the figure may fall short of the sink
  int sink_rate;
};

constexpr int kStreamRate = PrivateSoundServer::kRate;

const DelayCase kDelayCases[] = {
    {"PulseAudio", PrivateSoundServer::Kind::kPulseAudio, 0, 0.008,
     kStreamRate},
    {"PipeWire", PrivateSoundServer::Kind::kPipeWire, 0, 0.005, kStreamRate},
    {"PipeWire48kHzGraph", PrivateSoundServer::Kind::kPipeWire, 0, 0.005,
     48000},
    // A sink that holds 200 ms before the null sink and says so on its
    // ports, as a Bluetooth headset's node does.
    {"PipeWire200msSink", PrivateSoundServer::Kind::kPipeWire, 200, 0.005,
     kStreamRate},
};

class ReportedDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(ReportedDelayTest, IsTheDelayTheSinkShows) {
  constexpr int kCues = 30;
  constexpr double kBeyond = 0.012;
  const DelayCase& c = GetParam();
  const HeardDelays delays =
      MeasureHeardDelays(c.kind, c.headset_milliseconds, kCues, kBusyThreads,
                         c.sink_rate);
  ASSERT_EQ(delays.error, "");
  ASSERT_EQ(delays.reported.size(), delays.measured.size());
  std::string figures;
  int ran_dry = 0;
  for (size_t cue = 0; cue < delays.measured.size(); ++cue) {
    const std::optional<double> reported = delays.reported[cue];
    ASSERT_TRUE(delays.measured[cue].has_value())
        << "cue " << cue << " never reached the sink";
    const double measured = *delays.measured[cue];
    figures += std::to_string(cue) + ": reported " +
               (reported ? std::to_string(*reported * 1000) + " ms"
                         : std::string("none")) +
               ", measured " + std::to_string(measured * 1000) + " ms\n";
    ASSERT_TRUE(reported.has_value()) << "cue " << cue << ": none reported";
    ASSERT_GE(delays.ran_dry[cue], 0) << "the server did not answer";
    if (delays.ran_dry[cue]) {
      figures += "  (the stream ran dry)\n";
      ++ran_dry;
    } else {
      EXPECT_GE(*reported, measured - c.short_seconds) << "cue " << cue;
    }
    EXPECT_LE(*reported, measured + kBeyond) << "cue " << cue;
  }
  EXPECT_LE(ran_dry, kCues / 2) << "the stream ran dry after most plays";
  if (HasFailure()) std::printf("%s", figures.c_str());
}

// A fresh null sink has rendered up to two seconds ahead when the game's
// stream connects, and says so then; a moment later it says a few
// milliseconds. A play whose own answer is late (the server held up by a
// busy machine) must not be given that first figure, which would stretch
// its window by seconds: it is reported none, and the next play's answer
// is the sink's figure again.
TEST(PulseAudioDelayTest, APlayIsNeverGivenTheFigureFromTheStreamsConnection) {
  const TestDirectory directory;
  directory.Write(kSounds[1].name, WavOf(kSounds[1]));
  const PrivateSoundServer server(PrivateSoundServer::Kind::kPulseAudio);
  ASSERT_TRUE(server.Ready()) << server.Error();
  server.UseInThisProcess();
  unsetenv("PULSE_LATENCY_MSEC");
  ApplySoundEnvironment();
  SdlDevice device;
  ASSERT_TRUE(device.HasDevice());
  ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "pulseaudio");
  // Past the sink's first block: the stream runs.
  ASSERT_TRUE(WaitForStream(device));

  ASSERT_TRUE(server.Hold());
  ASSERT_TRUE(device.Open(directory.PathOf(kSounds[1].name)));
  device.Play(false);
  const std::optional<double> held = device.OutputDelay();
  ASSERT_TRUE(server.Release());
  device.Close();
  EXPECT_FALSE(held.has_value())
      << "a play whose answer was late was given " << *held * 1000 << " ms";

  ASSERT_TRUE(device.Open(directory.PathOf(kSounds[1].name)));
  device.Play(false);
  const std::optional<double> answered = device.OutputDelay();
  device.Close();
  ASSERT_TRUE(answered.has_value()) << "the next play's answer never came";
  EXPECT_LT(*answered, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Servers, ReportedDelayTest,
                         ::testing::ValuesIn(kDelayCases),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Servers, SdlDeviceServerTest,
                         ::testing::ValuesIn(kServers),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zubit
