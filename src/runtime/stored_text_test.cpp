/*
 * Feeds tables of raw byte strings to StoredText::LineFromFile and compares the UTF-8 that comes
 * back. The first table settles whether a line is taken as UTF-8 or as Windows-1252; the second
 * holds lines at or over the length limit and settles where they are cut. Both also run IsUtf8
 * over the result, so that a damaged or shortened line must still come out well-formed.
 */
#include "runtime/stored_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zubit {
namespace {

constexpr size_t kMax = StoredText::kMaxLineCharacters;

// The number of UTF-8 characters in valid text.
size_t Characters(const std::string& text) {
  size_t count = 0;
  // Continuation bytes have the form 10xxxxxx, so a character adds one through its first byte
  // alone: for C3 A9, C3 & C0 is C0 and counts, A9 & C0 is 80 and does not.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// In the cut sequence, E2 82 lacks its third byte, so the whole line falls back to one character
// per byte: E2 becomes U+00E2 and 82 becomes U+201A, five bytes of UTF-8 after "ab".
TEST(StoredTextTest, LinesAreTakenAsUtf8OrAsWindows1252) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ASCII", "Ann, \"Q\"", "Ann, \"Q\""},
      {"UTF-8", "Jos\xC3\xA9 M\xC3\xBCller", "Jos\xC3\xA9 M\xC3\xBCller"},
      {"UTF-8, four bytes", "\xF0\x9F\x8E\xB2 Zoe", "\xF0\x9F\x8E\xB2 Zoe"},
      {"Windows-1252", "Jos\xE9 M\xFCller", "Jos\xC3\xA9 M\xC3\xBCller"},
      {"Windows-1252 0x80..0x9F", "\x80\x8A\x99\x9F",
       "\xE2\x82\xAC\xC5\xA0\xE2\x84\xA2\xC5\xB8"},
      {"the undefined bytes keep their number", "\x81\x8D\x8F\x90\x9D",
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"0xA0 and 0xFF", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // Anything that is not UTF-8 makes the whole line Windows-1252.
      {"UTF-8 and a stray byte", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
      {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"past U+10FFFF", "\xF4\x90\x80\x80",
       "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"cut sequence", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredText::LineFromFile(c.bytes), c.text) << c.what;
    EXPECT_TRUE(StoredText::IsUtf8(StoredText::LineFromFile(c.bytes)))
        << c.what;
  }
}

TEST(StoredTextTest, LongLinesAreCutOnACharacterBoundary) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ASCII, one over", std::string(kMax + 1, 'a'), std::string(kMax, 'a')},
      {"ASCII, a megabyte", std::string(1 << 20, 'a'), std::string(kMax, 'a')},
      {"ASCII, exactly the most", std::string(kMax, 'a'),
       std::string(kMax, 'a')},
      {"two-byte characters",
       [] {
         std::string s;
         for (size_t i = 0; i < kMax + 10; ++i) s += "\xC3\xA9";
         return s;
       }(),
       [] {
         std::string s;
         for (size_t i = 0; i < kMax; ++i) s += "\xC3\xA9";
         return s;
       }()},
      // One ASCII byte shifts every euro sign across the byte counts.
      {"three-byte characters after one byte",
       [] {
         std::string s = "x";
         for (size_t i = 0; i < kMax; ++i) s += "\xE2\x82\xAC";
         return s;
       }(),
       [] {
         std::string s = "x";
         // The x uses up one of the kMax characters, which leaves room for kMax - 1 euro signs.
         for (size_t i = 0; i + 1 < kMax; ++i) s += "\xE2\x82\xAC";
         return s;
       }()},
      {"Windows-1252", std::string(kMax + 5, '\xE9'),
       [] {
         std::string s;
         for (size_t i = 0; i < kMax; ++i) s += "\xC3\xA9";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    const std::string line = StoredText::LineFromFile(c.bytes);
    EXPECT_EQ(line, c.text) << c.what;
    EXPECT_TRUE(StoredText::IsUtf8(line)) << c.what;
    EXPECT_LE(Characters(line), kMax) << c.what;
  }
}

}  // namespace
}  // namespace zubit
