/*
 * Passes the game's file operations to the page's C calls and turns what comes back, malloc'd text
 * or bytes, into C++ strings and a FileResult, freeing each buffer once it is copied.
 */
#include "platform/web/web_files.h"

#include <cstdlib>
#include <string_view>

#include "platform/web/web_calls.h"

namespace zubit {

namespace {

// What the page says became of a stored file, by name.
struct NamedResult {
  std::string_view name;
  FileResult result;
};
constexpr NamedResult kNamedResults[] = {
    {"Stored", FileResult::Stored},
    {"DiskFull", FileResult::DiskFull},
    {"ReadOnly", FileResult::ReadOnly},
    {"NoPermission", FileResult::NoPermission},
    {"Failed", FileResult::Failed},
};

// Takes a malloc'd string from the page.
std::string Take(char* text) {
  // A null becomes empty text, so List gives no names and Replace ends at Failed.
  std::string result = text != nullptr ? text : "";
  std::free(text);
  return result;
}

}  // namespace

std::vector<std::string> WebFiles::List() {
  const std::string list = Take(zubit_storage_list());
  std::vector<std::string> names;
  for (size_t start = 0; start < list.size();) {
    // "a\nb\n" gives "a" and "b"; text with no line feed after it is not taken as a name.
    const size_t end = list.find('\n', start);
    if (end == std::string::npos) break;
    names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool WebFiles::Read(const std::string& name, size_t max_bytes,
                    std::string* contents) {
  size_t size = 0;
  char* data = zubit_storage_read(name.c_str(), max_bytes, &size);
  // On failure `contents` keeps what it held.
  if (data == nullptr) return false;
  contents->assign(data, size);
  std::free(data);
  return true;
}

FileResult WebFiles::Replace(const std::string& name,
                             const std::string& contents) {
  const std::string result =
      Take(zubit_storage_write(name.c_str(), contents.data(), contents.size()));
  for (const NamedResult& named : kNamedResults) {
    if (named.name == result) return named.result;
  }
  // A name outside the table counts as a failed write.
  return FileResult::Failed;
}

}  // namespace zubit
