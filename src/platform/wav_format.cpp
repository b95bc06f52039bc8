#include "platform/wav_format.h"

#include <cstring>

namespace zubit {

namespace {

// The reasons, as the devices' messages give them.
constexpr const char* kTooLarge = "the file is too large for a sound";
constexpr const char* kNotWave = "not a WAV file";
constexpr const char* kCutShort = "the WAV file is cut short";
constexpr const char* kNoSound = "the WAV file holds no sound";
constexpr const char* kUnplayable = "the WAV file's sample format is not "
                                    "8- or 16-bit PCM, mono or stereo";

// Format tags of the fmt chunk: PCM, and the extensible header whose
// sub-format, a GUID, then says PCM: its first two bytes the tag, the rest
// the same for every tag.
constexpr uint16_t kPcm = 1;
constexpr uint16_t kExtensible = 0xfffe;
constexpr unsigned char kSubFormatRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10,
                                              0x00, 0x80, 0x00, 0x00, 0xaa,
                                              0x00, 0x38, 0x9b, 0x71};
constexpr uint32_t kPlainFormatBytes = 16;
constexpr uint32_t kExtensibleFormatBytes = 40;
constexpr size_t kSubFormatAt = 24;

constexpr size_t kRiffHeaderBytes = 12;  // "RIFF", its length, "WAVE"
constexpr size_t kChunkHeaderBytes = 8;  // its name, its length

uint16_t Little16(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Little32(const unsigned char* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads the format from a fmt chunk of `length` bytes; false when its
// samples are not of a kind every device plays.
bool ReadFormat(const unsigned char* chunk, uint32_t length,
                WavFormat* format) {
  if (length < kPlainFormatBytes) return false;
  uint16_t tag = Little16(chunk);
  if (tag == kExtensible) {
    if (length < kExtensibleFormatBytes) return false;
    tag = Little16(chunk + kSubFormatAt);
    if (std::memcmp(chunk + kSubFormatAt + 2, kSubFormatRest,
                    sizeof kSubFormatRest) != 0)
      return false;
  }
  const int channels = Little16(chunk + 2);
  const uint32_t rate = Little32(chunk + 4);
  const int block = Little16(chunk + 12);
  const int bits = Little16(chunk + 14);
  if (tag != kPcm || (channels != 1 && channels != 2) ||
      (bits != 8 && bits != 16) || rate < WavLimits::kLowestRate ||
      rate > WavLimits::kHighestRate || block != channels * bits / 8)
    return false;
  format->channels = channels;
  format->sample_rate = static_cast<int>(rate);
  format->bits = bits;
  return true;
}

}  // namespace

const char* WavProblem(uint64_t size, const ReadAt& read_at,
                       WavFormat* format) {
  if (size > WavLimits::kFileBytes) return kTooLarge;
  unsigned char riff[kRiffHeaderBytes];
  if (size < sizeof riff || !read_at(0, riff, sizeof riff) ||
      std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return kNotWave;
  // The RIFF chunk holds all the others: one that claims more than the
  // file has was cut short.
  if (kChunkHeaderBytes + uint64_t{Little32(riff + 4)} > size) return kCutShort;
  WavFormat found;
  bool has_format = false;
  uint64_t offset = sizeof riff;
  for (int chunk = 0; chunk < WavLimits::kChunksBeforeData; ++chunk) {
    unsigned char header[kChunkHeaderBytes];
    if (offset + sizeof header > size || !read_at(offset, header, sizeof header))
      return kNoSound;
    const uint32_t length = Little32(header + 4);
    const uint64_t body = offset + sizeof header;
    if (body + length > size) return kCutShort;
    if (std::memcmp(header, "fmt ", 4) == 0 && !has_format) {
      unsigned char chunk_bytes[kExtensibleFormatBytes] = {};
      const size_t wanted =
          length < sizeof chunk_bytes ? length : sizeof chunk_bytes;
      if (!read_at(body, chunk_bytes, wanted)) return kCutShort;
      if (!ReadFormat(chunk_bytes, length, &found)) return kUnplayable;
      has_format = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      // The samples come after the format, and hold one frame at least.
      const uint64_t frame = found.channels * found.bits / 8;
      if (!has_format || length < frame) return kNoSound;
      found.data_offset = body;
      found.data_bytes = length;
      if (format != nullptr) *format = found;
      return nullptr;
    }
    // Chunks start on even offsets.
    offset = body + length + (length & 1);
  }
  return kNoSound;
}

const char* WavProblem(std::string_view bytes, WavFormat* format) {
  return WavProblem(
      bytes.size(),
      [bytes](uint64_t offset, void* buffer, size_t length) {
        if (offset > bytes.size() || length > bytes.size() - offset)
          return false;
        std::memcpy(buffer, bytes.data() + offset, length);
        return true;
      },
      format);
}

}  // namespace zubit
