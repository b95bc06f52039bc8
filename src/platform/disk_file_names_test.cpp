// File names on every system: UTF-8 in the game, the name itself on the
// disk, whatever the system's code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/disk_files.h"
#include "testing/test_directory.h"

namespace zubit {
namespace {

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(DiskFileNamesTest, NamesAreUtf8OnDiskAndBack) {
  TestDirectory dir;
  DiskFiles files(dir.path());
  const std::string name = "Zo\xc3\xab \xe2\x82\xac.txt";  // "Zoë €.txt"
  ASSERT_EQ(files.Replace(name, "x\r\n"), FileResult::Stored);
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(dir.path()) / Utf8Path(name)));
  EXPECT_EQ(files.List(), std::vector<std::string>{name});
  std::string contents;
  ASSERT_TRUE(files.Read(name, 100, &contents));
  EXPECT_EQ(contents, "x\r\n");
  // A killed write's temporary file of that name is found and removed.
  dir.Write(DiskFiles::TemporaryName("zubit.fl1"), "part");
  files.RemoveTemporaries({"zubit.fl1"});
  EXPECT_EQ(files.List(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace zubit
