// The game's strings are UTF-8; the Windows API takes UTF-16. These convert
// at that border, and nowhere else.
#pragma once

#include <string>

namespace zubit {

// Bytes that are not UTF-8 become U+FFFD, so that a prompt holding them
// still shows the rest.
std::wstring Widen(const std::string& utf8);
// The same without loss: false, and `utf16` empty, when `utf8` is not UTF-8.
bool WidenStrict(const std::string& utf8, std::wstring* utf16);
std::string Narrow(const std::wstring& utf16);

// The prompt with every line break as CR LF, as Windows' controls break
// lines.
std::string WithCrLf(const std::string& text);

}  // namespace zubit
