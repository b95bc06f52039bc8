// What the game has written on the terminal's screen, row by row, and the
// text it writes next laid out to the screen's width: lines broken between
// words, so that neither the eye nor a screen reader meets half a word at
// the edge.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zubit {

class TerminalScreen {
 public:
  // How many columns a character (UTF-8) takes.
  using ColumnsOf = std::function<int(std::string_view)>;

  explicit TerminalScreen(ColumnsOf columns_of)
      : columns_of_(std::move(columns_of)) {}

  // The screen's size, as the terminal says it now (after a resize too).
  void Resize(int columns, int rows);

  // `text` (UTF-8, lines ended by '\n') as it is to be written from where
  // the cursor stands: a line longer than the width is broken at the last
  // blank that fits, a word wider than the screen at the edge. Nothing is
  // counted as written yet.
  std::string Lay(std::string_view text) const;
  // Counts `text` (laid out) as written: the rows it fills and where the
  // cursor stands after it.
  void Wrote(std::string_view text);
  // The last character of the cursor's row is erased (Backspace).
  void Erased(std::string_view character);

  // Whether a line of `text` with any words in it stands on the screen
  // already, among the rows the game wrote that have not scrolled away;
  // `or_stood`: or stood there before a later write changed its row (a
  // question before its answer), as a screen reader that has not looked
  // since may still have it.
  bool ShowsAnyLineOf(std::string_view text, bool or_stood = false) const;
  // The screen reader has looked since: only the rows as they stand now
  // count.
  void Settle();
  // Whether the cursor stands at the start of a row.
  bool AtLineStart() const { return column_ == 0; }
  int rows() const { return rows_; }

 private:
  int Width(std::string_view text) const;

  ColumnsOf columns_of_;
  int columns_ = 80;
  int rows_ = 24;
  // Each row as it stood after every write that changed it: a screen
  // reader may have seen any of them. The rows above the cursor's, the
  // oldest first, and the cursor's own.
  using Row = std::vector<std::string>;
  // The cursor's row starts another version.
  void Change();
  void EndRow();

  std::deque<Row> done_;
  Row current_versions_;
  std::string current_;
  int column_ = 0;
};

}  // namespace zubit
