// DiskFiles on every system: what a killed write left, and the files' names:
// UTF-8 in the game, the name itself on the disk, whatever the system's code
// page. (What every store does is file_store_test.cpp.)
#include "platform/disk_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_directory.h"

namespace zubit {
namespace {

TEST(DiskFilesTest, KilledWritesLeaveNothingAfterTheNextStart) {
  TestDirectory dir;
  // A write killed outright (SIGKILL, a power cut) left its temporary files
  // beside the old ones, in any letter case.
  dir.Write("zubit.fl1", "Bob\r\n 5 \r\n01-01-2026\r\n");
  dir.Write("zubit.fl1.new", "Ann\r\n 9");
  dir.Write("ZUBIT.FL2.NEW", "");
  dir.Write("Zubit.Cfg.New", " 2");
  // Nothing else goes: other files, a folder of such a name, other levels.
  dir.Write("zubit.fl4.new", "x");
  dir.Write("notes.new", "x");
  dir.Write("zubit.fl1.new.bak", "x");
  std::filesystem::create_directory(dir.PathOf("zubit.fl3.new"));
  DiskFiles files(dir.path());
  files.RemoveTemporaries({"zubit.cfg", "zubit.fl1", "zubit.fl2", "zubit.fl3"});
  std::vector<std::string> left = files.List();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"notes.new", "zubit.fl1",
                                      "zubit.fl1.new.bak", "zubit.fl4.new"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir.PathOf("zubit.fl3.new")));
  EXPECT_EQ(dir.Read("zubit.fl1"), "Bob\r\n 5 \r\n01-01-2026\r\n");
}

// File names on every system.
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
