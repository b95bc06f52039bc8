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

}  // namespace

int WebSoundDevice::Decoded(const std::string& name) {
  if (auto found = sounds_.find(name); found != sounds_.end())
    return found->second;
  std::string bytes;
  int id = -1;
  // The browser decodes more than the other devices play: what it is given
  // is what they all play.
  if (ReadSound(name, &bytes) && WavProblem(bytes, nullptr) == nullptr)
    id = zubit_sound_decode(bytes.data(), bytes.size());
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

}  // namespace zubit
