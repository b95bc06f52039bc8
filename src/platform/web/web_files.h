// The stored files in the browser: each file is an entry of the page's
// localStorage, named by the file's name after a prefix of the game's own,
// holding the file's bytes as UTF-8 text (web_files.js). A Replace is one
// setItem, whole or not at all; a full store gives DiskFull, and a page
// refused its storage lists and reads nothing, and stores nothing
// (NoPermission).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_store.h"

namespace zubit {

class WebFiles : public FileStore {
 public:
  std::vector<std::string> List() override;
  bool Read(const std::string& name, size_t max_bytes,
            std::string* contents) override;
  FileResult Replace(const std::string& name,
                     const std::string& contents) override;
};

}  // namespace zubit
