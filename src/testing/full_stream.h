// A stream that every write fails on, as on a full disk: /dev/full. Windows
// has no such device; there it is nullptr.
#pragma once

#include <cstdio>

namespace zubit {

inline std::FILE* OpenFullStream() {
#ifdef _WIN32
  return nullptr;
#else
  return std::fopen("/dev/full", "w");
#endif
}

}  // namespace zubit
