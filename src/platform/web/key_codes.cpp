/*
 * Maps a browser key-down to a Windows virtual-key code and decides whether the page or the
 * browser acts on it. ReadKeyDown takes its code from WebKeyCode, which tries what the key types,
 * then the key's name, then its place on the keyboard. The helpers answer 0 for no match, which
 * sends the search on to the next step. Nothing is kept between calls.
 */
#include "platform/web/key_codes.h"

#include "platform/virtual_keys.h"

namespace zubit {

namespace {

struct NamedKey {
  std::string_view name;
  int code;
};

// Keys by the name the browser gives them, in `key` and in `code` alike
// (where the two differ, both are listed).
constexpr NamedKey kNamedKeys[] = {
    {"Backspace", kKeyBackspace},
    {"Tab", kKeyTab},
    {"Clear", kKeyClear},
    {"Enter", kKeyReturn},
    {"NumpadEnter", kKeyReturn},
    {"Shift", kKeyShift},
    {"ShiftLeft", kKeyShift},
    {"ShiftRight", kKeyShift},
    {"Control", kKeyControl},
    {"ControlLeft", kKeyControl},
    {"ControlRight", kKeyControl},
    {"Alt", kKeyAlt},
    {"AltLeft", kKeyAlt},
    {"AltRight", kKeyAlt},
    {"AltGraph", kKeyAlt},
    {"Pause", kKeyPause},
    {"CapsLock", kKeyCapsLock},
    {"Escape", kKeyEscape},
    {" ", kKeySpace},
    {"Space", kKeySpace},
    {"PageUp", kKeyPageUp},
    {"PageDown", kKeyPageDown},
    {"End", kKeyEnd},
    {"Home", kKeyHome},
    {"ArrowLeft", kKeyLeft},
    {"ArrowUp", kKeyUp},
    {"ArrowRight", kKeyRight},
    {"ArrowDown", kKeyDown},
    {"PrintScreen", kKeyPrintScreen},
    {"Insert", kKeyInsert},
    {"Delete", kKeyDelete},
    {"Meta", kKeyLeftMeta},
    {"MetaLeft", kKeyLeftMeta},
    {"MetaRight", kKeyRightMeta},
    {"ContextMenu", kKeyContextMenu},
    {"NumpadMultiply", kKeyNumpadMultiply},
    {"NumpadAdd", kKeyNumpadAdd},
    {"NumpadComma", kKeyNumpadSeparator},
    {"NumpadSubtract", kKeyNumpadSubtract},
    {"NumpadDecimal", kKeyNumpadDecimal},
    {"NumpadDivide", kKeyNumpadDivide},
    {"NumLock", kKeyNumLock},
    {"ScrollLock", kKeyScrollLock},
    {"Semicolon", kKeySemicolon},
    {"Equal", kKeyEqual},
    {"Comma", kKeyComma},
    {"Minus", kKeyMinus},
    {"Period", kKeyPeriod},
    {"Slash", kKeySlash},
    {"Backquote", kKeyBackquote},
    {"BracketLeft", kKeyBracketLeft},
    {"Backslash", kKeyBackslash},
    {"BracketRight", kKeyBracketRight},
    {"Quote", kKeyQuote},
};

// Names that end in a letter or digit: "KeyA" to "KeyZ", "Digit0" to
// "Digit9", "Numpad0" to "Numpad9" (as the desktop takes keypad digits),
// "F1" to "F24".
struct NumberedKeys {
  std::string_view prefix;
  char first;
  char last;
  int code;
};

// Each range relies on its codes running on from `code` in the order of the characters: "KeyC" is
// kKeyLetterA + 2.
constexpr NumberedKeys kNumberedKeys[] = {
    {"Key", 'A', 'Z', kKeyLetterA},
    {"Digit", '0', '9', kKeyDigit0},
    {"Numpad", '0', '9', kKeyDigit0},
};
// Bounds both the names NamedCode accepts and the codes ReadKeyDown leaves to the browser.
constexpr int kFunctionKeys = 24;

int NamedCode(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.code;
  }
  for (const NumberedKeys& keys : kNumberedKeys) {
    // The exact length makes the last character the only one after the prefix, so "KeyAA" and a
    // bare "Key" match nothing.
    if (name.size() == keys.prefix.size() + 1 &&
        name.substr(0, keys.prefix.size()) == keys.prefix) {
      const char c = name.back();
      if (c >= keys.first && c <= keys.last)
        return keys.code + (c - keys.first);
    }
  }
  // One or two digits may follow the F: "F24" gives 24, then kKeyF1 + 23, while "F0" and "F25"
  // fail the range check below.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return 0;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= kFunctionKeys) return kKeyF1 + number - 1;
  }
  return 0;
}

// What `key` types, when it is one ASCII letter or digit.
int TypedCode(std::string_view key) {
  if (key.size() != 1) return 0;
  const char c = key[0];
  if (c >= 'a' && c <= 'z') return kKeyLetterA + (c - 'a');
  if (c >= 'A' && c <= 'Z') return kKeyLetterA + (c - 'A');
  if (c >= '0' && c <= '9') return kKeyDigit0 + (c - '0');
  return 0;
}

}  // namespace

int WebKeyCode(std::string_view code, std::string_view key) {
  if (const int typed = TypedCode(key); typed != 0) return typed;
  // A key whose `key` is a name ("ArrowLeft", "Enter") rather than text.
  if (key.size() > 1) {
    // A non-ASCII character also gets here, being several bytes of UTF-8; it matches no name and
    // falls through to its place. With Num Lock off, "Numpad4" typing "ArrowLeft" ends here as the
    // arrow.
    if (const int named = NamedCode(key); named != 0) return named;
  }
  // Reached by a shifted digit, for one: "!" on "Digit1" gives the code of 1.
  if (const int placed = NamedCode(code); placed != 0) return placed;
  return kKeyOther;
}

WebKeyDown ReadKeyDown(const BrowserKeyDown& down) {
  WebKeyDown read;
  read.code = WebKeyCode(down.code, down.key);
  // The bits add up, so Shift, Ctrl and Alt together give 7; Meta has no bit and shows only in
  // `taken`.
  read.shift = (down.shift ? kShiftHeld : 0) | (down.control ? kCtrlHeld : 0) |
               (down.alt ? kAltHeld : 0);
  const bool modified = down.control || down.alt || down.meta;
  const bool function_key =
      read.code >= kKeyF1 && read.code < kKeyF1 + kFunctionKeys;
  read.taken = !modified && read.code != kKeyTab && !function_key;
  return read;
}

}  // namespace zubit
