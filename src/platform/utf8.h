// UTF-8, read one character at a time: one reading of what a well-formed
// sequence is (no overlong forms, no surrogates, nothing past U+10FFFF),
// for the stored files and the terminal alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace zubit {

struct Utf8Character {
  char32_t value = 0;
  size_t length = 0;  // in bytes; 0 when the text begins with none
};

// The character at the start of `text`; a length of 0 when `text` is empty
// or does not begin with a well-formed sequence.
Utf8Character DecodeUtf8(std::string_view text);

// Whether the whole of `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace zubit
