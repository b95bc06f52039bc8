#include "platform/web/key_codes.h"

namespace zubit {

namespace {

struct NamedKey {
  std::string_view name;
  int code;
};

// Keys by the name the browser gives them, in `key` and in `code` alike
// (where the two differ, both are listed).
constexpr NamedKey kNamedKeys[] = {
    {"Backspace", 8},     {"Tab", 9},          {"Clear", 12},
    {"Enter", 13},        {"NumpadEnter", 13}, {"Shift", 16},
    {"ShiftLeft", 16},    {"ShiftRight", 16},  {"Control", 17},
    {"ControlLeft", 17},  {"ControlRight", 17}, {"Alt", 18},
    {"AltLeft", 18},      {"AltRight", 18},    {"AltGraph", 18},
    {"Pause", 19},        {"CapsLock", 20},    {"Escape", 27},
    {" ", 32},            {"Space", 32},       {"PageUp", 33},
    {"PageDown", 34},     {"End", 35},         {"Home", 36},
    {"ArrowLeft", 37},    {"ArrowUp", 38},     {"ArrowRight", 39},
    {"ArrowDown", 40},    {"PrintScreen", 44}, {"Insert", 45},
    {"Delete", 46},       {"Meta", 91},        {"MetaLeft", 91},
    {"MetaRight", 92},    {"ContextMenu", 93}, {"NumpadMultiply", 106},
    {"NumpadAdd", 107},   {"NumpadComma", 108}, {"NumpadSubtract", 109},
    {"NumpadDecimal", 110}, {"NumpadDivide", 111}, {"NumLock", 144},
    {"ScrollLock", 145},  {"Semicolon", 186},  {"Equal", 187},
    {"Comma", 188},       {"Minus", 189},      {"Period", 190},
    {"Slash", 191},       {"Backquote", 192},  {"BracketLeft", 219},
    {"Backslash", 220},   {"BracketRight", 221}, {"Quote", 222},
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

constexpr NumberedKeys kNumberedKeys[] = {
    {"Key", 'A', 'Z', 65},
    {"Digit", '0', '9', 48},
    {"Numpad", '0', '9', 48},
};
constexpr int kFirstFunctionKey = 112;  // F1
constexpr int kFunctionKeys = 24;

int NamedCode(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.code;
  }
  for (const NumberedKeys& keys : kNumberedKeys) {
    if (name.size() == keys.prefix.size() + 1 &&
        name.substr(0, keys.prefix.size()) == keys.prefix) {
      const char c = name.back();
      if (c >= keys.first && c <= keys.last) return keys.code + (c - keys.first);
    }
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return 0;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= kFunctionKeys)
      return kFirstFunctionKey + number - 1;
  }
  return 0;
}

// What `key` types, when it is one ASCII letter or digit.
int TypedCode(std::string_view key) {
  if (key.size() != 1) return 0;
  const char c = key[0];
  if (c >= 'a' && c <= 'z') return 65 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 65 + (c - 'A');
  if (c >= '0' && c <= '9') return 48 + (c - '0');
  return 0;
}

}  // namespace

int WebKeyCode(std::string_view code, std::string_view key) {
  if (const int typed = TypedCode(key); typed != 0) return typed;
  // A key whose `key` is a name ("ArrowLeft", "Enter") rather than text.
  if (key.size() > 1) {
    if (const int named = NamedCode(key); named != 0) return named;
  }
  if (const int placed = NamedCode(code); placed != 0) return placed;
  return kWebOtherKeyCode;
}

}  // namespace zubit
