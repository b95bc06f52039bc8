// The device on the real MCI of wine, heard where a player would hear it:
// mci_device_test.py starts a private PulseAudio server with a null sink,
// runs this program under wine, whose sound goes to that sink, and records
// the sink's monitor whenever the program asks on its standard output.
#include "platform/win32/mci_device.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on
// The game's names, not the Windows macros.
#undef MessageBox
#undef PlaySound

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "sound/mm_control.h"
#include "testing/damaged_wav_files.h"
#include "platform/sim/memory_files.h"
#include "testing/real_clock_host.h"
#include "testing/sound_device_contract.h"
#include "testing/test_directory.h"
#include "testing/wav_file.h"
#include "ui/form1.h"

namespace zubit {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The capture is cut into blocks of a millisecond; a block is sound when a
// sample in it stands out from silence. The tones are far louder.
constexpr double kBlockSeconds = 0.001;
constexpr int kSoundThreshold = 1000;
// Captured after the last command, so that sound running on is seen.
constexpr Seconds kTail{0.2};
// How much longer than its hold a sound cut by "close" may be heard: the
// sink's latency and the scheduling of a loaded machine. Wine's close on its
// own lets 0.4 to 0.5 s more play out.
constexpr double kCutSlack = 0.25;
// How far the heard length of a whole sound may stray from the file's.
constexpr double kLengthSlack = 0.02;
// How far its level may stray, through resampling and mixing.
constexpr double kLevelSlack = 0.1;

void Pause(Seconds seconds) { std::this_thread::sleep_for(seconds); }

// What the sink played while the monitor was recorded.
struct Recording {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved

  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  size_t BlockFrames() const { return std::lround(rate * kBlockSeconds); }
  size_t Blocks() const { return rate ? Frames() / BlockFrames() : 0; }
  bool BlockIsSound(size_t block) const {
    const size_t from = block * BlockFrames() * channels;
    for (size_t i = from; i < from + BlockFrames() * channels; ++i)
      if (std::abs(samples[i]) > kSoundThreshold) return true;
    return false;
  }
  // Seconds of blocks with sound in them.
  double SoundSeconds() const {
    size_t count = 0;
    for (size_t block = 0; block < Blocks(); ++block)
      count += BlockIsSound(block);
    return count * kBlockSeconds;
  }
  // Seconds from the first block with sound to the end of the last.
  double SoundSpan() const {
    std::optional<size_t> first;
    size_t last = 0;
    for (size_t block = 0; block < Blocks(); ++block) {
      if (!BlockIsSound(block)) continue;
      if (!first) first = block;
      last = block;
    }
    return first ? (last - *first + 1) * kBlockSeconds : 0;
  }
  // The root mean square of one channel over the blocks with sound, less
  // `edge` seconds at either end of them.
  double Level(int channel, double edge) const {
    std::vector<size_t> blocks;
    for (size_t block = 0; block < Blocks(); ++block)
      if (BlockIsSound(block)) blocks.push_back(block);
    const size_t skip = std::lround(edge / kBlockSeconds);
    if (blocks.size() <= 2 * skip) return 0;
    double sum = 0;
    size_t count = 0;
    for (size_t b = skip; b < blocks.size() - skip; ++b) {
      const size_t from = blocks[b] * BlockFrames();
      for (size_t frame = from; frame < from + BlockFrames(); ++frame) {
        const double value = samples[frame * channels + channel];
        sum += value * value;
        ++count;
      }
    }
    return std::sqrt(sum / count);
  }
};

// The script's recording of the sink's monitor, asked for on standard
// output and answered on standard input.
class Monitor {
 public:
  static bool Available() { return std::getenv("ZUBIT_MONITOR") != nullptr; }

  void Start() {
    ASSERT_TRUE(Available()) << "run through mci_device_test.py";
    ASSERT_EQ(Ask("start"), "ok");
  }

  // Records kTail more, then gives what was recorded.
  Recording Stop() {
    Pause(kTail);
    std::istringstream answer(Ask("stop"));
    std::string ok, path;
    Recording heard;
    answer >> ok >> heard.rate >> heard.channels >> path;
    EXPECT_EQ(ok, "ok");
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file),
                            std::istreambuf_iterator<char>()};
    heard.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < heard.samples.size(); ++i)
      heard.samples[i] =
          static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                               static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    EXPECT_GT(heard.Blocks(), 0u) << "the monitor recorded nothing";
    return heard;
  }

 private:
  static std::string Ask(const char* what) {
    std::printf("@@monitor %s\n", what);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

// A fresh folder that is the working directory, where the game finds its
// sounds by bare name; the device, with the lines it writes to the debug
// channel kept, and the control over it, set up as the game sets it up; and
// the cue player and window of a run.
class MciDeviceTest : public ::testing::Test {
 protected:
  MciDeviceTest()
      : old_directory_(std::filesystem::current_path()),
        device_(std::make_unique<MciDevice>(
            [this](const std::wstring& line) { lines_.push_back(line); })) {
    std::filesystem::current_path(Folder());
    cue_player_.SetUpDevice();
  }
  // The folder itself goes last, with the member that made it.
  ~MciDeviceTest() override {
    device_.reset();
    std::filesystem::current_path(old_directory_);
  }

  std::filesystem::path Folder() const {
    const std::string& utf8 = directory_.path();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  }

  void Write(const std::filesystem::path& name, const std::string& contents) {
    std::ofstream(Folder() / name, std::ios::binary) << contents;
  }

  // The line the device writes for a sound it could not play.
  static std::wstring NotPlayed(const std::wstring& file,
                                const std::wstring& reason) {
    return L"zubit: \"" + file + L"\" not played: " + reason;
  }

  TestDirectory directory_;
  std::filesystem::path old_directory_;
  RealClockHost host_;
  MemoryFiles files_;
  RuntimeServices services_{host_, files_};
  Form1 form_{services_};
  std::vector<std::wstring> lines_;
  std::unique_ptr<MciDevice> device_;
  MMControl control_{*device_};
  CuePlayer cue_player_{control_, services_, form_};
  Monitor monitor_;
};

struct WholeCase {
  const char* name;
  const char* stem;  // UTF-8
  const wchar_t* file;
  int rate, channels, bits;
  double seconds;
  double amplitude;  // in 16-bit steps
};

void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.name; }

class WholeTest : public MciDeviceTest,
                  public ::testing::WithParamInterface<WholeCase> {};

// A sound given its time is heard whole, at its level, on both channels of
// the sink, and no line is written.
TEST_P(WholeTest, IsHeardWholeAtItsLevel) {
  const WholeCase& c = GetParam();
  std::filesystem::path file(c.file);
  Write(file, Sine(c.rate, c.channels, c.bits, c.seconds, c.amplitude));
  monitor_.Start();
  cue_player_.PlayAndPause(c.stem, c.seconds + 0.3);
  const Recording heard = monitor_.Stop();

  EXPECT_NEAR(heard.SoundSeconds(), c.seconds, kLengthSlack);
  EXPECT_NEAR(heard.SoundSpan(), c.seconds, kLengthSlack)
      << "the sound was broken up";
  const double level = c.amplitude / std::sqrt(2.0);
  for (int channel = 0; channel < heard.channels; ++channel)
    EXPECT_NEAR(heard.Level(channel, 0.01), level, level * kLevelSlack)
        << "channel " << channel;
  EXPECT_FALSE(device_->DeviceOpen());
  EXPECT_TRUE(lines_.empty()) << lines_.front();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WholeTest,
    ::testing::Values(
        // The game's own format.
        WholeCase{"Mono44k16Bit", "tone", L"tone.wav", 44100, 1, 16, 0.4,
                  12000},
        // A name that is not ASCII and has a blank: UTF-8 in the game,
        // UTF-16 at MCI.
        WholeCase{"Stereo22k8BitUnicodeName", "T\xc3\xb6n \xc3\xa4",
                  L"T\u00f6n \u00e4.wav", 22050, 2, 8, 0.25, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

struct SilentCase {
  const char* name;
  const char* stem;
  std::optional<std::string> contents;  // none: no file at all
  // The reason the line gives; none for MCI's own words.
  std::optional<std::wstring> reason;
};

using damaged_wav::Truncated;

constexpr double kGoodSeconds = 0.25;
const std::string kGoodTone = Sine(44100, 1, 16, kGoodSeconds, 12000);

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.name; }

class SilentTest : public MciDeviceTest,
                   public ::testing::WithParamInterface<SilentCase> {};

// A sound that cannot be played leaves silence for the whole of its pause,
// says why in one line on the debug channel, and shows no dialog (one would
// hold the test until its time-out); the next good sound plays as usual.
TEST_P(SilentTest, LeavesSilenceForTheFullPause) {
  const SilentCase& c = GetParam();
  const std::string bad = std::string(c.stem) + ".wav";
  if (c.contents) Write(bad, *c.contents);
  Write("good.wav", kGoodTone);
  const double pause = 0.3;
  monitor_.Start();
  const double before = services_.ClockSeconds();
  cue_player_.PlayAndPause(c.stem, pause);
  const double after = services_.ClockSeconds();
  Recording heard = monitor_.Stop();

  EXPECT_GE(after - before, pause);
  EXPECT_EQ(heard.SoundSeconds(), 0) << "the bad file was heard";
  EXPECT_FALSE(device_->DeviceOpen());
  ASSERT_EQ(lines_.size(), 1u);
  std::wstring name;
  for (const unsigned char byte : bad)
    name += byte < 0x80 ? static_cast<wchar_t>(byte) : L'\ufffd';
  if (c.reason) {
    EXPECT_EQ(lines_[0], NotPlayed(name, *c.reason));
  } else {
    EXPECT_TRUE(lines_[0].starts_with(NotPlayed(name, L"")) &&
                lines_[0].size() > NotPlayed(name, L"").size())
        << lines_[0];
  }

  monitor_.Start();
  cue_player_.PlayAndPause("good", kGoodSeconds + 0.1);
  heard = monitor_.Stop();
  EXPECT_NEAR(heard.SoundSeconds(), kGoodSeconds, kLengthSlack)
      << "the good sound after it";
  EXPECT_EQ(lines_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SilentTest,
    ::testing::Values(
        SilentCase{"Missing", "missing", std::nullopt, std::nullopt},
        SilentCase{"ZeroBytes", "empty", "", L"not a WAV file"},
        SilentCase{"CutInTheHeader", "header", Truncated(kGoodTone, 30),
                   L"the WAV file is cut short"},
        SilentCase{"CutInTheSamples", "samples",
                   Truncated(kGoodTone, kGoodTone.size() / 2),
                   L"the WAV file is cut short"},
        SilentCase{"NotPcm", "float",
                   damaged_wav::With16(kGoodTone, damaged_wav::kFormatTag, 3),
                   L"the WAV file's sample format is not 8- or 16-bit PCM, "
                   L"mono or stereo"},
        SilentCase{"TextNamedWav", "text", "twist it\r\npull it\r\nzub it\r\n",
                   L"not a WAV file"},
        SilentCase{"NoSoundData", "nodata",
                   damaged_wav::With32(Truncated(kGoodTone, 36), 4, 28),
                   L"the WAV file holds no sound"},
        SilentCase{"NameNotUtf8", "bad\xff", kGoodTone,
                   L"the name is not UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each file that every device refuses (the shared table), this one refuses
// saying why, in one line each; what it plays and refuses, and what is
// heard, is the contract's (below).
TEST_F(MciDeviceTest, SaysWhyItRefusesEachFileItCannotPlay) {
  const std::vector<WavFileCase> cases = WavFileCases();
  for (const WavFileCase& c : cases)
    Write(std::string(c.name) + ".wav", c.bytes);
  for (const WavFileCase& c : cases) {
    const size_t lines = lines_.size();
    device_->Open(std::string(c.name) + ".wav");
    EXPECT_EQ(lines_.size(), lines + (c.playable ? 0 : 1)) << c.name;
    device_->Close();
  }
}

// Run with no sound server to reach: wine then has no sound device. Every
// sound says so in its line, and the waits run their full length.
using NoSoundDevice = MciDeviceTest;

TEST_F(NoSoundDevice, SoundsLeaveSilenceAndTheWaitsRunOn) {
  ASSERT_EQ(waveOutGetNumDevs(), 0u)
      << "run through mci_device_test.py --no-device";
  Write("tone.wav", kGoodTone);
  const double before = services_.ClockSeconds();
  cue_player_.PlayAndPause("tone", 0.2);
  cue_player_.PlayAndWaitForKey("tone", 0.2);
  EXPECT_GE(services_.ClockSeconds() - before, 0.4);
  EXPECT_FALSE(device_->DeviceOpen());
  EXPECT_EQ(lines_, std::vector<std::wstring>(
                        2, NotPlayed(L"tone.wav", L"no sound device")));
}

}  // namespace

// The device's contract (testing/sound_device_contract.h), heard at the
// sink of the private PulseAudio server that mci_device_test.py runs.
class MciRig {
 public:
  static constexpr bool kPlays = true;
  // Wine's buffers and the scheduling of a loaded machine; the monitor's
  // blocks; "close" takes up to some 30 ms under wine.
  static constexpr double kCutSlack = 0.25;
  static constexpr double kLengthSlack = 0.02;
  static constexpr double kCommandSlack = 0.15;

  MciRig() : old_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(Folder());
  }
  ~MciRig() {
    device_.reset();
    std::filesystem::current_path(old_directory_);
  }

  SoundDevice& device() { return *device_; }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Folder() / name, std::ios::binary) << bytes;
  }
  double Now() { return host_.ClockSeconds(); }
  void StartHearing() { monitor_.Start(); }
  Heard StopHearing() {
    const Recording recording = monitor_.Stop();
    return Heard::Of(recording.samples, recording.rate, recording.channels,
                     kSoundThreshold);
  }

 private:
  std::filesystem::path Folder() const {
    const std::string& utf8 = directory_.path();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  }

  TestDirectory directory_;
  std::filesystem::path old_directory_;
  RealClockHost host_;
  std::unique_ptr<MciDevice> device_ =
      std::make_unique<MciDevice>([](const std::wstring&) {});
  Monitor monitor_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Mci, SoundDeviceContract, MciRig);
INSTANTIATE_TYPED_TEST_SUITE_P(Mci, SoundDevicePlayback, MciRig);

}  // namespace zubit
