/*
 * Converts between UTF-8 and the character set of the environment's locale. The constructor picks
 * the set and, unless it is UTF-8, opens one iconv descriptor for each direction; Shown and
 * Columns use the one, Typed the other. Those descriptors carry conversion state even through
 * const methods, so one object must not convert on two threads at once.
 */
#include "platform/terminal/terminal_text.h"

#include <langinfo.h>
#include <wchar.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/utf8.h"

namespace zubit {

namespace {

constexpr char kUtf8[] = "UTF-8";

bool IsUtf8Name(const char* codeset) {
  return std::strcmp(codeset, "UTF-8") == 0 ||
         std::strcmp(codeset, "utf8") == 0;
}

// The names glibc gives the C locale's set.
bool IsAsciiName(const char* codeset) {
  return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
         std::strcmp(codeset, "ASCII") == 0 ||
         std::strcmp(codeset, "US-ASCII") == 0;
}

// Besides the ASCII controls this takes in 0x80 to 0x9f, where 0x9b, for one, can start a terminal
// sequence. '\n' counts too, so Shown tests for it first.
bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

// Runs `convert`'s whole conversion of `in`; false when any of it fails.
bool ConvertAll(iconv_t convert, std::string_view in, std::string* out) {
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  // Back to the initial state, since a conversion that failed earlier may have left the descriptor
  // midway.
  iconv(convert, nullptr, nullptr, nullptr, nullptr);
  std::string input(in);
  char* in_next = input.data();
  size_t in_left = input.size();
  char buffer[64];
  out->clear();
  while (in_left > 0) {
    char* out_next = buffer;
    size_t out_left = sizeof buffer;
    const size_t done = iconv(convert, &in_next, &in_left, &out_next, &out_left);
    out->append(buffer, static_cast<size_t>(out_next - buffer));
    // E2BIG only means that the buffer is full: its bytes are already in `out`, and the loop goes
    // on. After another error `out` may hold part of the text.
    if (done == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  char* out_next = buffer;
  size_t out_left = sizeof buffer;
  // With no input, iconv writes what a stateful set needs to return to its initial state.
  iconv(convert, nullptr, nullptr, &out_next, &out_left);
  out->append(buffer, static_cast<size_t>(out_next - buffer));
  return true;
}

}  // namespace

TerminalText::TerminalText() {
  locale_ = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale_ == static_cast<locale_t>(0))
    locale_ = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  const char* codeset = nl_langinfo_l(CODESET, locale_);
  utf8_ = IsUtf8Name(codeset);
  ascii_ = IsAsciiName(codeset);
  // With UTF-8 both descriptors stay at -1: Shown copies characters through, and Typed returns
  // before it would convert.
  if (!utf8_) {
    const std::string to = std::string(codeset) + "//TRANSLIT";
    to_terminal_ = iconv_open(to.c_str(), kUtf8);
    from_terminal_ = iconv_open(kUtf8, codeset);
  }
}

TerminalText::~TerminalText() {
  // iconv_open also returns -1 when it fails, so this covers both a failed open and none.
  if (to_terminal_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_terminal_);
  if (from_terminal_ != reinterpret_cast<iconv_t>(-1))
    iconv_close(from_terminal_);
  if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
}

std::string TerminalText::Shown(std::string_view text) const {
  std::string shown;
  while (!text.empty()) {
    const Utf8Character c = DecodeUtf8(text);
    // One '?' for each bad byte: a three-byte sequence cut to two gives two.
    if (c.length == 0) {
      shown += kUnshown;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view character = text.substr(0, c.length);
    text.remove_prefix(c.length);
    if (c.value == '\n') {
      shown += '\n';
    } else if (IsControl(c.value)) {
      shown += kUnshown;
    } else if (c.value < 0x80 || utf8_) {
      shown.append(character);
    } else {
      shown += Convert(character);
    }
  }
  return shown;
}

std::string TerminalText::Convert(std::string_view character) const {
  // Transliterated where the set lacks it (é as e in ASCII, under a locale
  // that knows how), in the locale the terminal's text is in.
  const locale_t previous = uselocale(locale_);
  std::string converted;
  const bool ok = ConvertAll(to_terminal_, character, &converted);
  // uselocale changes the whole thread's locale, so it is put back before either return.
  uselocale(previous);
  if (!ok || converted.empty()) return std::string(1, kUnshown);
  return converted;
}

std::string TerminalText::Typed(std::string_view character) const {
  if (character.empty()) return "";
  // A UTF-8 character is taken as one wherever it comes from: with no
  // locale set (LANG unset over SSH) the terminal still sends UTF-8.
  if (IsUtf8(character)) {
    if (IsControl(DecodeUtf8(character).value)) return "";
    return std::string(character);
  }
  // What is left is no UTF-8, such as the single byte 0xE9, which is é in ISO-8859-1.
  if (utf8_) return "";
  std::string converted;
  if (!ConvertAll(from_terminal_, character, &converted)) return "";
  return converted;
}

int TerminalText::Columns(std::string_view character) const {
  if (character.empty()) return 0;
  // Measured as shown: a character transliterated as two letters takes two columns.
  if (!utf8_) return static_cast<int>(Shown(character).size());
  const Utf8Character c = DecodeUtf8(character);
  if (c.length == 0) return 1;
  const locale_t previous = uselocale(locale_);
  // wcwidth goes by the thread's locale, hence the switch. It gives -1 for a control character,
  // counted as 1 like the '?' shown for it.
  const int columns = wcwidth(static_cast<wchar_t>(c.value));
  uselocale(previous);
  return columns < 0 ? 1 : columns;
}

}  // namespace zubit
