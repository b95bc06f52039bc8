// The stored files as files in one directory on the real disk: the store
// of the GTK, Win32 and terminal hosts, in their working directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_store.h"

namespace zubit {

class DiskFiles : public FileStore {
 public:
  // `directory` and every name are UTF-8.
  explicit DiskFiles(std::string directory);

  // The names of the regular files in the directory; empty when it cannot
  // be read.
  std::vector<std::string> List() override;
  // At most the first `max_bytes` bytes of the file.
  bool Read(const std::string& name, size_t max_bytes,
            std::string* contents) override;
  // Writes a temporary file beside the target, flushes it to the disk and
  // renames it over the target, so a crash, a kill or a full disk at any
  // moment leaves the old file or the new one, never a part of either.
  // SIGTERM, SIGHUP and SIGINT, which end the program, wait for the end of
  // the write and end it right after: none leaves the temporary file. (On
  // Windows the rename is written through to the disk before it returns.)
  FileResult Replace(const std::string& name,
                     const std::string& contents) override;

  // Removes what a write of one of `names` left when the process was
  // killed outright or the machine lost power: their temporary files, in
  // any letter case, and nothing else. The file a write was to replace
  // stays as it was, and counts.
  void RemoveTemporaries(const std::vector<std::string>& names) override;

  // The temporary file Replace writes for `name`.
  static std::string TemporaryName(const std::string& name);

  // Called by Replace once the temporary file is on the disk, before the
  // rename: the slowest point of a write, where a test holds it.
  static void SetFlushedHookForTests(void (*hook)());

 private:
  std::filesystem::path PathOf(const std::string& name) const;

  std::string directory_;
};

}  // namespace zubit
