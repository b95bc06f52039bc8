#include "platform/disk_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_directory.h"

namespace zubit {
namespace {

// The pipes between a test and the child whose write it holds.
int to_test = -1;
int to_child = -1;

// Tells the test the write has reached its slowest point, then waits there
// until the test lets it go on.
void HoldTheWrite() {
  char byte = 'h';
  if (write(to_test, &byte, 1) != 1) _exit(4);
  if (read(to_child, &byte, 1) != 1) _exit(5);
}

TEST(DiskFilesTest, StopSignalDuringAWriteEndsTheProgramRightAfterIt) {
  struct Case {
    int signal_number;
    bool had_file;
  } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, false}};
  for (const Case& c : cases) {
    TestDirectory dir;
    if (c.had_file) dir.Write("zubit.fl1", "old");
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t child = fork();
    if (child == 0) {
      to_test = up[1];
      to_child = down[0];
      DiskFiles::SetFlushedHookForTests(HoldTheWrite);
      const DiskFiles files(dir.path());
      files.Replace("zubit.fl1", "new");
      _exit(0);  // not reached: the held signal ends the program here
    }
    close(up[1]);
    close(down[0]);
    char byte = 0;
    ASSERT_EQ(read(up[0], &byte, 1), 1) << "the write was not held";
    ASSERT_EQ(kill(child, c.signal_number), 0);
    // The signal is taken while the write is held; then it goes on.
    ASSERT_EQ(write(down[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(up[0]);
    close(down[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program was not ended";
    EXPECT_EQ(WTERMSIG(status), c.signal_number);
    EXPECT_EQ(dir.Read("zubit.fl1"), "new");
    EXPECT_FALSE(dir.Exists(DiskFiles::TemporaryName("zubit.fl1")));
  }
}

TEST(DiskFilesTest, StopSignalOutsideAWriteEndsTheProgramAtOnce) {
  // Once a write has set the handlers up, a signal between writes acts as
  // it did before: the program ends of it.
  TestDirectory dir;
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  const pid_t child = fork();
  if (child == 0) {
    const DiskFiles files(dir.path());
    files.Replace("zubit.cfg", " 1 \r\n");
    if (write(up[1], "w", 1) != 1) _exit(4);
    for (;;) pause();
  }
  close(up[1]);
  char byte = 0;
  ASSERT_EQ(read(up[0], &byte, 1), 1);
  close(up[0]);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(dir.Read("zubit.cfg"), " 1 \r\n");
}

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
  const DiskFiles files(dir.path());
  files.RemoveTemporaries({"zubit.cfg", "zubit.fl1", "zubit.fl2", "zubit.fl3"});
  std::vector<std::string> left = files.List();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"notes.new", "zubit.fl1",
                                      "zubit.fl1.new.bak", "zubit.fl4.new"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir.PathOf("zubit.fl3.new")));
  EXPECT_EQ(dir.Read("zubit.fl1"), "Bob\r\n 5 \r\n01-01-2026\r\n");
}

TEST(DiskFilesTest, ALinkInPlaceOfTheTemporaryFileIsNeverWrittenThrough) {
  TestDirectory dir;
  dir.Write("elsewhere", "keep");
  std::filesystem::create_symlink(dir.PathOf("elsewhere"),
                                  dir.PathOf("zubit.fl1.new"));
  const DiskFiles files(dir.path());
  ASSERT_EQ(files.Replace("zubit.fl1", "new"), FileResult::Stored);
  EXPECT_EQ(dir.Read("zubit.fl1"), "new");
  EXPECT_EQ(dir.Read("elsewhere"), "keep");
  EXPECT_FALSE(dir.Exists("zubit.fl1.new"));
}

TEST(DiskFilesTest, ReadsAtMostWhatIsAskedOfAnyFile) {
  TestDirectory dir;
  dir.Write("big", std::string(10 << 20, 'x'));
  const DiskFiles files(dir.path());
  std::string contents;
  ASSERT_TRUE(files.Read("big", 4096, &contents));
  EXPECT_EQ(contents.size(), 4096u);
  ASSERT_TRUE(files.Read("big", 0, &contents));
  EXPECT_EQ(contents, "");
  EXPECT_FALSE(files.Read("missing", 4096, &contents));
}

}  // namespace
}  // namespace zubit
