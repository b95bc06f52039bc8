// The memory store fails as the page's localStorage does: full past its
// quota, refused altogether, and whole or not at all.
#include "platform/sim/memory_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zubit {
namespace {

TEST(MemoryFilesTest, AFullStoreRefusesWhatWouldPassItAndKeepsTheOld) {
  MemoryFiles files;
  ASSERT_EQ(files.Replace("zubit.fl1", "Ann\r\n 5 \r\n"), FileResult::Stored);
  // The quota counts every name and value: room for the file as it is.
  files.SetCapacity(files.used());
  EXPECT_EQ(files.Replace("zubit.fl1", "Ann\r\n 50 \r\n"), FileResult::DiskFull);
  EXPECT_EQ(files.Get("zubit.fl1"), "Ann\r\n 5 \r\n");
  // The old file's room counts for its new contents.
  EXPECT_EQ(files.Replace("zubit.fl1", "Bob\r\n 6 \r\n"), FileResult::Stored);
  EXPECT_EQ(files.Get("zubit.fl1"), "Bob\r\n 6 \r\n");
  EXPECT_EQ(files.Replace("zubit.cfg", ""), FileResult::DiskFull)
      << "a name takes room too";
  EXPECT_EQ(files.List(), std::vector<std::string>{"zubit.fl1"});
  files.SetCapacity(MemoryFiles::kNoLimit);
  EXPECT_EQ(files.Replace("zubit.cfg", " 2 \r\n"), FileResult::Stored);
}

TEST(MemoryFilesTest, ARefusedStoreListsReadsAndStoresNothing) {
  MemoryFiles files;
  files.Put("zubit.fl1", "Ann\r\n 5 \r\n");
  files.SetRefused(true);
  EXPECT_EQ(files.List(), std::vector<std::string>{});
  std::string contents = "untouched";
  EXPECT_FALSE(files.Read("zubit.fl1", 4096, &contents));
  EXPECT_EQ(contents, "untouched");
  EXPECT_EQ(files.Replace("zubit.fl1", "Bob\r\n 6 \r\n"),
            FileResult::NoPermission);
  EXPECT_EQ(files.Get("zubit.fl1"), "Ann\r\n 5 \r\n");
  files.SetRefused(false);
  ASSERT_TRUE(files.Read("zubit.fl1", 4096, &contents));
  EXPECT_EQ(contents, "Ann\r\n 5 \r\n");
}

TEST(MemoryFilesTest, NamesAreExactInEveryLetterCase) {
  MemoryFiles files;
  files.Put("ZUBIT.FL1", "a");
  ASSERT_EQ(files.Replace("zubit.fl1", "b"), FileResult::Stored);
  EXPECT_EQ(files.Get("ZUBIT.FL1"), "a");
  EXPECT_EQ(files.Get("zubit.fl1"), "b");
  std::string contents;
  EXPECT_FALSE(files.Read("Zubit.fl1", 4096, &contents));
  files.Remove("ZUBIT.FL1");
  EXPECT_EQ(files.List(), std::vector<std::string>{"zubit.fl1"});
}

}  // namespace
}  // namespace zubit
