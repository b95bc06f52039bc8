// One record per level, with its holder and date: three lines in
// "zubit.fl" followed by the level digit.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/runtime_services.h"

namespace zubit {

struct RecordEntry {
  std::string Name;
  std::int64_t Score = 0;
  std::string Date;
};

class RecordFile {
 public:
  static constexpr const char* kNamePrefix = "zubit.fl";
  static constexpr const char* kLevelDigits[] = {"1", "2", "3"};

  explicit RecordFile(RuntimeServices& services);

  bool Exists(const std::string& level_digit);
  // The empty entry when there is no file. A short or garbled file gives
  // what it holds: a missing line is empty, a line without a number, or
  // with one too large to hold, scores 0, so the next scoring game on the
  // level replaces it. Only the first few kilobytes of the file are read.
  RecordEntry Read(const std::string& level_digit);
  // Stores the record with today's date, replacing the file atomically;
  // anything but Stored says why it failed, and the old file stayed.
  FileResult Write(const std::string& level_digit, const std::string& name,
                   std::int64_t score);
  bool AnyExists();

  // The name as stored: one line, so each line break becomes a blank; in
  // UTF-8, and cut at StoredText::kMaxLineCharacters.
  static std::string OneLine(const std::string& name);

 private:
  static std::string FileName(const std::string& level_digit);

  RuntimeServices& services_;
};

}  // namespace zubit
