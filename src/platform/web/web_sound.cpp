#include "platform/web/web_sound.h"

#include <fstream>
#include <iterator>

#include "platform/web/web_calls.h"

namespace zubit {

namespace {

// The most of a file read as a sound; a larger one is not played.
constexpr std::streamsize kMaxSoundBytes = 256 << 20;

bool ReadSound(const std::string& name, std::string* bytes) {
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file),
                std::istreambuf_iterator<char>());
  return !file.bad() &&
         bytes->size() <= static_cast<size_t>(kMaxSoundBytes);
}

// Whether the bytes hold a WAV file that every device plays.
// TODO(wav_format): the shared check of platform/wav_format.h goes here
// once it is on main; until then the browser's decoder alone decides.
bool Playable(const std::string& bytes) { return !bytes.empty(); }

}  // namespace

int WebSoundDevice::Decoded(const std::string& name) {
  if (auto found = sounds_.find(name); found != sounds_.end())
    return found->second;
  std::string bytes;
  int id = -1;
  if (ReadSound(name, &bytes) && Playable(bytes))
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
