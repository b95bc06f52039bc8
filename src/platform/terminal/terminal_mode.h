// The terminal's settings while the game runs: no echo and no line
// buffering, so that every key reaches the game as it is pressed, with
// Ctrl+C, Ctrl+Z and Ctrl+\ still sending their signals. The player's own
// settings come back whenever the game ends or stops: at the end of the
// program, on SIGTERM, SIGHUP and SIGINT, on a crash, and for as long as
// Ctrl+Z has suspended it.
#pragma once

#include <string>

namespace zubit {

class TerminalMode {
 public:
  // Puts the terminal `fd` in the game's mode and takes the signals that
  // must give it back. False, with the reason, when `fd` is no terminal or
  // its settings cannot be changed. One terminal at a time.
  static bool Enter(int fd, std::string* why_not);
  // Gives the terminal its settings back, if the game's mode is in force.
  // Async-signal-safe.
  static void Leave();
  // Where the game has left the cursor: mid-row, a signal that ends or
  // stops the game first ends the row, so that the shell's next words
  // begin a line of their own.
  static void SetAtLineStart(bool at_line_start);
  // Whether the game has come back to the foreground (fg) since the last
  // call, with the terminal in its mode again: what it showed last is then
  // far up the screen, below the shell's lines.
  static bool TakeResumed();
};

}  // namespace zubit
