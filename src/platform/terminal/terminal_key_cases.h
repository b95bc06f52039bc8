// What a terminal sends for each key, piece by piece, and the keys the game
// must be given for it: one table, read by the decoder's tests on a
// virtual clock and by the host's on a pseudo-terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/terminal_keys.h"

namespace zubit {

// Longer than an escape waits for the rest of its sequence.
constexpr double kGap = 3 * KeyDecoder::kEscapeSeconds;
// Shorter than that: the pieces of one sequence.
constexpr double kSplit = KeyDecoder::kEscapeSeconds / 5;

// What the terminal sends, piece by piece, each after a pause of its own.
struct Piece {
  double after;  // seconds after the piece before
  std::string bytes;
};

// A key as the key-down handler gets it.
struct Key {
  int code;
  int shift;
  bool operator==(const Key&) const = default;
  friend void PrintTo(const Key& key, std::ostream* out) {
    *out << "{" << key.code << ", " << key.shift << "}";
  }
};

struct KeyCase {
  const char* what;
  std::vector<Piece> pieces;
  std::vector<Key> keys;
};

inline std::vector<KeyCase> TerminalKeyCases() {
  return {
      {"arrows, ESC [", {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}},
       {{38, 0}, {40, 0}, {39, 0}, {37, 0}}},
      {"arrows, ESC O", {{0, "\x1bOA\x1bOB\x1bOC\x1bOD"}},
       {{38, 0}, {40, 0}, {39, 0}, {37, 0}}},
      {"arrows with Shift, Ctrl, Alt", {{0, "\x1b[1;2C\x1b[1;5D\x1b[1;3B"}},
       {{39, 1}, {37, 2}, {40, 4}}},
      {"a lone Escape", {{0, "\x1b"}}, {{27, 0}}},
      {"Escape, then a letter typed later", {{0, "\x1b"}, {kGap, "x"}},
       {{27, 0}, {88, 0}}},
      {"Escape and a letter at once: Alt", {{0, "\x1bx"}}, {{88, 4}}},
      {"Escape twice", {{0, "\x1b\x1b"}}, {{27, 0}, {27, 0}}},
      {"letters of both cases", {{0, "azAZ"}},
       {{65, 0}, {90, 0}, {65, 1}, {90, 1}}},
      {"digits", {{0, "09"}}, {{48, 0}, {57, 0}}},
      {"Enter, space, Backspace, Tab", {{0, "\r \x7f\t"}},
       {{13, 0}, {32, 0}, {8, 0}, {9, 0}}},
      {"Ctrl with a letter", {{0, "\x01\x04"}}, {{65, 2}, {68, 2}}},
      {"a UTF-8 letter is one key", {{0, "\xc3\xa9\xe2\x82\xac"}},
       {{255, 0}, {255, 0}}},
      {"a UTF-8 letter split across reads", {{0, "\xc3"}, {kSplit, "\xa9"}},
       {{255, 0}}},
      {"a sequence split across reads", {{0, "\x1b["}, {kSplit, "C"}},
       {{39, 0}}},
      {"a sequence with modifiers split", {{0, "\x1b[1;"}, {kSplit, "2D"}},
       {{37, 1}}},
      {"function and editing keys",
       {{0, "\x1bOP\x1b[15~\x1b[3~\x1b[H\x1b[[A"}},
       {{112, 0}, {116, 0}, {46, 0}, {36, 0}, {112, 0}}},
      // Whatever a terminal sends that the table does not know is one key,
      // and never an answer to a cue.
      {"unknown sequences", {{0, "\x1b[99~\x1b[<0;3;4M\x1b[200~\x1b[5q"}},
       {{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
      {"a sequence that never ends", {{0, "\x1b[1;5"}}, {{255, 0}}},
      {"a byte that is no UTF-8", {{0, "\xff" "a"}}, {{255, 0}, {65, 0}}},
  };
}

}  // namespace zubit
