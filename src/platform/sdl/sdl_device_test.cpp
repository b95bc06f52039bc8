// The device on SDL's real audio path: the "disk" driver writes every buffer
// the callback hands over to a file, which the tests read back as the sound
// a player would have heard.
#include "platform/sdl/sdl_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "sound/mm_control.h"
#include "testing/damaged_wav_files.h"
#include "platform/sim/memory_files.h"
#include "testing/real_clock_host.h"
#include "testing/test_directory.h"
#include "testing/wav_file.h"
#include "ui/form1.h"

namespace zubit {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kRate = SdlDevice::kSampleRate;
constexpr int kBuffer = SdlDevice::kBufferFrames;
constexpr int kFade = SdlDevice::kFadeFrames;
// Captured after the last sound, so that what follows it is seen.
constexpr Seconds kTail{0.1};

struct Frame {
  int left;
  int right;
  bool Silent() const { return left == 0 && right == 0; }
  bool operator==(const Frame&) const = default;
};

// The same value on every channel of every frame.
std::string ConstantTone(int rate, int channels, int bits, double seconds,
                         int value) {
  return WavFile(
      rate, channels, bits,
      std::vector<int>(std::lround(rate * seconds) * channels, value));
}

// Frame i of a ramp: left 1 + i mod 30000, right its negative. No two nearby
// frames are alike and none is silent, so any frame out of place shows.
Frame RampFrame(int i) { return {1 + i % 30000, -(1 + i % 30000)}; }

// A ramp in the stream's own format, which passes through unchanged.
std::string RampTone(double seconds) {
  std::vector<int> samples;
  for (int i = 0; i < std::lround(kRate * seconds); ++i) {
    samples.push_back(RampFrame(i).left);
    samples.push_back(RampFrame(i).right);
  }
  return WavFile(kRate, 2, 16, samples);
}

void SetEnvironment(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

// A test directory that is also the working directory, where the game finds
// its sounds by bare name, and the device, control, cue player and window of
// a run.
class SdlDeviceTest : public ::testing::Test {
 protected:
  SdlDeviceTest() : old_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory_.path());
    SetEnvironment("SDL_AUDIODRIVER", "disk");
    SetEnvironment("SDL_DISKAUDIOFILE", directory_.PathOf(kCaptureName));
  }
  ~SdlDeviceTest() override {
    Finish();
    std::filesystem::current_path(old_directory_);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  void Start() {
    started_ = Clock::now();
    device_ = std::make_unique<SdlDevice>();
    control_ = std::make_unique<MMControl>(*device_);
    cue_player_ = std::make_unique<CuePlayer>(*control_, services_, form_);
    cue_player_->SetUpDevice();
  }

  // Lets the tail be captured, closes the stream and reads what it was
  // handed, at the pace at which the driver took it.
  std::vector<Frame> Finish() {
    if (!device_) return {};
    std::this_thread::sleep_for(kTail);
    cue_player_.reset();
    control_.reset();
    device_.reset();
    const Seconds lifetime = Clock::now() - started_;
    const std::string bytes = directory_.Read(kCaptureName);
    // Samples in the stream's format: 16 bits in the machine's byte order.
    std::vector<Frame> frames;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      int16_t pair[2];
      std::memcpy(pair, bytes.data() + i, sizeof pair);
      frames.push_back({pair[0], pair[1]});
    }
    frames_per_second_ = frames.size() / lifetime.count();
    return frames;
  }

  // Frames that `seconds` of playing fill at the driver's pace. The disk
  // driver sleeps whole milliseconds between buffers, so its pace is not
  // quite the stream's rate.
  double FramesIn(double seconds) const { return seconds * frames_per_second_; }

  // How far the length of a sound cut by "close" may stray from the
  // `expected` frames between "play" and "close": two buffers either way,
  // and on a loaded machine a pause that ends late or a driver that keeps
  // its pace loosely (34 ms over once, for a 190 ms pause).
  double CutSlack(double expected) const {
    return expected * 0.15 + 2 * kBuffer + FramesIn(0.03);
  }

  static constexpr const char* kCaptureName = "capture.raw";
  TestDirectory directory_;
  std::filesystem::path old_directory_;
  RealClockHost host_;
  MemoryFiles files_;
  RuntimeServices services_{host_, files_};
  Form1 form_{services_};
  // Made in Start, once the test has chosen the driver.
  std::unique_ptr<SdlDevice> device_;
  std::unique_ptr<MMControl> control_;
  std::unique_ptr<CuePlayer> cue_player_;
  Clock::time_point started_;
  double frames_per_second_ = 0;
};

// The index of the first frame at or after `from` that is not silent, or
// the end.
size_t FirstSound(const std::vector<Frame>& frames, size_t from) {
  while (from < frames.size() && frames[from].Silent()) ++from;
  return from;
}

size_t RunEnd(const std::vector<Frame>& frames, size_t from) {
  while (from < frames.size() && !frames[from].Silent()) ++from;
  return from;
}

struct PlayCase {
  const char* name;
  int rate, channels, bits;
  double sound_seconds;
  double pause_seconds;
  int value;        // in the file
  int heard_value;  // in the stream
};

class PlayTest : public SdlDeviceTest,
                 public ::testing::WithParamInterface<PlayCase> {};

// The sound is heard from "play" for as long as its pause, or for its own
// length when that is shorter, as one unbroken run at its level; then
// silence.
TEST_P(PlayTest, IsHeardUntilClosedThenSilence) {
  const PlayCase& c = GetParam();
  directory_.Write("tone.wav", ConstantTone(c.rate, c.channels, c.bits,
                                            c.sound_seconds, c.value));
  Start();
  cue_player_->PlayAndPause("tone", c.pause_seconds);
  const std::vector<Frame> frames = Finish();

  const size_t start = FirstSound(frames, 0);
  const size_t end = RunEnd(frames, start);
  ASSERT_LT(start, frames.size()) << "nothing was heard";
  EXPECT_EQ(FirstSound(frames, end), frames.size()) << "sound after the run";
  EXPECT_GE(frames.size() - end, FramesIn(kTail.count()) / 2)
      << "too little silence captured after the sound";

  const double heard = static_cast<double>(end - start);
  const bool cut = c.sound_seconds > c.pause_seconds;
  if (!cut) {
    // Played out in full: its own length, whatever the driver's pace.
    EXPECT_NEAR(heard, kRate * c.sound_seconds, kRate * c.sound_seconds * 0.01);
  } else {
    const double expected = FramesIn(c.pause_seconds);
    EXPECT_NEAR(heard, expected, CutSlack(expected));
  }
  // Away from the converter's edges and the fade, every frame is at the
  // tone's level on both channels.
  const size_t edge = 64;
  const size_t level_end = cut ? end - kFade : end - edge;
  for (size_t i = start + edge; i < level_end; ++i) {
    ASSERT_NEAR(frames[i].left, c.heard_value, std::abs(c.heard_value) * 0.02)
        << "frame " << i - start << " of the run";
    ASSERT_EQ(frames[i].right, frames[i].left) << "frame " << i - start;
  }
  const int level = std::abs(c.heard_value);
  if (cut) {
    // Cut by "close": the last kFade frames fall along the fade to silence,
    // in steps no larger than the fade's and the converter's ripple; uncut,
    // the sound would drop from its level to nothing in one.
    const int ripple = level / 50;
    for (int j = 0; j <= kFade; ++j) {
      const size_t i = end - kFade + j;
      const int now = i < end ? std::abs(frames[i].left) : 0;
      ASSERT_LE(now, level * (kFade - j) / (kFade + 1) + ripple)
          << "fade frame " << j;
      ASSERT_LE(std::abs(now - std::abs(frames[i - 1].left)),
                level / kFade + ripple)
          << "fade frame " << j;
    }
  } else {
    // Ended by itself: at its level up to its end.
    EXPECT_NEAR(frames[end - edge].left, c.heard_value, level * 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlayTest,
    ::testing::Values(
        PlayCase{"StreamFormatCutByClose", kRate, 2, 16, 1.0, 0.2, 9000, 9000},
        // The game's own sounds: mono at the stream's rate.
        PlayCase{"MonoCutByClose", kRate, 1, 16, 1.0, 0.2, -9000, -9000},
        PlayCase{"Mono22kCutByClose", 22050, 1, 16, 1.0, 0.2, -9000, -9000},
        // Unsigned 8-bit: 192 is 64 above the midpoint, 64 * 256 in 16 bits.
        PlayCase{"EightBit11kCutByClose", 11025, 1, 8, 1.0, 0.2, 192, 16384},
        PlayCase{"ShorterThanItsPause", kRate, 2, 16, 0.1, 0.3, 9000, 9000},
        PlayCase{"Mono22kShorterThanItsPause", 22050, 1, 16, 0.1, 0.3, 9000,
                 9000}),
    [](const auto& info) { return std::string(info.param.name); });

// A mono sound at the stream's rate, as the game's own are, is heard
// sample for sample on both channels, from its first frame to its last:
// the extremes, both signs, no sample rounded.
TEST_F(SdlDeviceTest, AMonoSoundAtTheStreamsRateIsHeardSampleForSample) {
  const auto sample = [](int i) {
    if (i == 1) return -32768;
    return (i % 2 == 0 ? 1 : -1) * (1 + (i * 37) % 32767);
  };
  std::vector<int> samples;
  for (int i = 0; i < kRate / 4; ++i) samples.push_back(sample(i));
  directory_.Write("mono.wav", WavFile(kRate, 1, 16, samples));
  Start();
  cue_player_->PlayAndPause("mono", 0.5);
  const std::vector<Frame> frames = Finish();

  const size_t start = FirstSound(frames, 0);
  ASSERT_LE(start + samples.size(), frames.size()) << "not heard whole";
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(frames[start + i], (Frame{samples[i], samples[i]}))
        << "frame " << i;
  EXPECT_EQ(FirstSound(frames, start + samples.size()), frames.size())
      << "sound after its end";
}

// After a close, the next sound begins at its own first frame: nothing of
// the first sound is left in the stream but its fade, which may overlap the
// second's first kFade frames and no more.
TEST_F(SdlDeviceTest, SecondSoundStartsClean) {
  const int first_level = -12000;
  directory_.Write("first.wav", ConstantTone(kRate, 2, 16, 1.0, first_level));
  directory_.Write("second.wav", RampTone(1.0));
  Start();
  cue_player_->PlayAndPause("first", 0.1);
  cue_player_->PlayAndPause("second", 0.15);
  const std::vector<Frame> frames = Finish();

  const Frame first{first_level, first_level};
  size_t i = FirstSound(frames, 0);
  ASSERT_LT(i, frames.size()) << "nothing was heard";
  const size_t first_start = i;
  while (i < frames.size() && frames[i] == first) ++i;
  EXPECT_GT(i - first_start, FramesIn(0.1) / 2) << "the first sound is short";

  // The second sound from its kFade-th frame on is the ramp itself, so it
  // is found by that frame.
  size_t second_start = i;
  while (second_start + kFade < frames.size() &&
         frames[second_start + kFade] != RampFrame(kFade))
    ++second_start;
  ASSERT_LT(second_start + kFade, frames.size())
      << "the second sound was not heard";
  // Between the two, the first sound's fade alone, or silence.
  for (size_t k = i; k < second_start; ++k) {
    ASSERT_LE(std::abs(frames[k].left), std::abs(first_level)) << k - i;
    ASSERT_GE(frames[k].left * first_level, 0) << k - i;
  }
  // Then the second sound, cut by its "close" and faded over its last
  // kFade frames.
  const size_t heard_frames = RunEnd(frames, second_start) - second_start;
  ASSERT_GT(heard_frames, 2u * kFade);
  for (size_t k = 0; k < heard_frames; ++k) {
    const Frame heard = frames[second_start + k];
    const Frame ramp = RampFrame(static_cast<int>(k));
    if (k < static_cast<size_t>(kFade)) {
      // The ramp, and what is left of the first one's fade on top of it.
      ASSERT_LE(std::abs(heard.left - ramp.left), std::abs(first_level))
          << "frame " << k << " of the second sound";
      ASSERT_EQ(heard.left - ramp.left, heard.right - ramp.right)
          << "frame " << k << " of the second sound";
    } else if (k < heard_frames - kFade) {
      ASSERT_EQ(heard, ramp) << "frame " << k << " of the second sound";
    } else {
      ASSERT_LE(heard.left, ramp.left) << "frame " << k << " of the fade";
      ASSERT_EQ(heard.right, -heard.left) << "frame " << k << " of the fade";
    }
  }
  EXPECT_NEAR(static_cast<double>(heard_frames), FramesIn(0.15),
              CutSlack(FramesIn(0.15)));
  EXPECT_EQ(FirstSound(frames, second_start + heard_frames), frames.size())
      << "sound after the second one was closed";
}

// Wait makes only the command after it wait: a "play" with it returns once
// the whole sound is handed over, one without it at once, so a "close" right
// after it leaves next to nothing. SetUpDevice sets Wait, which the first
// "open" takes; the waiting "play" takes the one set before it.
TEST_F(SdlDeviceTest, WaitHoldsOnlyTheNextCommand) {
  const double seconds = 0.15;
  directory_.Write("ramp.wav", RampTone(seconds));
  Start();
  auto play_and_close = [this](bool wait) {
    control_->SetFileName("ramp.wav");
    control_->SetCommand("open");
    if (wait) control_->SetWait(true);
    control_->SetCommand("play");
    control_->SetCommand("close");
  };
  play_and_close(false);
  play_and_close(true);
  play_and_close(false);
  const std::vector<Frame> frames = Finish();

  std::vector<size_t> runs;
  for (size_t i = FirstSound(frames, 0); i < frames.size();
       i = FirstSound(frames, RunEnd(frames, i)))
    runs.push_back(RunEnd(frames, i) - i);
  // The plays without Wait may leave a buffer or two and their fade, or
  // nothing at all; the one with Wait is whole. What the play just before
  // it left can run straight into it, as its fade is mixed under the next
  // sound.
  const size_t sound = static_cast<size_t>(std::lround(kRate * seconds));
  const size_t left = 2u * kBuffer + kFade;
  size_t whole = 0;
  for (size_t run : runs) {
    if (run >= sound && run <= sound + left)
      ++whole;
    else
      EXPECT_LE(run, left) << "a play without Wait was heard";
  }
  EXPECT_EQ(whole, 1u);
}

// A file is read and converted once and then kept, under the name it was
// opened by, until the file on disk changes; one that cannot be played is
// tried afresh at every open and stays silent.
TEST_F(SdlDeviceTest, KeepsEachSoundUntilItsFileChanges) {
  directory_.Write("a.wav", ConstantTone(kRate, 2, 16, 0.05, 9000));
  directory_.Write("b.wav", ConstantTone(22050, 1, 16, 0.05, -9000));
  Start();
  auto open = [this](const std::string& name) {
    control_->SetFileName(name);
    control_->SetCommand("open");
    return device_->SoundLoaded();
  };
  auto play_whole = [this] {
    control_->SetWait(true);
    control_->SetCommand("play");
    control_->SetCommand("close");
  };
  struct Step {
    std::string name;
    bool plays;
    int loads;  // after it
  };
  const Step steps[] = {{"a.wav", true, 1},
                        {"b.wav", true, 2},
                        {"a.wav", true, 2},
                        {"b.wav", true, 2},
                        // Another name of the same file is another sound.
                        {directory_.PathOf("a.wav"), true, 3}};
  for (const Step& step : steps) {
    EXPECT_EQ(open(step.name), step.plays) << step.name;
    EXPECT_EQ(device_->LoadCount(), step.loads) << step.name;
  }
  play_whole();

  // Changed on disk: read again, and the new sound is the one heard.
  directory_.Write("a.wav", ConstantTone(kRate, 2, 16, 0.1, 5000));
  EXPECT_TRUE(open("a.wav"));
  EXPECT_EQ(device_->LoadCount(), 4);
  play_whole();
  EXPECT_EQ(device_->CachedSounds(), 3u);

  // Gone, then garbage: silence at every open, and nothing kept.
  std::filesystem::remove(directory_.PathOf("a.wav"));
  EXPECT_FALSE(open("a.wav"));
  EXPECT_EQ(device_->LoadCount(), 4);
  directory_.Write("a.wav", "not a sound");
  EXPECT_FALSE(open("a.wav"));
  EXPECT_FALSE(open("a.wav"));
  EXPECT_EQ(device_->LoadCount(), 6);
  EXPECT_EQ(device_->CachedSounds(), 2u);
  const std::vector<Frame> frames = Finish();

  std::vector<std::pair<int, size_t>> runs;  // level, frames
  for (size_t i = FirstSound(frames, 0); i < frames.size();
       i = FirstSound(frames, RunEnd(frames, i)))
    runs.emplace_back(frames[i].left, RunEnd(frames, i) - i);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], std::make_pair(9000, static_cast<size_t>(kRate / 20)));
  EXPECT_EQ(runs[1], std::make_pair(5000, static_cast<size_t>(kRate / 10)));
}

// A sound got ready at start is read once: its first "open" reads nothing,
// and the getting ready plays nothing. One that cannot be played is not
// kept and stays silent.
TEST_F(SdlDeviceTest, APreparedSoundOpensWithoutALoad) {
  directory_.Write("a.wav", ConstantTone(kRate, 2, 16, 0.05, 9000));
  directory_.Write("bad.wav", "not a sound");
  Start();
  device_->Prepare("a.wav");
  device_->Prepare("bad.wav");
  device_->Prepare("missing.wav");
  EXPECT_EQ(device_->LoadCount(), 2);
  EXPECT_EQ(device_->CachedSounds(), 1u);
  EXPECT_FALSE(device_->SoundLoaded());
  control_->SetFileName("a.wav");
  control_->SetCommand("open");
  EXPECT_TRUE(device_->SoundLoaded());
  EXPECT_EQ(device_->LoadCount(), 2);
  control_->SetWait(true);
  control_->SetCommand("play");
  control_->SetCommand("close");
  control_->SetFileName("bad.wav");
  control_->SetCommand("open");
  EXPECT_FALSE(device_->SoundLoaded());
  const std::vector<Frame> frames = Finish();

  // Heard once, whole: 0.05 s at the stream's rate.
  const size_t start = FirstSound(frames, 0);
  ASSERT_LT(start, frames.size());
  EXPECT_EQ(RunEnd(frames, start) - start, static_cast<size_t>(kRate / 20));
  EXPECT_EQ(FirstSound(frames, RunEnd(frames, start)), frames.size());
}

struct SilentCase {
  const char* name;
  std::optional<std::string> contents;  // none: no file at all
  const char* device_type = MMControl::kDeviceType;
};

using damaged_wav::Truncated;

// The file with its data chunk's length set to `length`.
std::string ClaimingData(std::string file, uint32_t length) {
  const size_t at = file.find("data") + 4;
  for (int byte = 0; byte < 4; ++byte)
    file[at + byte] = static_cast<char>((length >> (8 * byte)) & 0xff);
  return file;
}

const std::string kGoodTone = ConstantTone(kRate, 2, 16, 0.5, 9000);

class SilentTest : public SdlDeviceTest,
                   public ::testing::WithParamInterface<SilentCase> {};

// A sound that cannot be played leaves silence for the whole of its pause,
// and the next good sound plays as usual.
TEST_P(SilentTest, LeavesSilenceForTheFullPause) {
  const SilentCase& c = GetParam();
  if (c.contents) directory_.Write("bad.wav", *c.contents);
  directory_.Write("good.wav", kGoodTone);
  Start();
  control_->SetDeviceType(c.device_type);
  const double pause = 0.2;
  const double before = services_.ClockSeconds();
  cue_player_->PlayAndPause("bad", pause);
  EXPECT_GT(services_.ClockSeconds() - before, pause);
  EXPECT_FALSE(device_->SoundLoaded());

  control_->SetDeviceType(MMControl::kDeviceType);
  cue_player_->PlayAndPause("good", 0.1);
  const std::vector<Frame> frames = Finish();
  const size_t start = FirstSound(frames, 0);
  ASSERT_LT(start, frames.size()) << "the good sound after it was not heard";
  EXPECT_GE(start, FramesIn(pause) * 0.8) << "sound during the bad one's pause";
  ASSERT_LT(start + kBuffer, frames.size());
  EXPECT_EQ(frames[start + kBuffer], (Frame{9000, 9000}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SilentTest,
    ::testing::Values(
        SilentCase{"Missing", std::nullopt}, SilentCase{"ZeroBytes", ""},
        SilentCase{"HeaderOnly", WavFile(kRate, 2, 16, {})},
        SilentCase{"CutInTheHeader", Truncated(kGoodTone, 30)},
        SilentCase{"CutInTheSamples",
                   Truncated(kGoodTone, kGoodTone.size() / 2)},
        // A data chunk that claims 4 GB in a file of 76 bytes.
        SilentCase{
            "ChunkLongerThanTheFile",
            ClaimingData(WavFile(kRate, 2, 16, std::vector<int>(16, 9000)),
                         0xfffffff0u)},
        SilentCase{"TextNamedWav", "twist it\r\npull it\r\nzub it\r\n"},
        SilentCase{"NotTheWaveDevice", kGoodTone, "cdaudio"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoDeviceCase {
  const char* name;
  const char* driver;
  // A variable that takes the driver's sound away, or null; "@" in the
  // value stands for the test directory.
  const char* variable;
  const char* value;
};

class NoDeviceTest : public SdlDeviceTest,
                     public ::testing::WithParamInterface<NoDeviceCase> {};

// With no way to make sound the control says so once and the game's sounds
// and waits run on, in silence, for their full length.
TEST_P(NoDeviceTest, RunsOnInSilence) {
  const NoDeviceCase& c = GetParam();
  SetEnvironment("SDL_AUDIODRIVER", c.driver);
  if (c.variable) {
    std::string value = c.value;
    if (value.starts_with("@")) value = directory_.path() + value.substr(1);
    SetEnvironment(c.variable, value);
  }
  directory_.Write("good.wav", kGoodTone);
  directory_.Write("empty.conf", "");

  ::testing::internal::CaptureStderr();
  Start();
  const std::string said = ::testing::internal::GetCapturedStderr();
  if (c.variable) unsetenv(c.variable);
  EXPECT_FALSE(device_->HasDevice());
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;

  const double before = services_.ClockSeconds();
  cue_player_->PlayAndPause("good", 0.1);
  cue_player_->PlayAndWaitForKey("good", 0.1);
  EXPECT_GT(services_.ClockSeconds() - before, 0.2);
  EXPECT_FALSE(device_->SoundLoaded());
  EXPECT_FALSE(device_->OutputDelay().has_value());
}

class UntoldDelayTest : public SdlDeviceTest,
                        public ::testing::WithParamInterface<const char*> {};

// Drivers that play to no one who could say when a frame is heard (disk
// writes a file, dummy plays nowhere) report no delay, at no play and at
// none before it, rather than a figure of their own; a cue's window then
// counts from its play.
TEST_P(UntoldDelayTest, ReportsNone) {
  SetEnvironment("SDL_AUDIODRIVER", GetParam());
  directory_.Write("good.wav", kGoodTone);
  Start();
  ASSERT_TRUE(device_->HasDevice());
  EXPECT_FALSE(device_->OutputDelay().has_value());
  ASSERT_TRUE(device_->Open("good.wav"));
  device_->Play(false);
  EXPECT_FALSE(device_->OutputDelay().has_value());
  device_->Close();
}

INSTANTIATE_TEST_SUITE_P(Drivers, UntoldDelayTest,
                         ::testing::Values("disk", "dummy"));

INSTANTIATE_TEST_SUITE_P(
    Machines, NoDeviceTest,
    ::testing::Values(
        NoDeviceCase{"NoSuchDriver", "nosuchdriver", nullptr, nullptr},
        NoDeviceCase{"NoSoundServer", "pulseaudio", "PULSE_SERVER",
                     "unix:/nonexistent/pulse/native"},
        // An empty ALSA configuration has no "default" device, as on a
        // machine with no sound card.
        NoDeviceCase{"NoSoundCard", "alsa", "ALSA_CONFIG_PATH",
                     "@/empty.conf"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zubit
