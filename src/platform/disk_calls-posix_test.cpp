// The POSIX calls of a write: what lies in the temporary file's place.
#include "platform/disk_calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/disk_files.h"
#include "testing/test_directory.h"

namespace zubit {
namespace {

TEST(DiskCallsTest, ALinkInPlaceOfTheTemporaryFileIsNeverWrittenThrough) {
  TestDirectory dir;
  dir.Write("elsewhere", "keep");
  std::filesystem::create_symlink(dir.PathOf("elsewhere"),
                                  dir.PathOf("zubit.fl1.new"));
  DiskFiles files(dir.path());
  ASSERT_EQ(files.Replace("zubit.fl1", "new"), FileResult::Stored);
  EXPECT_EQ(dir.Read("zubit.fl1"), "new");
  EXPECT_EQ(dir.Read("elsewhere"), "keep");
  EXPECT_FALSE(dir.Exists("zubit.fl1.new"));
}

}  // namespace
}  // namespace zubit
