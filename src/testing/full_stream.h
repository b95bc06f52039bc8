// A stream that every write fails on, as on a full disk: /dev/full. Windows
// has no such device, and the browser build's in-memory one takes every
// write; there it is nullptr.
#pragma once

#include <cstdio>

namespace zubit {

inline std::FILE* OpenFullStream() {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  return nullptr;
#else
  return std::fopen("/dev/full", "w");
#endif
}

}  // namespace zubit
