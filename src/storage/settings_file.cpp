#include "storage/settings_file.h"

#include <optional>
#include <string>

namespace zubit {

SettingsFile::SettingsFile(RuntimeServices& services) : services_(services) {}

bool SettingsFile::Exists() { return services_.FileExists(kName); }

std::int64_t SettingsFile::Read() {
  const std::optional<std::string> name = services_.FindFile(kName);
  if (!name) return 0;
  std::optional<TextFile> file = services_.OpenForReading(*name);
  if (!file) return 0;
  std::string line;
  const std::int64_t value =
      file->ReadLine(&line) ? RuntimeServices::NumberValue(line) : 0;
  file->Close();
  return value;
}

FileResult SettingsFile::Write(std::int64_t value) {
  // An existing file keeps its name, whatever its letter case, so that no
  // second copy appears beside it.
  TextFile file =
      services_.OpenForWriting(services_.FindFile(kName).value_or(kName));
  file.WriteNumberLine(value);
  return file.Close();
}

}  // namespace zubit
