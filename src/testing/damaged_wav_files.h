// One table of sound files, damaged and whole, that every sound device is
// tested with: each must play the same ones and refuse the same ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/wav_file.h"

namespace zubit {

struct WavFileCase {
  const char* name;
  std::string bytes;
  bool playable;
};

namespace damaged_wav {

constexpr int kRate = 22050;

inline std::string Tone() { return Sine(kRate, 1, 16, 0.2, 9000); }

inline std::string Truncated(std::string file, size_t length) {
  file.resize(length);
  return file;
}

// The 32-bit little-endian field at `at` set to `value`.
inline std::string With32(std::string file, size_t at, uint32_t value) {
  for (int byte = 0; byte < 4; ++byte)
    file[at + byte] = static_cast<char>((value >> (8 * byte)) & 0xff);
  return file;
}

inline std::string With16(std::string file, size_t at, uint16_t value) {
  file[at] = static_cast<char>(value & 0xff);
  file[at + 1] = static_cast<char>(value >> 8);
  return file;
}

// Offsets in a file WavFile made: its fmt chunk's fields and its data
// chunk's length.
constexpr size_t kFormatTag = 20;
constexpr size_t kChannels = 22;
constexpr size_t kRateField = 24;
constexpr size_t kBits = 34;
constexpr size_t kDataLength = 40;

// The sub-format of extensible PCM, a GUID.
constexpr char kPcmSubFormat[] =
    "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";

// A chunk of `length` bytes of name `name`, padded to an even length.
inline std::string Chunk(const std::string& name, const std::string& body) {
  std::string chunk = name;
  chunk += std::string(4, '\0');
  chunk = With32(chunk, 4, static_cast<uint32_t>(body.size()));
  chunk += body;
  if (body.size() % 2 == 1) chunk += '\0';
  return chunk;
}

// A tone with `extra` chunks between its fmt and data chunks.
inline std::string WithChunksBeforeData(const std::string& extra) {
  std::string file = Tone();
  file.insert(36, extra);
  return With32(file, 4, static_cast<uint32_t>(file.size() - 8));
}

// The tone's data chunk moved before its fmt chunk.
inline std::string DataBeforeFormat() {
  const std::string file = Tone();
  std::string moved = file.substr(0, 12) + file.substr(36) + file.substr(12, 24);
  return moved;
}

}  // namespace damaged_wav

inline std::vector<WavFileCase> WavFileCases() {
  using namespace damaged_wav;
  const std::string tone = Tone();
  std::string odd_chunks;
  for (int i = 0; i < 3; ++i) odd_chunks += Chunk("LIST", "abc");
  std::string many_chunks;
  for (int i = 0; i < 70; ++i) many_chunks += Chunk("junk", "");
  std::string extensible = tone.substr(0, 12) +
                           Chunk("fmt ", tone.substr(20, 16) +
                                             std::string("\x16\x00\x10\x00", 4) +
                                             std::string(4, '\0') +
                                             std::string(kPcmSubFormat, 16)) +
                           tone.substr(36);
  extensible = With16(extensible, kFormatTag, 0xfffe);
  extensible = With32(extensible, 4, static_cast<uint32_t>(extensible.size() - 8));
  return {
      {"Mono16", tone, true},
      {"Stereo8", Sine(11025, 2, 8, 0.2, 9000), true},
      {"Stereo48k", Sine(48000, 2, 16, 0.2, 9000), true},
      {"ChunksBeforeTheSamples", WithChunksBeforeData(odd_chunks), true},
      {"ExtensiblePcm", extensible, true},
      {"ZeroBytes", "", false},
      {"TextNamedWav", "twist it\r\npull it\r\nzub it\r\n", false},
      {"NoRiff", "RIFX" + tone.substr(4), false},
      {"NoWave", With32(tone, 8, 0x45564157u ^ 0x20202020u), false},
      {"HeaderOnly", WavFile(kRate, 1, 16, {}), false},
      {"CutInTheHeader", Truncated(tone, 30), false},
      {"CutInTheSamples", Truncated(tone, tone.size() / 2), false},
      {"RiffLongerThanTheFile", With32(tone, 4, 0xfffffff0u), false},
      // A data chunk that claims 4 GB in a file of a few KB.
      {"DataLongerThanTheFile", With32(tone, kDataLength, 0xfffffff0u), false},
      {"NoFormatChunk", tone.substr(0, 12) + tone.substr(36), false},
      {"DataBeforeFormat", DataBeforeFormat(), false},
      {"NoDataChunk", tone.substr(0, 36), false},
      {"FloatSamples", With16(With16(tone, kFormatTag, 3), kBits, 32), false},
      {"AdpcmSamples", With16(tone, kFormatTag, 2), false},
      {"TwentyFourBits", With16(tone, kBits, 24), false},
      {"SixChannels", With16(tone, kChannels, 6), false},
      {"RateZero", With32(tone, kRateField, 0), false},
      {"SeventyChunksBeforeTheSamples", WithChunksBeforeData(many_chunks),
       false},
  };
}

}  // namespace zubit
