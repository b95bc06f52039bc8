/*
 * Keeps a file's whole text in one string: reading moves a position through it line by line, while
 * writing appends lines that reach the store only when Close calls Replace.
 */
#include "runtime/text_file.h"

#include <utility>

#include "runtime/runtime_services.h"
#include "runtime/stored_text.h"

namespace zubit {

namespace {

constexpr char kLineEnd[] = "\r\n";

}  // namespace

TextFile::TextFile(FileStore* files, std::string name, bool writing,
                   std::string contents)
    : files_(files),
      name_(std::move(name)),
      writing_(writing),
      contents_(std::move(contents)) {
  // A file saved by an editor that marks its UTF-8 starts with the mark.
  if (!writing_ && contents_.starts_with(StoredText::kByteOrderMark))
    read_position_ = StoredText::kByteOrderMark.size();
}

bool TextFile::ReadLine(std::string* line) {
  if (writing_ || read_position_ >= contents_.size()) return false;
  size_t end = contents_.find('\n', read_position_);
  size_t next = end == std::string::npos ? contents_.size() : end + 1;
  if (end == std::string::npos) end = contents_.size();
  // The bound keeps an empty line from looking at the byte before its own start, which for a file
  // beginning with LF would lie outside the string. In "a\nb\r\nc" the second line ends at 4, then
  // 3, giving "b".
  if (end > read_position_ && contents_[end - 1] == '\r') --end;
  *line = StoredText::LineFromFile(
      std::string_view(contents_).substr(read_position_, end - read_position_));
  read_position_ = next;
  return true;
}

void TextFile::WriteTextLine(std::string_view text) {
  contents_.append(text);
  contents_.append(kLineEnd);
}

void TextFile::WriteNumberLine(std::int64_t value) {
  contents_.append(RuntimeServices::NumberText(value));
  contents_.append(" ");
  contents_.append(kLineEnd);
}

FileResult TextFile::Close() {
  if (!writing_) return FileResult::Stored;
  // Cleared before storing, so a second Close replaces nothing and gives Stored.
  writing_ = false;
  return files_->Replace(name_, contents_);
}

}  // namespace zubit
