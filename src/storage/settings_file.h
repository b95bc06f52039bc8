// The one stored setting: whether the speech synthesizer speaks through the
// sound card. One number line in "zubit.cfg".
#pragma once

#include <cstdint>

#include "runtime/runtime_services.h"

namespace zubit {

class SettingsFile {
 public:
  static constexpr const char* kName = "zubit.cfg";

  explicit SettingsFile(RuntimeServices& services);

  bool Exists();
  // The number on the first line; 0 when the file cannot be read or holds
  // no number, which makes the setup ask the question again.
  std::int64_t Read();
  // Replaces the file; anything but Stored says why it failed, and the old
  // file stayed.
  FileResult Write(std::int64_t value);

 private:
  RuntimeServices& services_;
};

}  // namespace zubit
