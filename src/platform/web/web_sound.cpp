#include "platform/web/web_sound.h"

#include <cstdint>
#include <fstream>

#include "platform/wav_format.h"
#include "platform/web/web_calls.h"

namespace zubit {

namespace {

// The whole file, unless it is larger than any playable one.
bool ReadSound(const std::string& name, std::string* bytes) {
  std::ifstream file(name, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > WavLimits::kFileBytes)
    return false;
  bytes->resize(static_cast<size_t>(size));
  file.seekg(0);
  return static_cast<bool>(file.read(bytes->data(), size));
}

// The samples of `bytes`, a file the WAV rule takes, in the plainest WAV
// file: the browser's decoder refuses some that the rule takes (odd-sized
// chunks before the samples, for one) and takes some that it refuses, so it
// is given exactly what the rule read.
std::string PlainWav(const std::string& bytes, const WavFormat& format) {
  const int block = format.channels * format.bits / 8;
  // Whole frames only.
  const uint32_t data_bytes =
      static_cast<uint32_t>(format.data_bytes / block * block);
  std::string file;
  auto put = [&file](uint32_t value, int count) {
    for (int byte = 0; byte < count; ++byte)
      file += static_cast<char>((value >> (8 * byte)) & 0xff);
  };
  file += "RIFF";
  put(36 + data_bytes + (data_bytes & 1), 4);
  file += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(static_cast<uint32_t>(format.channels), 2);
  put(static_cast<uint32_t>(format.sample_rate), 4);
  put(static_cast<uint32_t>(format.sample_rate * block), 4);
  put(static_cast<uint32_t>(block), 2);
  put(static_cast<uint32_t>(format.bits), 2);
  file += "data";
  put(data_bytes, 4);
  file.append(bytes, static_cast<size_t>(format.data_offset), data_bytes);
  if (data_bytes & 1) file += '\0';
  return file;
}

}  // namespace

int WebSoundDevice::Decoded(const std::string& name) {
  if (auto found = sounds_.find(name); found != sounds_.end())
    return found->second;
  std::string bytes;
  WavFormat format;
  int id = -1;
  if (ReadSound(name, &bytes) && WavProblem(bytes, &format) == nullptr) {
    const std::string plain = PlainWav(bytes, format);
    id = zubit_sound_decode(plain.data(), plain.size());
  }
  sounds_[name] = id;
  return id;
}

void WebSoundDevice::Prepare(const std::string& name) { Decoded(name); }

bool WebSoundDevice::Open(const std::string& name) {
  Close();
  open_ = Decoded(name);
  return open_ >= 0;
}

void WebSoundDevice::Play(bool to_end) {
  if (open_ >= 0) zubit_sound_play(open_, to_end ? 1 : 0);
}

void WebSoundDevice::Close() {
  if (open_ < 0) return;
  zubit_sound_close();
  open_ = -1;
}

std::optional<double> WebSoundDevice::OutputDelay() {
  const double delay = zubit_sound_output_delay();
  if (delay < 0) return std::nullopt;
  return delay;
}

}  // namespace zubit
