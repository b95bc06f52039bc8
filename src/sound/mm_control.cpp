#include "sound/mm_control.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zubit {

namespace {

bool SameWord(const std::string& a, const char* b) {
  const std::string word(b);
  return std::equal(a.begin(), a.end(), word.begin(), word.end(),
                    [](unsigned char x, unsigned char y) {
                      return std::tolower(x) == std::tolower(y);
                    });
}

}  // namespace

void MMControl::SetCommand(const std::string& value) {
  // Wait holds for this one command only, whatever it is.
  const bool wait = std::exchange(wait_, false);
  if (SameWord(value, "open")) {
    // A device of another type is not opened; the close that follows
    // releases whatever the last open left.
    if (DeviceTypeIsWave())
      device_.Open(file_name_);
    else
      device_.Close();
  } else if (SameWord(value, "play")) {
    device_.Play(wait);
  } else if (SameWord(value, "close")) {
    device_.Close();
  }
}

bool MMControl::DeviceTypeIsWave() const {
  // An empty type lets the file's extension choose, and a WAV file means
  // the wave device.
  return device_type_.empty() || SameWord(device_type_, kDeviceType);
}

}  // namespace zubit
