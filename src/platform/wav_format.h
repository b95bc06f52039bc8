// What a playable sound file is, decided once for every sound device: a
// RIFF/WAVE file of PCM samples that the SDL, MCI and browser devices all
// play alike. A file one device plays, every device plays; one that any of
// them might refuse or play in part, none plays. Each device checks a file
// with WavProblem before it hands the file to its own loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zubit {

struct WavLimits {
  // A larger file is not read at all (a WAV file holds at most 4 GB; the
  // game's longest sound is 2 MB).
  static constexpr uint64_t kFileBytes = 256 << 20;
  // A file with more chunks before its samples is taken for damaged.
  static constexpr int kChunksBeforeData = 64;
  static constexpr int kLowestRate = 1000;
  static constexpr int kHighestRate = 192000;
};

// The samples of a playable file, as its fmt and data chunks say.
struct WavFormat {
  int channels = 0;         // 1 or 2
  int sample_rate = 0;      // frames a second
  int bits = 0;             // 8 (unsigned) or 16 (signed, little-endian)
  uint64_t data_offset = 0;  // of the first sample, from the file's start
  uint64_t data_bytes = 0;   // whole frames and any odd byte after them
};

// Reads exactly `length` bytes at `offset` of the file into `buffer`; false
// when it cannot.
using ReadAt =
    std::function<bool(uint64_t offset, void* buffer, size_t length)>;

// Why the file of `size` bytes that `read_at` reads is no playable WAV file
// (a short English phrase, such as "the WAV file is cut short"), or null
// when it is one, and then its format in `format` (which may be null).
const char* WavProblem(uint64_t size, const ReadAt& read_at,
                       WavFormat* format);
// The same for a file held in memory.
const char* WavProblem(std::string_view bytes, WavFormat* format);

}  // namespace zubit
