// The game's stored files, as a service of their own beside the host: one
// flat folder of small files, listed, read and replaced whole. Each place
// the game keeps its files has a store: the disk (disk_files.h), the page's
// localStorage in the browser (web/web_files.h), and memory for tests
// (memory_files.h), which behaves as localStorage does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zubit {

// What became of a file the store was asked to replace. Anything but
// Stored leaves the old file in place. (The page's store gives them by
// name: web/web_files.cpp.)
enum class FileResult : int {
  Stored = 0,
  DiskFull = 1,      // no space left on the disk, or over the size limit
  ReadOnly = 2,      // the file system is mounted read-only
  NoPermission = 3,  // the folder or the file may not be written
  Failed = 4,        // any other failure
};

class FileStore {
 public:
  virtual ~FileStore() = default;

  // The names of the files held, bare relative names; empty when they
  // cannot be listed.
  virtual std::vector<std::string> List() = 0;
  // Reads the file's first `max_bytes` bytes at most, so that no file,
  // however large, costs more. False when it is missing or cannot be read.
  virtual bool Read(const std::string& name, size_t max_bytes,
                    std::string* contents) = 0;
  // Replaces the file atomically: afterwards it holds either its old
  // contents or `contents`, never a part, and no temporary file is left.
  virtual FileResult Replace(const std::string& name,
                             const std::string& contents) = 0;
  // Removes what a write of one of `names` left when the program was
  // killed outright in the middle of it. A store whose writes are whole
  // at once leaves nothing, and does nothing here.
  virtual void RemoveTemporaries(const std::vector<std::string>& names);
};

}  // namespace zubit
