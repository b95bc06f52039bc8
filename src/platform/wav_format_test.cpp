#include "platform/wav_format.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/damaged_wav_files.h"
#include "testing/wav_file.h"

namespace zubit {
namespace {

TEST(WavProblem, PlaysTheWholeFilesAndRefusesTheDamagedOnes) {
  for (const WavFileCase& c : WavFileCases()) {
    const char* problem = WavProblem(c.bytes, nullptr);
    if (c.playable)
      EXPECT_EQ(problem, nullptr) << c.name << ": " << problem;
    else
      EXPECT_NE(problem, nullptr) << c.name;
  }
}

TEST(WavProblem, GivesTheFormatAndWhereTheSamplesAre) {
  const std::string file = WavFile(11025, 2, 8, {1, 2, 3, 4, 5, 6});
  WavFormat format;
  ASSERT_EQ(WavProblem(file, &format), nullptr);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.sample_rate, 11025);
  EXPECT_EQ(format.bits, 8);
  EXPECT_EQ(format.data_offset, 44u);
  EXPECT_EQ(format.data_bytes, 6u);
}

// A file over the limit is refused from its size alone: none of it is read.
TEST(WavProblem, ReadsNothingOfAFileOverTheLimit) {
  int reads = 0;
  const char* problem = WavProblem(
      WavLimits::kFileBytes + 1,
      [&reads](uint64_t, void*, size_t) {
        ++reads;
        return true;
      },
      nullptr);
  EXPECT_NE(problem, nullptr);
  EXPECT_EQ(reads, 0);
  // At the limit, the file is looked at.
  WavProblem(WavLimits::kFileBytes, [&reads](uint64_t, void*, size_t) {
    ++reads;
    return false;
  }, nullptr);
  EXPECT_EQ(reads, 1);
}

// A file that cannot be read where its header says is no sound, whatever
// its header says.
TEST(WavProblem, AReadThatFailsIsNoSound) {
  const std::string file = damaged_wav::Tone();
  const char* problem = WavProblem(
      file.size(),
      [&file](uint64_t offset, void* buffer, size_t length) {
        if (offset >= 36) return false;
        file.copy(static_cast<char*>(buffer), length, offset);
        return true;
      },
      nullptr);
  EXPECT_NE(problem, nullptr);
}

}  // namespace
}  // namespace zubit
