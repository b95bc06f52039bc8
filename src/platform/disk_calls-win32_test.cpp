// DiskFiles over the Win32 calls: what Windows refuses comes back as why,
// and leaves the old file.
#include "platform/disk_calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/disk_files.h"
#include "testing/test_directory.h"

namespace zubit {
namespace {

TEST(DiskCallsTest, WhatWindowsRefusesSaysWhyAndLeavesNoTemporary) {
  TestDirectory dir;
  DiskFiles files(dir.path());
  // A folder where the file should be: the rename over it is refused.
  std::filesystem::create_directory(dir.PathOf("zubit.fl1"));
  EXPECT_EQ(files.Replace("zubit.fl1", "new"), FileResult::NoPermission);
  EXPECT_TRUE(std::filesystem::is_directory(dir.PathOf("zubit.fl1")));
  EXPECT_FALSE(dir.Exists(DiskFiles::TemporaryName("zubit.fl1")));
  // A folder where the temporary file should be: its creation is refused.
  ASSERT_EQ(files.Replace("zubit.fl2", "old"), FileResult::Stored);
  std::filesystem::create_directory(
      dir.PathOf(DiskFiles::TemporaryName("zubit.fl2")));
  EXPECT_EQ(files.Replace("zubit.fl2", "new"), FileResult::NoPermission);
  EXPECT_EQ(dir.Read("zubit.fl2"), "old");
}

TEST(DiskCallsTest, AReplaceLandsWholeUnderTheNameItHas) {
  TestDirectory dir;
  DiskFiles files(dir.path());
  dir.Write("ZUBIT.CFG", " 1 \r\n");
  // Windows finds the name whatever its case, and keeps the stored one.
  ASSERT_EQ(files.Replace("zubit.cfg", " 2 \r\n"), FileResult::Stored);
  EXPECT_EQ(files.List(), std::vector<std::string>{"ZUBIT.CFG"});
  EXPECT_EQ(dir.Read("ZUBIT.CFG"), " 2 \r\n");
}

}  // namespace
}  // namespace zubit
