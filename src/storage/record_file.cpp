#include "storage/record_file.h"

#include <optional>
#include <string_view>

#include "runtime/stored_text.h"

namespace zubit {

RecordFile::RecordFile(RuntimeServices& services) : services_(services) {}

std::string RecordFile::FileName(const std::string& level_digit) {
  return kNamePrefix + level_digit;
}

bool RecordFile::Exists(const std::string& level_digit) {
  return services_.FileExists(FileName(level_digit));
}

RecordEntry RecordFile::Read(const std::string& level_digit) {
  RecordEntry entry;
  // The file is opened under the name the directory search found, so that
  // any letter case of it can be read on a case-sensitive file system.
  const std::optional<std::string> name =
      services_.FindFile(FileName(level_digit));
  if (!name) return entry;
  std::optional<TextFile> file = services_.OpenForReading(*name);
  if (!file) return entry;
  std::string score;
  file->ReadLine(&entry.Name);
  if (file->ReadLine(&score)) entry.Score = RuntimeServices::NumberValue(score);
  file->ReadLine(&entry.Date);
  file->Close();
  return entry;
}

FileResult RecordFile::Write(const std::string& level_digit,
                             const std::string& name, std::int64_t score) {
  const std::string file_name = FileName(level_digit);
  TextFile file = services_.OpenForWriting(
      services_.FindFile(file_name).value_or(file_name));
  file.WriteTextLine(OneLine(name));
  file.WriteNumberLine(score);
  file.WriteTextLine(services_.TodayText());
  return file.Close();
}

bool RecordFile::AnyExists() {
  for (const char* digit : kLevelDigits)
    if (Exists(digit)) return true;
  return false;
}

std::string RecordFile::OneLine(const std::string& name) {
  std::string line;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\r' && i + 1 < name.size() && name[i + 1] == '\n') ++i;
    line += (name[i] == '\r' || name[i] == '\n') ? ' ' : name[i];
  }
  // In UTF-8 and no longer than a line is read back, so that the name
  // stored is the name read. The first line never begins with a byte-order
  // mark, which the reader would take for the file's own.
  std::string_view rest = line;
  while (rest.starts_with(StoredText::kByteOrderMark))
    rest.remove_prefix(StoredText::kByteOrderMark.size());
  return StoredText::LineFromFile(rest);
}

}  // namespace zubit
