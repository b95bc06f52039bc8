#include "platform/terminal/terminal_keys.h"

#include <limits>
#include <vector>

namespace zubit {

namespace {

constexpr char kEscape = 0x1b;

// The final letter of a sequence that names its key by itself:
// ESC [ A, ESC O A, ESC [ 1 ; 5 A and so on.
struct LetterKey {
  char letter;
  int code;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', kKeyUp},     {'B', kKeyDown},   {'C', kKeyRight},  {'D', kKeyLeft},
    {'H', kKeyHome},   {'F', kKeyEnd},    {'E', kKeyClear},  {'P', kKeyF1},
    {'Q', kKeyF1 + 1}, {'R', kKeyF1 + 2}, {'S', kKeyF1 + 3}, {'M', kKeyReturn},
};

// The number of ESC [ number ~.
struct NumberKey {
  int number;
  int code;
};
constexpr NumberKey kNumberKeys[] = {
    {1, kKeyHome},    {2, kKeyInsert},   {3, kKeyDelete},   {4, kKeyEnd},
    {5, kKeyPageUp},  {6, kKeyPageDown}, {7, kKeyHome},     {8, kKeyEnd},
    {11, kKeyF1},     {12, kKeyF1 + 1},  {13, kKeyF1 + 2},  {14, kKeyF1 + 3},
    {15, kKeyF1 + 4}, {17, kKeyF1 + 5},  {18, kKeyF1 + 6},  {19, kKeyF1 + 7},
    {20, kKeyF1 + 8}, {21, kKeyF1 + 9},  {23, kKeyF1 + 10}, {24, kKeyF1 + 11},
};

// The punctuation keys of a US keyboard, unshifted and shifted, with the
// code of their key: a terminal sends the character, not the key.
struct PunctuationKey {
  char plain;
  char shifted;
  int code;
};
constexpr PunctuationKey kPunctuationKeys[] = {
    {';', ':', kKeySemicolon},  {'=', '+', kKeyEqual},
    {',', '<', kKeyComma},      {'-', '_', kKeyMinus},
    {'.', '>', kKeyPeriod},     {'/', '?', kKeySlash},
    {'`', '~', kKeyBackquote},  {'[', '{', kKeyBracketLeft},
    {'\\', '|', kKeyBackslash}, {']', '}', kKeyBracketRight},
    {'\'', '"', kKeyQuote},
};
// The shifted digits of a US keyboard, from 0 to 9.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

int LetterCode(char letter) {
  for (const LetterKey& key : kLetterKeys)
    if (key.letter == letter) return key.code;
  return kKeyOther;
}

int NumberCode(int number) {
  for (const NumberKey& key : kNumberKeys)
    if (key.number == number) return key.code;
  return kKeyOther;
}

// The shift argument from the modifier parameter of a sequence (1 plus
// 1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
int ShiftOf(int modifier) {
  if (modifier < 2) return 0;
  const int bits = modifier - 1;
  return ((bits & 1) ? kShiftHeld : 0) | ((bits & 4) ? kCtrlHeld : 0) |
         ((bits & (2 | 8)) ? kAltHeld : 0);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers of a sequence's parameters, "1;5" -> {1, 5}; an empty one
// is 0. False when the parameters hold anything but digits and ';'.
bool Parameters(std::string_view text, std::vector<int>* numbers) {
  numbers->assign(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers->push_back(0);
    } else if (IsDigit(c)) {
      int& n = numbers->back();
      if (n < 10000) n = n * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// The key of a control sequence ESC [ parameters final.
TerminalKey ControlSequenceKey(std::string_view parameters, char final_byte) {
  TerminalKey key;
  std::vector<int> numbers;
  if (!Parameters(parameters, &numbers)) return key;
  const int modifier = numbers.size() > 1 ? numbers[1] : 0;
  if (final_byte == '~') {
    key.code = NumberCode(numbers[0]);
  } else if (final_byte == 'Z') {
    key.code = kKeyTab;  // Shift+Tab
    key.shift = kShiftHeld;
    return key;
  } else if (final_byte != 'M') {  // ESC [ M begins a mouse report
    key.code = LetterCode(final_byte);
  }
  if (key.code != kKeyOther) key.shift |= ShiftOf(modifier);
  return key;
}

// The length of the UTF-8 character that `lead` begins, or 0 when it
// begins none.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether the bytes after the lead of a UTF-8 character may follow it:
// continuation bytes, with no overlong form, surrogate or value past
// U+10FFFF. Checks as many as there are.
bool Utf8Continues(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  for (size_t i = 1; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    unsigned char low = 0x80, high = 0xbf;
    if (i == 1) {
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    }
    if (c < low || c > high) return false;
  }
  return true;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, double now) {
  if (bytes.empty()) return;
  if (pending_.empty()) pending_since_ = now;
  pending_.append(bytes);
  Split(false);
  // What is left waits from now: it is the start of a key whose first bytes
  // came with the ones just taken.
  if (!pending_.empty()) pending_since_ = now;
}

std::optional<TerminalKey> KeyDecoder::Next(double now) {
  if (keys_.empty() && !pending_.empty() && now >= Expiry()) Split(true);
  if (keys_.empty()) return std::nullopt;
  TerminalKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::DropKeys() {
  keys_.clear();
  pending_.clear();
}

bool KeyDecoder::Ready(double now) const {
  return !keys_.empty() || (!pending_.empty() && now >= Expiry());
}

double KeyDecoder::Expiry() const {
  if (pending_.empty()) return std::numeric_limits<double>::infinity();
  return pending_since_ + kEscapeSeconds;
}

void KeyDecoder::Split(bool whole) {
  size_t start = 0;
  while (start < pending_.size()) {
    TerminalKey key;
    const size_t length =
        Decode(std::string_view(pending_).substr(start), whole, &key);
    if (length == 0) break;
    keys_.push_back(std::move(key));
    start += length;
  }
  pending_.erase(0, start);
}

size_t KeyDecoder::Decode(std::string_view bytes, bool whole,
                          TerminalKey* key) const {
  if (bytes[0] != kEscape) return DecodeCharacter(bytes, whole, key);
  if (bytes.size() == 1) {
    if (!whole) return 0;
    *key = {kKeyEscape, 0, ""};
    return 1;
  }
  const char second = bytes[1];
  if (second == '[' || second == 'O') {
    // ESC [ [ A to ESC [ [ E: F1 to F5 on the Linux console.
    if (second == '[' && bytes.size() > 2 && bytes[2] == '[') {
      if (bytes.size() < 4) {
        if (!whole) return 0;
        *key = {};
        return bytes.size();
      }
      const char letter = bytes[3];
      *key = {};
      if (letter >= 'A' && letter <= 'E') key->code = kKeyF1 + (letter - 'A');
      return 4;
    }
    // Parameters (digits, ';' and the private markers '<' '=' '>' '?'),
    // then intermediates, then the final byte.
    size_t end = 2;
    while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3f)
      ++end;
    const size_t parameters_end = end;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2f)
      ++end;
    if (end >= kLongestSequence) {
      *key = {};
      return end;
    }
    if (end == bytes.size()) {
      if (!whole) return 0;
      if (end == 2 && second == 'O') {
        // ESC O and nothing more: Alt+Shift+O.
        *key = {kKeyLetterA + ('O' - 'A'), kShiftHeld | kAltHeld, ""};
        return 2;
      }
      *key = {};
      return end;
    }
    const char final_byte = bytes[end];
    if (final_byte < 0x40 || final_byte > 0x7e) {
      // Broken off by a byte no sequence holds: what came before is one
      // key that cannot be read, and the byte begins the next.
      *key = {};
      return end;
    }
    if (parameters_end != end) {
      *key = {};
    } else {
      *key = ControlSequenceKey(bytes.substr(2, end - 2), final_byte);
    }
    return end + 1;
  }
  if (second == kEscape) {
    // Escape pressed twice, or Escape before a sequence: the first is the
    // Escape key.
    *key = {kKeyEscape, 0, ""};
    return 1;
  }
  // ESC before a character: the character typed with Alt.
  const size_t length = DecodeCharacter(bytes.substr(1), whole, key);
  if (length == 0) return 0;
  key->shift |= kAltHeld;
  key->text.clear();
  return length + 1;
}

size_t KeyDecoder::DecodeCharacter(std::string_view bytes, bool whole,
                                   TerminalKey* key) const {
  const char c = bytes[0];
  const auto byte = static_cast<unsigned char>(c);
  *key = {};
  if (c == '\r' || c == '\n') {
    key->code = kKeyReturn;
  } else if (c == 0x7f || c == 0x08) {
    key->code = kKeyBackspace;
  } else if (c == '\t') {
    key->code = kKeyTab;
  } else if (c == 0) {
    *key = {kKeySpace, kCtrlHeld, ""};  // Ctrl+Space
  } else if (byte >= 0x01 && byte <= 0x1a) {
    *key = {kKeyLetterA + (byte - 1), kCtrlHeld, ""};
  } else if (byte < 0x20) {
    key->shift = kCtrlHeld;  // Ctrl with a punctuation key
  } else if (c == ' ') {
    *key = {kKeySpace, 0, " "};
  } else if (c >= 'a' && c <= 'z') {
    *key = {kKeyLetterA + (c - 'a'), 0, std::string(1, c)};
  } else if (c >= 'A' && c <= 'Z') {
    *key = {kKeyLetterA + (c - 'A'), kShiftHeld, std::string(1, c)};
  } else if (IsDigit(c)) {
    *key = {kKeyDigit0 + (c - '0'), 0, std::string(1, c)};
  } else if (byte < 0x80) {
    key->text.assign(1, c);
    for (int digit = 0; digit < 10; ++digit)
      if (kShiftedDigits[digit] == c)
        *key = {kKeyDigit0 + digit, kShiftHeld, key->text};
    for (const PunctuationKey& p : kPunctuationKeys) {
      if (p.plain == c) key->code = p.code;
      if (p.shifted == c) *key = {p.code, kShiftHeld, key->text};
    }
  } else if (!utf8_) {
    key->text.assign(1, c);
  } else {
    const size_t length = Utf8Length(byte);
    const size_t have = std::min(length, bytes.size());
    if (length == 0 || !Utf8Continues(bytes.substr(0, have))) return 1;
    if (have < length) {
      if (!whole) return 0;
      return have;  // the start of a character whose rest never came
    }
    key->text.assign(bytes.substr(0, length));
    return length;
  }
  return 1;
}

}  // namespace zubit
