// The fuzz targets' working folder: a fresh directory on a memory file
// system where there is one, so that writing a file each run costs little.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace zubit {

inline std::string MakeFuzzFolder() {
  const char* base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/zubit-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  return pattern;
}

// Stops the run as a finding when a property of the readers fails.
#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (0)

}  // namespace zubit
