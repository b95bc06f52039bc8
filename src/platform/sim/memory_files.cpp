/*
 * Keeps the files in a map and puts two gates before the FileStore calls: the refused flag, and
 * for Replace a capacity as well. Put, Get and Remove go straight to the map, so a test can set up
 * and inspect the store whatever the gates say.
 */
#include "platform/sim/memory_files.h"

#include <algorithm>

namespace zubit {

std::vector<std::string> MemoryFiles::List() {
  std::vector<std::string> names;
  if (refused_) return names;
  for (const auto& [name, contents] : files_) names.push_back(name);
  return names;
}

// A file longer than `max_bytes` is cut to that length and still counts as read; on failure
// `contents` is left alone.
bool MemoryFiles::Read(const std::string& name, size_t max_bytes,
                       std::string* contents) {
  if (refused_) return false;
  const auto file = files_.find(name);
  if (file == files_.end()) return false;
  *contents = file->second.substr(0, std::min(max_bytes, file->second.size()));
  return true;
}

FileResult MemoryFiles::Replace(const std::string& name,
                                const std::string& contents) {
  if (refused_) return FileResult::NoPermission;
  size_t others = used();
  const auto old = files_.find(name);
  if (old != files_.end()) others -= name.size() + old->second.size();
  const size_t wanted = name.size() + contents.size();
  // Written as a subtraction so that no sum can wrap around near kNoLimit. At capacity 5, a file
  // "a" of 4 bytes leaves others at 0, so 4 new bytes fit and 5 do not.
  if (wanted > capacity_ || others > capacity_ - wanted)
    return FileResult::DiskFull;
  files_[name] = contents;
  return FileResult::Stored;
}

size_t MemoryFiles::used() const {
  size_t bytes = 0;
  for (const auto& [name, contents] : files_)
    bytes += name.size() + contents.size();
  return bytes;
}

void MemoryFiles::Put(const std::string& name, const std::string& contents) {
  files_[name] = contents;
}

std::optional<std::string> MemoryFiles::Get(const std::string& name) const {
  const auto file = files_.find(name);
  if (file == files_.end()) return std::nullopt;
  return file->second;
}

void MemoryFiles::Remove(const std::string& name) { files_.erase(name); }

}  // namespace zubit
