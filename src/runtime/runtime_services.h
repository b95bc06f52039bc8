// The general facilities the game takes from its host: dialogs, the clock,
// random numbers, the event pump, date and number texts, the existence test,
// plain text files and the end of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zubit {

class RuntimeServices;

// A plain text file, opened and closed within one storage operation. A file
// opened for reading holds its whole contents; one opened for writing
// collects its lines and replaces the file on disk, atomically, at Close.
class TextFile {
 public:
  // Reads one line without its line end (CR LF or LF), in UTF-8: a line
  // that is not UTF-8 is read as Windows-1252. A line is cut at
  // StoredText::kMaxLineCharacters, and a byte-order mark at the start of
  // the file is skipped. False at the end.
  bool ReadLine(std::string* line);
  // The text, then CR LF.
  void WriteTextLine(std::string_view text);
  // One blank, the digits, one blank, then CR LF.
  void WriteNumberLine(long value);
  // For a file opened for writing, stores it; anything but Stored leaves
  // the old file in place. A file opened for reading gives Stored.
  FileResult Close();

 private:
  friend class RuntimeServices;
  TextFile(RuntimeServices* services, std::string name, bool writing,
           std::string contents);

  RuntimeServices* services_;
  std::string name_;
  bool writing_;
  std::string contents_;
  size_t read_position_ = 0;
};

class RuntimeServices {
 public:
  explicit RuntimeServices(Host& host);

  Answer MessageBox(const std::string& prompt, Buttons buttons,
                    const std::string& title);
  std::string AskText(const std::string& prompt, const std::string& title);

  double ClockSeconds();
  void ReseedFromClock();
  double RandomUnit();  // 0 <= u < 1

  void PumpEvents();
  void WaitForEvent(double deadline);
  void SleepUntil(double deadline);

  std::string TodayText();  // mm-dd-yyyy
  static std::string NumberText(long n);
  // The decimal number at the start of the text after leading blanks; 0
  // when there is none, and when it is too large to hold, which is as
  // garbled as no number at all.
  static long NumberValue(std::string_view text);
  static std::string LowerCase(std::string_view text);
  static std::string FirstCharacter(std::string_view text);

  bool FileExists(const std::string& name);
  // The name under which a directory search finds `name` whatever its
  // letter case, so that a file stored as "ZUBIT.FL1" can be opened on a
  // case-sensitive file system.
  std::optional<std::string> FindFile(const std::string& name);

  // Nothing when the file is missing or cannot be read.
  std::optional<TextFile> OpenForReading(const std::string& name);
  TextFile OpenForWriting(const std::string& name);

  [[noreturn]] void EndProgram();

  Host& host() { return host_; }

 private:
  friend class TextFile;

  Host& host_;
  uint64_t random_state_;
};

}  // namespace zubit
