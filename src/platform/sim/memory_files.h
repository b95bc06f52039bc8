// The stored files in memory, for tests: no folder on the disk, and the
// ways the page's localStorage fails, as the browser gives them. A Replace
// is whole at once, as a setItem is; names are exact, in every letter case
// apart; the store can be full (the browser's quota) or refused altogether
// (storage blocked for the page).
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_store.h"

namespace zubit {

class MemoryFiles : public FileStore {
 public:
  static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

  std::vector<std::string> List() override;
  bool Read(const std::string& name, size_t max_bytes,
            std::string* contents) override;
  // DiskFull when the store would pass its capacity, NoPermission when it
  // is refused; the old file stays either way.
  FileResult Replace(const std::string& name,
                     const std::string& contents) override;

  // The most bytes the names and contents of all the files may take
  // together, as a browser's quota counts every key and value of the page.
  void SetCapacity(size_t bytes) { capacity_ = bytes; }
  // As a browser that refuses the page its storage: nothing is listed or
  // read, and every Replace gives NoPermission.
  void SetRefused(bool refused) { refused_ = refused; }
  // The bytes the names and contents take now.
  size_t used() const;

  // What the test itself keeps in the store, past any limit, as another
  // program would; and what it finds there, refused or not.
  void Put(const std::string& name, const std::string& contents);
  std::optional<std::string> Get(const std::string& name) const;
  void Remove(const std::string& name);

 private:
  std::map<std::string, std::string> files_;
  size_t capacity_ = kNoLimit;
  bool refused_ = false;
};

}  // namespace zubit
