/*
 * Each conversion calls Windows twice, first without a buffer to measure, then to fill a string of
 * exactly that length. Sizes are passed explicitly, so embedded nulls survive and no terminator is
 * counted.
 */
#include "platform/win32/text.h"

#include <windows.h>

namespace zubit {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

bool WidenStrict(const std::string& utf8, std::wstring* utf16) {
  utf16->clear();
  // Windows fails on a size of 0, which would make empty text look malformed.
  if (utf8.empty()) return true;
  const int size = static_cast<int>(utf8.size());
  // The flag makes malformed bytes return 0 here instead of being replaced.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                         utf8.data(), size, nullptr, 0);
  if (length <= 0) return false;
  utf16->resize(static_cast<size_t>(length));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size,
                          utf16->data(), length) != length) {
    utf16->clear();
    return false;
  }
  return true;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return std::string();
  const int size = static_cast<int>(utf16.size());
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size,
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

std::string WithCrLf(const std::string& text) {
  std::string result;
  result.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the input, not the result: "a\nb" gains a CR, "a\r\nb" stays as it is, and a
    // lone CR passes through.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

}  // namespace zubit
