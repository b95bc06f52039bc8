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

// A key-down on Form1 as the browser's KeyboardEvent tells it.
struct BrowserKeyDown {
  std::string_view code;
  std::string_view key;
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
};

// The key-down as the game takes it.
struct WebKeyDown {
  int code = 0;
  // The shift argument of a Windows key-down: 1 Shift, 2 Ctrl, 4 Alt.
  int shift = 0;
  // Whether the game takes the key from the browser (the page prevents its
  // default action). It leaves Tab (the way out of Form1), the function
  // keys and every key pressed with Ctrl, Alt or Meta to the browser; the
  // game has them all the same.
  bool taken = false;
};

WebKeyDown ReadKeyDown(const BrowserKeyDown& down);

}  // namespace zubit
