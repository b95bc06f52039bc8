// The game's UTF-8 text as the terminal can show it, and what the player
// types as UTF-8, in the character set the locale names (LC_ALL, LC_CTYPE,
// LANG). The program's own locale is left as it is.
#pragma once

#include <iconv.h>
#include <locale.h>

#include <string>
#include <string_view>

namespace zubit {

class TerminalText {
 public:
  // What a character the terminal cannot show becomes.
  static constexpr char kUnshown = '?';

  // The character set of the locale the environment names; the C locale
  // when it names none that the system has.
  TerminalText();
  ~TerminalText();
  TerminalText(const TerminalText&) = delete;
  TerminalText& operator=(const TerminalText&) = delete;

  // Whether the terminal sends and shows UTF-8.
  bool utf8() const { return utf8_; }
  // Whether the bytes of a UTF-8 character are taken as one character:
  // with UTF-8, and with ASCII, which is what a shell with no locale set
  // (LANG unset over SSH) has while the terminal still sends UTF-8.
  bool reads_utf8() const { return utf8_ || ascii_; }

  // `text` (UTF-8) in the terminal's character set. Line breaks stay; any
  // other control character, a byte that is no UTF-8 and a character the
  // set does not have become kUnshown, so that no stored name can send the
  // terminal a sequence and no character arrives as stray bytes.
  std::string Shown(std::string_view text) const;
  // One character the terminal sent (the text of a TerminalKey) in UTF-8;
  // empty when it is no character.
  std::string Typed(std::string_view character) const;
  // How many columns the character (UTF-8) takes on the terminal.
  int Columns(std::string_view character) const;

 private:
  // One UTF-8 character in the terminal's set, or kUnshown.
  std::string Convert(std::string_view character) const;

  locale_t locale_ = static_cast<locale_t>(0);
  bool utf8_ = false;
  bool ascii_ = false;
  iconv_t to_terminal_ = reinterpret_cast<iconv_t>(-1);
  iconv_t from_terminal_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace zubit
