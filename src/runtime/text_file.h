// A plain text file of the stored files, opened and closed within one
// storage operation (RuntimeServices::OpenForReading, OpenForWriting). A
// file opened for reading holds its whole contents; one opened for writing
// collects its lines and replaces the stored file, atomically, at Close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_store.h"

namespace zubit {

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
  void WriteNumberLine(std::int64_t value);
  // For a file opened for writing, stores it; anything but Stored leaves
  // the old file in place. A file opened for reading gives Stored.
  FileResult Close();

 private:
  friend class RuntimeServices;
  // For reading, `contents` is the file's; for writing, `files` stores it.
  TextFile(FileStore* files, std::string name, bool writing,
           std::string contents);

  FileStore* files_;
  std::string name_;
  bool writing_;
  std::string contents_;
  size_t read_position_ = 0;
};

}  // namespace zubit
