#include "platform/web/key_codes.h"

#include <gtest/gtest.h>

#include "platform/virtual_keys.h"

namespace zubit {
namespace {

struct KeyCase {
  const char* code;
  const char* key;
  int expected;
};

TEST(WebKeyCodeTest, GivesTheWindowsCodeOfEachKey) {
  const KeyCase cases[] = {
      // The answers, on the arrows and on the keypad without Num Lock.
      {"ArrowLeft", "ArrowLeft", 37},
      {"ArrowUp", "ArrowUp", 38},
      {"ArrowRight", "ArrowRight", 39},
      {"ArrowDown", "ArrowDown", 40},
      {"Numpad4", "ArrowLeft", 37},
      {"Numpad2", "ArrowDown", 40},
      // Letters whatever the shift state and the layout's place of them.
      {"KeyA", "a", 65},
      {"KeyA", "A", 65},
      {"KeyZ", "z", 90},
      {"KeyY", "z", 90},  // a German layout
      // A letter of another alphabet keeps the code of its key.
      {"KeyV", "\xd0\xbc", 86},
      // Digits, shifted digits and keypad digits.
      {"Digit0", "0", 48},
      {"Digit9", "9", 57},
      {"Digit1", "!", 49},
      {"Digit2", "\xc3\xa9", 50},  // a French layout
      {"Numpad7", "7", 55},
      {"Enter", "Enter", 13},
      {"NumpadEnter", "Enter", 13},
      {"Escape", "Escape", 27},
      {"Space", " ", 32},
      {"Tab", "Tab", 9},
      {"Backspace", "Backspace", 8},
      {"ShiftLeft", "Shift", 16},
      {"F1", "F1", 112},
      {"F12", "F12", 123},
      {"F24", "F24", 135},
      {"Home", "Home", 36},
      {"Delete", "Delete", 46},
      {"Comma", ",", 188},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(WebKeyCode(c.code, c.key), c.expected)
        << "code " << c.code << ", key " << c.key;
  }
}

TEST(WebKeyCodeTest, AnUnknownKeyFillsTheSlotButNeverAnswersACue) {
  const KeyCase cases[] = {
      {"", "", 0},          {"Lang1", "HangulMode", 0},
      {"F25", "F25", 0},    {"Key", "Unidentified", 0},
      {"KeyAA", "Dead", 0}, {"IntlRo", "\xe3\x82\x8d", 0},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(WebKeyCode(c.code, c.key), kKeyOther) << c.code;
}

struct KeyDownCase {
  BrowserKeyDown down;
  int code;
  int shift;
  bool taken;
};

// What the game leaves to the browser: Tab, the way out of Form1, the
// function keys, and every key with Ctrl, Alt or Meta; Shift alone leaves
// nothing. Every key goes to the game, with its shift state.
TEST(WebKeyCodeTest, SaysWhichKeysTheGameTakesFromTheBrowser) {
  const KeyDownCase cases[] = {
      {{"ArrowLeft", "ArrowLeft"}, kKeyLeft, 0, true},
      {{"ArrowRight", "ArrowRight", true}, kKeyRight, 1, true},
      {{"KeyA", "A", true}, kKeyLetterA, 1, true},
      {{"Space", " "}, kKeySpace, 0, true},
      {{"Enter", "Enter"}, kKeyReturn, 0, true},
      {{"Escape", "Escape"}, kKeyEscape, 0, true},
      {{"F25", "F25"}, kKeyOther, 0, true},
      {{"Lang1", "HangulMode"}, kKeyOther, 0, true},
      {{"Tab", "Tab"}, kKeyTab, 0, false},
      {{"Tab", "Tab", true}, kKeyTab, 1, false},
      {{"F1", "F1"}, kKeyF1, 0, false},
      {{"F5", "F5", true}, kKeyF1 + 4, 1, false},
      {{"F24", "F24"}, kKeyF1 + 23, 0, false},
      {{"ArrowDown", "ArrowDown", false, true}, kKeyDown, 2, false},
      {{"KeyR", "r", false, true}, kKeyLetterA + 17, 2, false},
      {{"ArrowLeft", "ArrowLeft", false, false, true}, kKeyLeft, 4, false},
      {{"KeyL", "l", false, false, false, true}, kKeyLetterA + 11, 0, false},
      {{"ArrowUp", "ArrowUp", true, true, true}, kKeyUp, 7, false},
      {{"ControlLeft", "Control", false, true}, kKeyControl, 2, false},
      {{"ShiftLeft", "Shift", true}, kKeyShift, 1, true},
  };
  for (const KeyDownCase& c : cases) {
    const WebKeyDown read = ReadKeyDown(c.down);
    EXPECT_EQ(read.code, c.code) << c.down.code;
    EXPECT_EQ(read.shift, c.shift) << c.down.code;
    EXPECT_EQ(read.taken, c.taken) << c.down.code;
  }
}

}  // namespace
}  // namespace zubit
