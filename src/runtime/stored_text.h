// Text as it is kept in the game's files. The game's strings are UTF-8; a
// line that is not valid UTF-8 (a record kept by the Windows program) is read
// as Windows-1252, where every byte is one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zubit {

class StoredText {
 public:
  // The most characters a stored line holds: the longest name the input box
  // takes. A longer line is cut there.
  static constexpr size_t kMaxLineCharacters = Host::kMaxAnswerCharacters;
  // The UTF-8 byte-order mark, skipped at the start of a file.
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

  // True when `text` is well-formed UTF-8: no stray or missing continuation
  // bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
  static bool IsUtf8(std::string_view text);
  // Each byte as the Windows-1252 character of that number, in UTF-8. The
  // five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
  // become the control characters of the same number, as on Windows.
  static std::string Windows1252ToUtf8(std::string_view bytes);
  // A line as read from a file, in UTF-8 and cut to kMaxLineCharacters.
  static std::string LineFromFile(std::string_view bytes);
};

}  // namespace zubit
