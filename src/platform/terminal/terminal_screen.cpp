/*
 * Breaks text to the screen's width and keeps a model of the rows it fills. Lay only works out,
 * from the cursor's column, where the line breaks go; Wrote then takes that laid-out text and
 * moves the cursor and the rows, so it must follow before the next Lay. Each row is a list of its
 * versions, the newest last: ShowsAnyLineOf searches them, and Settle cuts them to the newest.
 */
#include "platform/terminal/terminal_screen.h"

#include <algorithm>
#include <vector>

#include "platform/utf8.h"

namespace zubit {

namespace {

// The characters of `text`, each a byte or a whole UTF-8 sequence.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  while (!text.empty()) {
    // A malformed byte decodes with length 0; it is taken as one character so that the loop moves
    // on.
    const size_t length = std::max<size_t>(DecodeUtf8(text).length, 1);
    characters.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return characters;
}

// `line` as a screen reader compares rows: without the blanks at either
// end, every run of blanks inside one.
std::string Squeezed(std::string_view line) {
  std::string squeezed;
  for (const char c : line) {
    if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
    squeezed += c;
  }
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

}  // namespace

void TerminalScreen::Resize(int columns, int rows) {
  // A size of zero or less keeps the last good one. Rows already kept are not laid out again.
  if (columns > 0) columns_ = columns;
  if (rows > 0) rows_ = rows;
}

int TerminalScreen::Width(std::string_view text) const {
  int width = 0;
  for (std::string_view character : Characters(text))
    width += columns_of_(character);
  return width;
}

std::string TerminalScreen::Lay(std::string_view text) const {
  std::string laid;
  int column = column_;
  // Blanks wait for what follows them: before a word on the same row they
  // are written, at the edge they become the row's end.
  std::string_view blanks;
  auto break_line = [&] {
    laid += '\n';
    column = 0;
    blanks = {};
  };
  auto flush_blanks = [&] {
    const int width = Width(blanks);
    // At column 0 blanks are an indent and stay even when wider than the screen; elsewhere the
    // whole run is dropped if it does not fit.
    if (column == 0 || column + width <= columns_) {
      laid += blanks;
      column += width;
    }
    blanks = {};
  };
  while (!text.empty()) {
    if (text.front() == '\n') {
      flush_blanks();
      break_line();
      text.remove_prefix(1);
      continue;
    }
    const bool blank = text.front() == ' ';
    size_t end = 0;
    while (end < text.size() && text[end] != '\n' &&
           (text[end] == ' ') == blank)
      ++end;
    const std::string_view run = text.substr(0, end);
    text.remove_prefix(end);
    if (blank) {
      blanks = run;
      continue;
    }
    const int width = Width(run);
    // At 20 columns, "Would you like to" ends at column 17; the blank and "read" would make 22, so
    // the row breaks and the blank is dropped.
    if (column > 0 && column + Width(blanks) + width > columns_) {
      break_line();
    } else {
      flush_blanks();
    }
    if (width <= columns_) {
      laid += run;
      column += width;
      continue;
    }
    // Wider than the screen: broken at the edge.
    for (std::string_view character : Characters(run)) {
      const int columns = columns_of_(character);
      // At column 0 there is no break, which would only leave an empty row.
      if (column > 0 && column + columns > columns_) break_line();
      laid += character;
      column += columns;
    }
  }
  flush_blanks();
  return laid;
}

void TerminalScreen::Change() {
  // Keeps the row as it stood before the change; an empty row is no version worth keeping.
  if (!current_.empty()) current_versions_.push_back(current_);
}

void TerminalScreen::EndRow() {
  // The final text goes in last, even when empty, so each row in done_ has a version and back() is
  // how it stands now.
  current_versions_.push_back(std::move(current_));
  done_.push_back(std::move(current_versions_));
  current_.clear();
  current_versions_.clear();
  // The cursor's row takes one of the screen's rows, so done_ keeps at most rows_ - 1: two on a
  // screen of three.
  column_ = 0;
  while (static_cast<int>(done_.size()) >= rows_) done_.pop_front();
}

void TerminalScreen::Wrote(std::string_view text) {
  Change();
  for (std::string_view character : Characters(text)) {
    if (character == "\n") {
      EndRow();
      continue;
    }
    // A row filled exactly stays the cursor's until one more character comes: at 4 columns,
    // "abcdefg" ends its row at the "e".
    const int columns = columns_of_(character);
    // The terminal wraps what runs past the edge itself.
    if (column_ + columns > columns_) EndRow();
    current_ += character;
    column_ += columns;
  }
}

void TerminalScreen::Erased(std::string_view character) {
  // Only the size and width of `character` are used, so it must be the one that ends the row.
  if (current_.size() < character.size()) return;
  Change();
  current_.erase(current_.size() - character.size());
  column_ = std::max(column_ - columns_of_(character), 0);
}

void TerminalScreen::Settle() {
  current_versions_.clear();
  for (Row& row : done_) row.erase(row.begin(), row.end() - 1);
}

bool TerminalScreen::ShowsAnyLineOf(std::string_view text,
                                    bool or_stood) const {
  size_t start = 0;
  // A text that ends in '\n' gives one last empty line here, skipped like other blank lines.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Squeezed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (Squeezed(current_) == line) return true;
    if (or_stood)
      for (const std::string& version : current_versions_)
        if (Squeezed(version) == line) return true;
    for (const Row& row : done_) {
      if (Squeezed(row.back()) == line) return true;
      if (or_stood)
        for (const std::string& version : row)
          if (Squeezed(version) == line) return true;
    }
  }
  return false;
}

}  // namespace zubit
