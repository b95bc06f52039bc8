// Turns a browser's key-down (its KeyboardEvent's `code`, the key's place
// on the keyboard, and `key`, what it types) into the Windows virtual-key
// code that the game compares PressedKey with.
#pragma once

#include <string_view>

namespace zubit {

// The code that fills PressedKey for a key the tables do not know. Never 0,
// 37, 39 or 40, so it can neither look like an empty slot nor answer a cue.
inline constexpr int kWebOtherKeyCode = 255;

// The code of a key press: by `key` where it names a letter, a digit or a
// key of its own (so a letter of the player's layout has its own code), else
// by the place `code` (a shifted digit, a letter of another alphabet), else
// kWebOtherKeyCode.
int WebKeyCode(std::string_view code, std::string_view key);

}  // namespace zubit
