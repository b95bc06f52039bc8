// Checks the shipped WAV files the way the game loads them, with SDL's WAV
// loader: format, length limits, loudness, clean starts and ends, and that
// the three tone cues keep their distinct pitch contours.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sound/game_sounds.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFullScale = 32767.0;

// A file and the limits its slots in the game set on its length.
struct SoundCase {
  std::string name;
  // The shortest of its slots.
  double max_seconds;
  // A cue fills at least its share of its slot; 0 for the other sounds.
  double min_seconds;
  // A cue starts the player's response window, so it must sound at once.
  bool cue;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name << ".wav"; }

// One case for each file the game plays, from the game's own slots.
std::vector<SoundCase> SoundCases() {
  std::vector<SoundCase> cases;
  for (const zubit::SoundSlot& slot : zubit::kSoundSlots) {
    auto same =
        std::find_if(cases.begin(), cases.end(),
                     [&](const SoundCase& c) { return c.name == slot.stem; });
    if (same == cases.end())
      same = cases.insert(cases.end(), {slot.stem, slot.seconds, 0.0, false});
    same->max_seconds = std::min(same->max_seconds, slot.seconds);
    same->cue = same->cue || slot.cue;
  }
  for (SoundCase& c : cases)
    if (c.cue) c.min_seconds = zubit::kCueLeastShare * c.max_seconds;
  return cases;
}

std::string PathOf(const std::string& name) {
  return std::string(ZUBIT_SOUNDS_DIR) + "/" + name + ".wav";
}

struct Wav {
  SDL_AudioSpec spec{};
  std::vector<int16_t> samples;  // interleaved if the file is not mono
  bool loaded = false;
};

Wav Load(const std::string& path) {
  Wav wav;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(path.c_str(), &wav.spec, &buffer, &length) == nullptr) {
    ADD_FAILURE() << "SDL_LoadWAV(" << path << "): " << SDL_GetError();
    return wav;
  }
  wav.loaded = true;
  if (SDL_AUDIO_BITSIZE(wav.spec.format) == 16) {
    wav.samples.resize(length / 2);
    std::memcpy(wav.samples.data(), buffer, wav.samples.size() * 2);
  }
  SDL_FreeWAV(buffer);
  return wav;
}

double Seconds(const Wav& wav) {
  return static_cast<double>(wav.samples.size()) / wav.spec.freq;
}

int Peak(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
  int peak = 0;
  for (std::size_t i = from; i < std::min(to, s.size()); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  }
  return peak;
}

std::vector<SoundCase> Cues() {
  std::vector<SoundCase> cues;
  for (const SoundCase& c : SoundCases()) {
    if (c.cue) cues.push_back(c);
  }
  return cues;
}

std::string CaseName(const ::testing::TestParamInfo<SoundCase>& info) {
  return std::string("wav_") + info.param.name;
}

class SoundFileTest : public ::testing::TestWithParam<SoundCase> {
 protected:
  void SetUp() override {
    wav_ = Load(PathOf(GetParam().name));
    ASSERT_TRUE(wav_.loaded);
  }
  Wav wav_;
};

TEST_P(SoundFileTest, IsMono16BitPcmAtTheCommonRate) {
  EXPECT_EQ(wav_.spec.format, AUDIO_S16LSB);
  EXPECT_EQ(wav_.spec.channels, 1);
  EXPECT_EQ(wav_.spec.freq, kRate);
}

TEST_P(SoundFileTest, LengthFitsItsSlot) {
  ASSERT_EQ(wav_.spec.channels, 1);
  const double seconds = Seconds(wav_);
  EXPECT_LE(seconds, GetParam().max_seconds);
  EXPECT_GE(seconds, GetParam().min_seconds);
  EXPECT_GT(seconds, 0.05) << "nothing but a click";
}

TEST_P(SoundFileTest, IsPeakNormalisedWithoutClippingOrOffset) {
  ASSERT_FALSE(wav_.samples.empty());
  const int peak = Peak(wav_.samples, 0, wav_.samples.size());
  EXPECT_GE(peak, 0.8 * kFullScale);
  EXPECT_LE(peak, 0.95 * kFullScale) << "clipped or not normalised";
  double sum = 0.0;
  for (int16_t s : wav_.samples) sum += s;
  EXPECT_LT(std::abs(sum / wav_.samples.size()), 0.02 * kFullScale)
      << "DC offset";
}

TEST_P(SoundFileTest, FadesInAndOutWithoutAClick) {
  ASSERT_FALSE(wav_.samples.empty());
  const int edge = static_cast<int>(0.01 * kFullScale);
  EXPECT_LE(std::abs(static_cast<int>(wav_.samples.front())), edge);
  EXPECT_LE(std::abs(static_cast<int>(wav_.samples.back())), edge);
}

INSTANTIATE_TEST_SUITE_P(AllSounds, SoundFileTest,
                         ::testing::ValuesIn(SoundCases()), CaseName);

using CueTest = SoundFileTest;

TEST_P(CueTest, SoundsWithinItsFirstTenMilliseconds) {
  // About -30 dBFS: a clearly audible start, not leftover synthesizer hiss.
  const std::size_t ten_ms = static_cast<std::size_t>(wav_.spec.freq / 100);
  EXPECT_GE(Peak(wav_.samples, 0, ten_ms), 1000);
}

INSTANTIATE_TEST_SUITE_P(Cues, CueTest, ::testing::ValuesIn(Cues()), CaseName);

TEST(SoundDirectory, HoldsExactlyTheFifteenSounds) {
  const std::vector<std::string> files = zubit::GameSoundFiles();
  const std::set<std::string> expected(files.begin(), files.end());
  EXPECT_EQ(expected.size(), 15u);
  std::set<std::string> found;
  for (const auto& entry :
       std::filesystem::directory_iterator(ZUBIT_SOUNDS_DIR)) {
    if (entry.path().extension() == ".wav")
      found.insert(entry.path().filename().string());
  }
  EXPECT_EQ(found, expected);
}

// make-sounds reads the game's slots as text: it must find every slot, and
// hold each file to the same limits as this test does.
TEST(MakeSounds, ReadsTheSameLimitsFromTheGamesSlots) {
  const std::string command =
      std::string("bash '") + ZUBIT_SOUNDS_DIR + "/make-sounds' --limits";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  ASSERT_EQ(pclose(pipe), 0) << command;
  std::istringstream lines(text);
  std::vector<SoundCase> read;
  SoundCase c{};
  while (lines >> c.name >> c.max_seconds >> c.min_seconds) read.push_back(c);
  const std::vector<SoundCase> expected = SoundCases();
  ASSERT_EQ(read.size(), expected.size()) << text;
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, expected[i].name);
    EXPECT_NEAR(read[i].max_seconds, expected[i].max_seconds, 1e-9)
        << expected[i].name;
    EXPECT_NEAR(read[i].min_seconds, expected[i].min_seconds, 1e-6)
        << expected[i].name;
  }
}

// Fundamental frequency of 40 ms of `s` centred on `centre`, by
// normalised autocorrelation over 60..2000 Hz. Takes the shortest lag that
// comes within 90 % of the best one, so a period's multiples never win.
double PitchAt(const std::vector<int16_t>& s, int rate, std::size_t centre) {
  const int window = rate / 25;
  const std::size_t start = centre - window / 2;
  const int min_lag = rate / 2000;
  const int max_lag = rate / 60;
  std::vector<double> score(max_lag + 1, 0.0);
  double best = 0.0;
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    double num = 0.0, a = 0.0, b = 0.0;
    for (int i = 0; i < window; ++i) {
      const double x = s[start + i];
      const double y = s[start + i + lag];
      num += x * y;
      a += x * x;
      b += y * y;
    }
    score[lag] = (a > 0 && b > 0) ? num / std::sqrt(a * b) : 0.0;
    best = std::max(best, score[lag]);
  }
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    // Only a local maximum counts, so the slope down from lag 0 does not.
    if (score[lag] >= 0.9 * best && score[lag] >= score[lag - 1] &&
        score[lag] >= score[lag + 1]) {
      return static_cast<double>(rate) / lag;
    }
  }
  return 0.0;
}

struct Contour {
  double early;  // Hz at a quarter of the sound
  double late;   // Hz at three quarters
};

Contour ContourOf(const std::string& name) {
  const Wav wav = Load(PathOf(name));
  const std::size_t n = wav.samples.size();
  if (!wav.loaded || wav.spec.channels != 1 ||
      n < static_cast<std::size_t>(wav.spec.freq / 5)) {
    ADD_FAILURE() << name << ": not a mono sound of at least 0.2 s";
    return {0.0, 0.0};
  }
  return {PitchAt(wav.samples, wav.spec.freq, n / 4),
          PitchAt(wav.samples, wav.spec.freq, 3 * n / 4)};
}

// The tone cues stand in for the words, so a player must tell them apart
// at once: twist rises, zub stays low and level, pull falls.
TEST(ToneCues, HaveDistinctPitchContours) {
  const Contour twist = ContourOf("twistitt");
  const Contour zub = ContourOf("zubitt");
  const Contour pull = ContourOf("pullitt");
  for (const Contour& c : {twist, zub, pull}) {
    ASSERT_GT(c.early, 0.0);
    ASSERT_GT(c.late, 0.0);
  }
  EXPECT_GT(twist.late / twist.early, 1.25)
      << twist.early << " -> " << twist.late;
  EXPECT_LT(pull.late / pull.early, 0.8) << pull.early << " -> " << pull.late;
  EXPECT_NEAR(zub.late / zub.early, 1.0, 0.1)
      << zub.early << " -> " << zub.late;
  const double zub_high = std::max(zub.early, zub.late);
  EXPECT_LT(zub_high * 1.5,
            std::min({twist.early, twist.late, pull.early, pull.late}))
      << "the zub tone must sit well below the other two";
}

}  // namespace
