// The game's lines laid out to the screen's width, and what stays on it.
#include "platform/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace zubit {
namespace {

// One column a character, two for the wide one the cases use.
int TestColumns(std::string_view character) {
  return character == "\xe5\xad\x97" ? 2 : 1;
}

TEST(TerminalScreen, LinesBreakBetweenWordsAtTheEdge) {
  struct Case {
    const char* what;
    int columns;
    std::string before;  // written first: where the cursor stands
    std::string text;
    std::string laid;
  } cases[] = {
      {"a line that fits", 40, "", "Would you like to read the instructions?",
       "Would you like to read the instructions?"},
      {"broken at the last blank that fits", 20, "",
       "Would you like to read the instructions?",
       "Would you like to\nread the\ninstructions?"},
      {"every line of the text on its own", 12, "", "one two three\nfour",
       "one two\nthree\nfour"},
      {"an indent stays", 20, "", "     Instructions\nYou will",
       "     Instructions\nYou will"},
      {"a word wider than the screen is broken at the edge", 4, "",
       "ab abcdefghij", "ab\nabcd\nefgh\nij"},
      {"the blank after a question stays where it fits", 26, "",
       "Yes or No, Enter for Yes? ", "Yes or No, Enter for Yes? "},
      {"and is dropped at the edge", 25, "", "Yes or No, Enter for Yes? ",
       "Yes or No, Enter for Yes?"},
      {"a question broken before its last word", 24, "",
       "Yes or No, Enter for Yes? ", "Yes or No, Enter for\nYes? "},
      {"from where the cursor stands", 16, "Yes or No? Yes", "No",
       "No"},
      {"past the edge from there", 16, "Yes or No? Enter ", "Yes",
       "\nYes"},
      {"wide characters count twice", 5, "",
       "\xe5\xad\x97\xe5\xad\x97 \xe5\xad\x97",
       "\xe5\xad\x97\xe5\xad\x97\n\xe5\xad\x97"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalScreen screen(TestColumns);
    screen.Resize(c.columns, 24);
    screen.Wrote(screen.Lay(c.before));
    EXPECT_EQ(screen.Lay(c.text), c.laid);
  }
}

TEST(TerminalScreen, KnowsTheLinesStillOnTheScreen) {
  TerminalScreen screen(TestColumns);
  screen.Resize(80, 3);
  screen.Wrote("one\ntwo\nthree\nfour  five\n");
  // Three rows: two written, and the cursor's, empty.
  EXPECT_FALSE(screen.ShowsAnyLineOf("one"));
  EXPECT_FALSE(screen.ShowsAnyLineOf("two"));
  EXPECT_TRUE(screen.ShowsAnyLineOf("three"));
  EXPECT_TRUE(screen.ShowsAnyLineOf("new\n four five \n"));
  // Blank lines are on every screen; they count for nothing.
  EXPECT_FALSE(screen.ShowsAnyLineOf("\n  \nnew"));
  // The cursor's row, as typed and erased.
  screen.Wrote("abc");
  EXPECT_TRUE(screen.ShowsAnyLineOf("abc"));
  screen.Erased("c");
  EXPECT_TRUE(screen.ShowsAnyLineOf("ab"));
  EXPECT_FALSE(screen.AtLineStart());
  // A question as it stood before its answer was written after it.
  screen.Wrote("\nYes or No? ");
  screen.Wrote("Yes\n");
  EXPECT_FALSE(screen.ShowsAnyLineOf("Yes or No? "));
  EXPECT_TRUE(screen.ShowsAnyLineOf("Yes or No? ", /*or_stood=*/true));
  EXPECT_TRUE(screen.ShowsAnyLineOf("Yes or No? Yes"));
  screen.Settle();
  EXPECT_FALSE(screen.ShowsAnyLineOf("Yes or No? ", /*or_stood=*/true));
  EXPECT_TRUE(screen.ShowsAnyLineOf("Yes or No? Yes", /*or_stood=*/true));
  // A row longer than the screen is wrapped by the terminal.
  screen.Resize(4, 3);
  screen.Wrote("\nabcdefg");
  EXPECT_TRUE(screen.ShowsAnyLineOf("abcd"));
  EXPECT_TRUE(screen.ShowsAnyLineOf("efg"));
}

}  // namespace
}  // namespace zubit
