#include "runtime/stored_text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace zubit {

namespace {

// Windows-1252 bytes 0x80 to 0x9F as Unicode code points. The undefined
// bytes keep their own number, as Windows' conversion does.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Every character of the code page lies below U+10000.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The length of the well-formed UTF-8 sequence at `at`; 0 when there is
// none there.
size_t ValidSequenceAt(std::string_view text, size_t at) {
  return DecodeUtf8(text.substr(at)).length;
}

}  // namespace

bool StoredText::IsUtf8(std::string_view text) { return zubit::IsUtf8(text); }

std::string StoredText::Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    // 0xA0 to 0xFF are the Latin-1 characters of the same number.
    const char32_t c = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : b;
    AppendUtf8(c, &out);
  }
  return out;
}

std::string StoredText::LineFromFile(std::string_view bytes) {
  // Looked at only as far as it is kept: a line whose first
  // kMaxLineCharacters characters are UTF-8 is taken as UTF-8, whatever
  // lies past the cut.
  size_t end = 0;
  for (size_t n = 0; n < kMaxLineCharacters && end < bytes.size(); ++n) {
    const size_t length = ValidSequenceAt(bytes, end);
    if (length == 0)
      return Windows1252ToUtf8(bytes.substr(0, kMaxLineCharacters));
    end += length;
  }
  return std::string(bytes.substr(0, end));
}

}  // namespace zubit
