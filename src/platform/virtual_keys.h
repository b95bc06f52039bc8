// The Windows virtual-key codes that PressedKey holds, as the game compares
// them with the arrows. Every host's key table, the game and the tests name
// the codes here and nowhere else.
#pragma once

namespace zubit {

enum VirtualKey : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyClear = 12,
  kKeyReturn = 13,
  kKeyShift = 16,
  kKeyControl = 17,
  kKeyAlt = 18,
  kKeyPause = 19,
  kKeyCapsLock = 20,
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyPageUp = 33,
  kKeyPageDown = 34,
  kKeyEnd = 35,
  kKeyHome = 36,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyPrintScreen = 44,
  kKeyInsert = 45,
  kKeyDelete = 46,
  kKeyDigit0 = 48,   // to kKeyDigit0 + 9
  kKeyLetterA = 65,  // to kKeyLetterA + 25, whatever the shift state
  kKeyLeftMeta = 91,
  kKeyRightMeta = 92,
  kKeyContextMenu = 93,
  kKeyNumpadMultiply = 106,
  kKeyNumpadAdd = 107,
  kKeyNumpadSeparator = 108,
  kKeyNumpadSubtract = 109,
  kKeyNumpadDecimal = 110,
  kKeyNumpadDivide = 111,
  kKeyF1 = 112,  // to kKeyF1 + 23 (F24)
  kKeyNumLock = 144,
  kKeyScrollLock = 145,
  // The punctuation keys, by their place on a US keyboard.
  kKeySemicolon = 186,
  kKeyEqual = 187,
  kKeyComma = 188,
  kKeyMinus = 189,
  kKeyPeriod = 190,
  kKeySlash = 191,
  kKeyBackquote = 192,
  kKeyBracketLeft = 219,
  kKeyBackslash = 220,
  kKeyBracketRight = 221,
  kKeyQuote = 222,
  // The code that fills PressedKey for a key a host's table does not know.
  // Never 0, 37, 39 or 40, so it can neither look like an empty slot nor
  // answer a cue.
  kKeyOther = 255,
};

static_assert(kKeyOther != 0 && (kKeyOther < kKeyLeft || kKeyOther > kKeyDown));

// The shift argument of a Windows key-down, which every host passes with
// each key: a bit for each modifier held. Form1 takes the key alone.
enum KeyModifier : int {
  kShiftHeld = 1,
  kCtrlHeld = 2,
  kAltHeld = 4,
};

}  // namespace zubit
