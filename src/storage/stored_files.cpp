/*
 * Builds the names from the constants SettingsFile and RecordFile use themselves, so an added
 * level digit is listed too.
 */
#include "storage/stored_files.h"

#include "storage/record_file.h"
#include "storage/settings_file.h"

namespace zubit {

std::vector<std::string> StoredFileNames() {
  std::vector<std::string> names = {SettingsFile::kName};
  for (const char* digit : RecordFile::kLevelDigits)
    names.push_back(std::string(RecordFile::kNamePrefix) + digit);
  return names;
}

}  // namespace zubit
