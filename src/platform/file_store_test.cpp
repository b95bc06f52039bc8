// What every store does, on the disk and in memory alike: reads that stop
// where they are asked to, replaces that are whole, names listed as they
// are stored.
#include "platform/file_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/test_store.h"

namespace zubit {
namespace {

class FileStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  TestStore store{GetParam()};
  FileStore& files = store.files();
};

INSTANTIATE_TEST_SUITE_P(Stores, FileStoreTest,
                         EveryStore(), StoreKindName());

TEST_P(FileStoreTest, ReadsAtMostWhatIsAskedOfAnyFile) {
  store.Write("big", std::string(10 << 20, 'x'));
  std::string contents;
  ASSERT_TRUE(files.Read("big", 4096, &contents));
  EXPECT_EQ(contents.size(), 4096u);
  ASSERT_TRUE(files.Read("big", 0, &contents));
  EXPECT_EQ(contents, "");
  EXPECT_FALSE(files.Read("missing", 4096, &contents));
}

TEST_P(FileStoreTest, ReplacesWholeAndListsWhatItHolds) {
  EXPECT_EQ(files.List(), std::vector<std::string>{});
  ASSERT_EQ(files.Replace("zubit.cfg", " 1 \r\n"), FileResult::Stored);
  ASSERT_EQ(files.Replace("zubit.fl1", "Ann\r\n 3 \r\n"), FileResult::Stored);
  // A shorter file in place of a longer one leaves nothing of the old.
  ASSERT_EQ(files.Replace("zubit.fl1", "Bo\r\n"), FileResult::Stored);
  std::vector<std::string> names = files.List();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"zubit.cfg", "zubit.fl1"}));
  std::string contents;
  ASSERT_TRUE(files.Read("zubit.fl1", 4096, &contents));
  EXPECT_EQ(contents, "Bo\r\n");
  EXPECT_EQ(store.Read("zubit.cfg"), " 1 \r\n");
  // Bytes of every value, a file that is empty among them.
  const std::string bytes("\0\xff\r\n\xc3", 5);
  ASSERT_EQ(files.Replace("zubit.fl2", bytes), FileResult::Stored);
  ASSERT_TRUE(files.Read("zubit.fl2", 4096, &contents));
  EXPECT_EQ(contents, bytes);
  ASSERT_EQ(files.Replace("zubit.fl3", ""), FileResult::Stored);
  ASSERT_TRUE(files.Read("zubit.fl3", 4096, &contents));
  EXPECT_EQ(contents, "");
}

}  // namespace
}  // namespace zubit
