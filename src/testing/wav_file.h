// WAV files of PCM samples, made in memory for the tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zubit {

// A WAV file of PCM samples, `samples` interleaved by channel; 8-bit
// samples are unsigned, as the format stores them.
inline std::string WavFile(int rate, int channels, int bits,
                           const std::vector<int>& samples) {
  std::string data;
  for (int sample : samples) {
    for (int byte = 0; byte < bits / 8; ++byte)
      data += static_cast<char>((sample >> (8 * byte)) & 0xff);
  }
  std::string file;
  auto put = [&file](uint32_t value, int bytes) {
    for (int byte = 0; byte < bytes; ++byte)
      file += static_cast<char>((value >> (8 * byte)) & 0xff);
  };
  const int block = channels * bits / 8;
  file += "RIFF";
  put(static_cast<uint32_t>(36 + data.size()), 4);
  file += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(channels, 2);
  put(rate, 4);
  put(rate * block, 4);
  put(block, 2);
  put(bits, 2);
  file += "data";
  put(static_cast<uint32_t>(data.size()), 4);
  return file + data;
}

}  // namespace zubit
