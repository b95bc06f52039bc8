// The general facilities the game takes from its host: dialogs, the clock,
// random numbers (random_numbers.h), the event pump, date and number texts,
// the existence test, plain text files (text_file.h) over the stored files
// (platform/file_store.h), and the end of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_store.h"
#include "platform/host.h"
#include "runtime/random_numbers.h"
#include "runtime/text_file.h"

namespace zubit {

class RuntimeServices {
 public:
  RuntimeServices(Host& host, FileStore& files);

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
  static std::string NumberText(std::int64_t n);
  // The decimal number at the start of the text after leading blanks; 0
  // when there is none. Every build reads it as 64 bits, so that a file
  // means the same on every system; a number outside them is as garbled as
  // no number at all, and 0 too.
  static std::int64_t NumberValue(std::string_view text);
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
  Host& host_;
  FileStore& files_;
  RandomNumbers random_;
};

}  // namespace zubit
