/*
 * Writes and reads small files through RuntimeServices, with the store itself used to look at or
 * plant the raw bytes. Checking the bytes apart from the reading keeps a fault shared by writer
 * and reader from cancelling out. The cases cover the written line format, the line ends accepted,
 * and the encoding chosen line by line.
 */
#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/runtime_services.h"
#include "testing/sim_rig.h"

namespace zubit {
namespace {

// Each test against the memory store and against the disk.
class TextFileTest : public EveryStoreTest {};

INSTANTIATE_TEST_SUITE_P(Stores, TextFileTest,
                         EveryStore(), StoreKindName());

TEST_P(TextFileTest, WritesTextAndNumberLinesWithCrLf) {
  TextFile out = services.OpenForWriting("f.txt");
  out.WriteTextLine("Ann, \"the\" best");
  out.WriteNumberLine(42);
  out.WriteTextLine("");
  ASSERT_EQ(out.Close(), FileResult::Stored);
  // The stored bytes show the blanks around 42 and the empty text as a bare CR LF.
  EXPECT_EQ(store.Read("f.txt"), "Ann, \"the\" best\r\n 42 \r\n\r\n");

  std::optional<TextFile> in = services.OpenForReading("f.txt");
  ASSERT_TRUE(in);
  std::string line;
  ASSERT_TRUE(in->ReadLine(&line));
  EXPECT_EQ(line, "Ann, \"the\" best");
  ASSERT_TRUE(in->ReadLine(&line));
  EXPECT_EQ(line, " 42 ");
  // An empty line still returns true; the end of the file is told by the return value, not by the
  // text.
  ASSERT_TRUE(in->ReadLine(&line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(in->ReadLine(&line));
  EXPECT_FALSE(services.OpenForReading("missing.txt"));
}

TEST_P(TextFileTest, ReadsLinesEndedByLfOrUnended) {
  // The last line has no line end and must still be returned, once.
  store.Write("f.txt", "a\nb\r\nc");
  std::optional<TextFile> in = services.OpenForReading("f.txt");
  ASSERT_TRUE(in);
  std::string line;
  for (const char* expected : {"a", "b", "c"}) {
    ASSERT_TRUE(in->ReadLine(&line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(in->ReadLine(&line));
}

TEST_P(TextFileTest, ReadsEveryLineAsUtf8AndSkipsAByteOrderMark) {
  // A mark, a UTF-8 line, a Windows-1252 line, an empty line.
  store.Write("f.txt",
            "\xEF\xBB\xBFJos\xC3\xA9\r\nM\xFCller\r\n\r\n\xEF\xBB\xBFx\r\n");
  std::optional<TextFile> in = services.OpenForReading("f.txt");
  ASSERT_TRUE(in);
  std::string line;
  // Only the mark at the start of the file is skipped.
  for (const char* expected :
       {"Jos\xC3\xA9", "M\xC3\xBCller", "", "\xEF\xBB\xBFx"}) {
    ASSERT_TRUE(in->ReadLine(&line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(in->ReadLine(&line));
}

}  // namespace
}  // namespace zubit
