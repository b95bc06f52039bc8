// WAV files of PCM samples, made in memory for the tests and benchmarks.
#pragma once

#include <cmath>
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

// A WAV file of a 441 Hz sine of `amplitude` (in 16-bit steps) on every
// channel, `seconds` long.
inline std::string Sine(int rate, int channels, int bits, double seconds,
                        double amplitude) {
  std::vector<int> samples;
  const long frames = std::lround(rate * seconds);
  for (long i = 0; i < frames; ++i) {
    const double value =
        amplitude * std::sin(2 * 3.14159265358979 * 441.0 * i / rate);
    const int sample = bits == 8
                           ? 128 + static_cast<int>(std::lround(value / 256))
                           : static_cast<int>(std::lround(value));
    for (int channel = 0; channel < channels; ++channel)
      samples.push_back(sample);
  }
  return WavFile(rate, channels, bits, samples);
}

}  // namespace zubit
