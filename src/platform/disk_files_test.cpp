#include "platform/disk_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_directory.h"

namespace zubit {
namespace {

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(DiskFilesTest, NamesAreUtf8OnDiskAndBack) {
  TestDirectory dir;
  DiskFiles files(dir.path());
  const std::string name = "Zo\xc3\xab \xe2\x82\xac.txt";  // "Zoë €.txt"
  ASSERT_EQ(files.Replace(name, "x\r\n"), FileResult::Stored);
  // The file system holds the name itself, not its bytes in a code page.
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(dir.path()) / Utf8Path(name)));
  const std::vector<std::string> names = files.List();
  EXPECT_EQ(names, std::vector<std::string>{name});
  std::string contents;
  ASSERT_TRUE(files.Read(name, 100, &contents));
  EXPECT_EQ(contents, "x\r\n");
}

TEST(DiskFilesTest, ReadTakesAtMostItsLimit) {
  TestDirectory dir;
  DiskFiles files(dir.path());
  dir.Write("big", std::string(5000, 'a'));
  std::string contents;
  ASSERT_TRUE(files.Read("big", 10, &contents));
  EXPECT_EQ(contents, std::string(10, 'a'));
  EXPECT_FALSE(files.Read("missing", 10, &contents));
}

}  // namespace
}  // namespace zubit
