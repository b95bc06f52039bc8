/*
 * Answers the host's file requests by passing each one unchanged to a DiskFiles on ".", so names
 * resolve against the directory that is current at the call.
 */
#include "platform/disk_host.h"

namespace zubit {

std::vector<std::string> DiskHost::ListDirectory() { return files_.List(); }

bool DiskHost::ReadFile(const std::string& name, size_t max_bytes,
                        std::string* contents) {
  return files_.Read(name, max_bytes, contents);
}

FileResult DiskHost::ReplaceFile(const std::string& name,
                                 const std::string& contents) {
  return files_.Replace(name, contents);
}

void DiskHost::RemoveTemporaries(const std::vector<std::string>& names) {
  files_.RemoveTemporaries(names);
}

}  // namespace zubit
