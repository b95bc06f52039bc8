// Turns a browser's key-down (its KeyboardEvent's `code`, the key's place
// on the keyboard, and `key`, what it types) into the Windows virtual-key
// code that the game compares PressedKey with.
#pragma once

#include <string_view>

namespace zubit {

// The code of a key press: by `key` where it names a letter, a digit or a
// key of its own (so a letter of the player's layout has its own code), else
// by the place `code` (a shifted digit, a letter of another alphabet), else
// kKeyOther (platform/virtual_keys.h).
int WebKeyCode(std::string_view code, std::string_view key);

}  // namespace zubit
