/*
 * Checks the bytes the record file stores as well as what it reads back. The records under test
 * reach the files through the rig's services, while the tests plant and inspect the same files
 * through the rig's store, so a mistake made alike in writing and reading still shows. Tests on
 * the parameterized fixture run once for each store it is given; the one that needs a write
 * stopped by a file size limit has a disk fixture of its own.
 */
#include "storage/record_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk_files.h"
#include "runtime/stored_text.h"
#include "testing/child_process.h"
#include "testing/sim_rig.h"

namespace zubit {
namespace {

// Each test runs against the memory store and against the disk.
class RecordFileTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  // The fixed day makes the date line a constant, 03-07-2026 with the month first. The body runs
  // after the members below are built, so the rig is ready here.
  RecordFileTest() { rig.host.SetToday({2026, 3, 7}); }
  SimRig rig{GetParam()};
  // The rig must stay declared before these two: members are built in order of declaration, and
  // both take something from it.
  TestStore& store = rig.store;
  RecordFile records{rig.services};
};

INSTANTIATE_TEST_SUITE_P(Stores, RecordFileTest,
                         EveryStore(), StoreKindName());

// What only a real disk does: a write killed, or cut short by the disk.
class RecordFileOnDiskTest : public ::testing::Test {
 protected:
  RecordFileOnDiskTest() { rig.host.SetToday({2026, 3, 7}); }
  SimRig rig{StoreKind::Disk};
  TestStore& store = rig.store;
  RecordFile records{rig.services};
};

TEST_P(RecordFileTest, WritesTheThreeLinesByteForByteAndReadsThemBack) {
  ASSERT_EQ(records.Write("1", "Ann", 23), FileResult::Stored);
  EXPECT_EQ(store.Read("zubit.fl1"), "Ann\r\n 23 \r\n03-07-2026\r\n");
  const RecordEntry entry = records.Read("1");
  EXPECT_EQ(entry.Name, "Ann");
  EXPECT_EQ(entry.Score, 23);
  EXPECT_EQ(entry.Date, "03-07-2026");
  EXPECT_FALSE(store.Exists(DiskFiles::TemporaryName("zubit.fl1")));
}

TEST_P(RecordFileTest, NamesSurviveAsTyped) {
  // A "\r\n" pair becomes one blank, because OneLine skips the '\n' after a '\r'; alone, each
  // becomes a blank of its own. Quotes and outer blanks stay as they are.
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"O'Brien, \"Zub\" King", "O'Brien, \"Zub\" King"},
      {"", ""},  // a cancelled name entry
      {"  spaced  ", "  spaced  "},
      {"two\r\nlines", "two lines"},
      {"a\nb\rc", "a b c"},
  };
  // Every case writes the same file, so each must also replace the longer or shorter record before
  // it without a remainder.
  for (const Case& c : cases) {
    ASSERT_EQ(records.Write("2", c.typed, 7), FileResult::Stored);
    EXPECT_EQ(store.Read("zubit.fl2"),
              std::string(c.stored) + "\r\n 7 \r\n03-07-2026\r\n");
    const RecordEntry entry = records.Read("2");
    EXPECT_EQ(entry.Name, c.stored);
    EXPECT_EQ(entry.Score, 7);
    EXPECT_EQ(entry.Date, "03-07-2026");
  }
}

TEST_P(RecordFileTest, MissingShortAndGarbledFilesReadWhatTheyHold) {
  using namespace std::string_literals;
  // The byte 0xff is not UTF-8 and is read as the character U+00FF, which is C3 BF. The s suffix
  // keeps the zero bytes, where a plain literal would end at the first. Twenty nines are more than
  // 64 bits hold, so that line scores 0.
  struct Case {
    bool exists;
    std::string contents;
    std::string name;
    std::int64_t score;
    std::string date;
  } cases[] = {
      {false, "", "", 0, ""},
      {true, "", "", 0, ""},
      {true, "Ann\r\n", "Ann", 0, ""},
      {true, "Ann\r\n 12 \r\n", "Ann", 12, ""},
      {true, "Ann\r\nlots\r\n01-02-2003\r\n", "Ann", 0, "01-02-2003"},
      {true, "Ann\n12\n01-02-2003", "Ann", 12, "01-02-2003"},
      {true, "\xff\x00\x01\r\n\x00 5\r\n"s, "\xc3\xbf\x00\x01"s, 0, ""},
      {true, "Bob\r\n 99999999999999999999 \r\n01-02-2003\r\n", "Bob", 0,
       "01-02-2003"},
      // Past 32 bits, as a 64-bit build stores it: the same on every build.
      {true, "Bob\r\n 3000000000 \r\n01-02-2003\r\n", "Bob",
       INT64_C(3000000000), "01-02-2003"},
  };
  for (const Case& c : cases) {
    // Without this, a case with no file would read the one an earlier case left.
    store.Remove("zubit.fl3");
    if (c.exists) store.Write("zubit.fl3", c.contents);
    const RecordEntry entry = records.Read("3");
    EXPECT_EQ(entry.Name, c.name);
    EXPECT_EQ(entry.Score, c.score);
    EXPECT_EQ(entry.Date, c.date);
  }
}

// In the first case 1,048,576 letters come before any line break, so the 4096 bytes read hold only
// name. In the second the whole record stands in front and the padding must stay unread.
TEST_P(RecordFileTest, LargeFilesAreReadOnlyAsFarAsTheGameNeeds) {
  const std::string name_line(1 << 20, 'N');
  std::string ten_megabytes = "Ann\r\n 12 \r\n01-02-2003\r\n";
  ten_megabytes.resize(10 << 20, 'x');
  struct Case {
    const char* what;
    std::string contents;
    std::string name;
    std::int64_t score;
    std::string date;
  } cases[] = {
      // Past the first few kilobytes there is no score line to be found.
      {"a megabyte of name", name_line + "\r\n 12 \r\n01-02-2003\r\n",
       std::string(StoredText::kMaxLineCharacters, 'N'), 0, ""},
      {"ten megabytes of file", ten_megabytes, "Ann", 12, "01-02-2003"},
  };
  for (const Case& c : cases) {
    store.Write("zubit.fl1", c.contents);
    // The list of reads grows from case to case, so only the difference tells what this Read did:
    // one read, which the last entry then describes.
    const size_t reads_before = rig.files.reads().size();
    const RecordEntry entry = records.Read("1");
    EXPECT_EQ(entry.Name, c.name) << c.what;
    EXPECT_EQ(entry.Score, c.score) << c.what;
    EXPECT_EQ(entry.Date, c.date) << c.what;
    ASSERT_EQ(rig.files.reads().size(), reads_before + 1) << c.what;
    EXPECT_EQ(rig.files.reads().back().bytes, 4096u) << c.what;
  }
}

TEST_P(RecordFileTest, NamesAreStoredInUtf8AndCutAtTheirLength) {
  // A lone E9 is no UTF-8 and is stored as C3 A9, the same letter in UTF-8. Two marks are given
  // because dropping just one would leave the second to be lost on reading.
  struct Case {
    const char* what;
    std::string typed;
    std::string stored;
  } cases[] = {
      {"UTF-8", "Jos\xC3\xA9 M\xC3\xBCller", "Jos\xC3\xA9 M\xC3\xBCller"},
      {"not UTF-8", "Jos\xE9", "Jos\xC3\xA9"},
      {"too long", std::string(300, 'z'), std::string(255, 'z')},
      // A mark first would be taken for the file's own and lost.
      {"byte-order marks first", "\xEF\xBB\xBF\xEF\xBB\xBFZo\xC3\xAB",
       "Zo\xC3\xAB"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(records.Write("2", c.typed, 7), FileResult::Stored) << c.what;
    EXPECT_EQ(store.Read("zubit.fl2"), c.stored + "\r\n 7 \r\n03-07-2026\r\n")
        << c.what;
    EXPECT_EQ(records.Read("2").Name, c.stored) << c.what;
  }
}

TEST_P(RecordFileTest, UppercaseFileIsFoundReadAndReplacedUnderItsName) {
  store.Write("ZUBIT.FL1", "Bob\r\n 40 \r\n11-12-2025\r\n");
  EXPECT_TRUE(records.Exists("1"));
  EXPECT_TRUE(records.AnyExists());
  const RecordEntry entry = records.Read("1");
  EXPECT_EQ(entry.Name, "Bob");
  EXPECT_EQ(entry.Score, 40);
  ASSERT_EQ(records.Write("1", "Cy", 41), FileResult::Stored);
  EXPECT_EQ(store.Read("ZUBIT.FL1"), "Cy\r\n 41 \r\n03-07-2026\r\n");
  // No second copy beside it, whether or not the file system tells the
  // two names apart.
  EXPECT_EQ(store.files().List(), std::vector<std::string>{"ZUBIT.FL1"});
}

TEST_P(RecordFileTest, AnyExistsLooksAtEveryLevel) {
  EXPECT_FALSE(records.AnyExists());
  // Level 3 is the last digit tried, so a search that ended early would miss it. An empty file
  // counts as existing, though Read would give the empty entry.
  store.Write("zubit.fl3", "");
  EXPECT_TRUE(records.AnyExists());
  EXPECT_FALSE(records.Exists("1"));
}

TEST_P(RecordFileTest, FailedWriteKeepsTheOldRecord) {
  ASSERT_EQ(records.Write("1", "Ann", 23), FileResult::Stored);
  // Something in the way of the temporary file, or a full store, makes the
  // write fail.
  store.BreakWritesOf("zubit.fl1");
  EXPECT_NE(records.Write("1", "Bob", 99), FileResult::Stored);
  EXPECT_EQ(store.Read("zubit.fl1"), "Ann\r\n 23 \r\n03-07-2026\r\n");
}

TEST_F(RecordFileOnDiskTest, KilledOrFullDiskMidWriteLeavesTheOldRecordIntact) {
  // Must come first: where there is no limit, WriteInChild runs nothing and returns neither flag
  // set, which the assertions below would take for a failure.
  if (!kCanLimitFileSize) GTEST_SKIP() << kNoFileSizeLimit;
  ASSERT_EQ(records.Write("1", "Ann", 23), FileResult::Stored);
  const std::string old_record = store.Read("zubit.fl1");
  // The new record is longer than the files may grow.
  const std::string long_name(64, 'x');

  // The name line alone takes 66 bytes, so a limit of 16 is reached inside it. The limit binds the
  // child only, which works on the same disk directory through its copy of the rig.
  const ChildEnd killed = WriteInChild(16, false, [&] {
    return records.Write("1", long_name, 99) == FileResult::Stored;
  });
  ASSERT_TRUE(killed.killed_for_file_size);
  EXPECT_EQ(store.Read("zubit.fl1"), old_record);
  EXPECT_EQ(records.Read("1").Score, 23);

  // With the signal ignored the child outlives the failed write, so Write itself has to notice and
  // report it.
  const ChildEnd full = WriteInChild(16, true, [&] {
    return records.Write("1", long_name, 99) == FileResult::Stored;
  });
  // Checked before the code, which stays 0 for a child that did not exit.
  ASSERT_TRUE(full.exited);
  EXPECT_EQ(full.exit_code, 3) << "the write must report its failure";
  EXPECT_EQ(store.Read("zubit.fl1"), old_record);
  EXPECT_FALSE(store.Exists(DiskFiles::TemporaryName("zubit.fl1")));

  // And the next write that fits replaces it.
  ASSERT_EQ(records.Write("1", "Bob", 24), FileResult::Stored);
  EXPECT_EQ(records.Read("1").Name, "Bob");
}

}  // namespace
}  // namespace zubit
