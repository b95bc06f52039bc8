// A desktop host whose files are those of the working directory, on the
// disk: the GTK, Win32 and terminal hosts. (The browser keeps its files in
// the page's storage instead.)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/disk_files.h"

namespace zubit {

class DiskHost : public DesktopHost {
 public:
  std::vector<std::string> ListDirectory() override;
  bool ReadFile(const std::string& name, size_t max_bytes,
                std::string* contents) override;
  FileResult ReplaceFile(const std::string& name,
                         const std::string& contents) override;
  // Removes what a write of one of `names` left in the working directory
  // when the game was killed outright: see DiskFiles::RemoveTemporaries.
  void RemoveTemporaries(const std::vector<std::string>& names) override;

 private:
  DiskFiles files_{"."};
};

}  // namespace zubit
