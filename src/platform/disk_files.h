// Files in one directory on the real disk, shared by every host.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zubit {

class DiskFiles {
 public:
  // `directory` and every name are UTF-8.
  explicit DiskFiles(std::string directory);

  // The names of the regular files in the directory; empty when it cannot
  // be read.
  std::vector<std::string> List() const;
  // At most the first `max_bytes` bytes of the file.
  bool Read(const std::string& name, size_t max_bytes,
            std::string* contents) const;
  // Writes a temporary file beside the target, flushes it to the disk and
  // renames it over the target, so a crash, a kill or a full disk at any
  // moment leaves the old file or the new one, never a part of either.
  FileResult Replace(const std::string& name,
                     const std::string& contents) const;

  // The temporary file Replace writes for `name`.
  static std::string TemporaryName(const std::string& name);

 private:
  std::filesystem::path PathOf(const std::string& name) const;

  std::string directory_;
};

}  // namespace zubit
