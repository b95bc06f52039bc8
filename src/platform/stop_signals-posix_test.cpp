// The stop signals during a write and between writes, in child processes
// of their own.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/disk_files.h"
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

TEST(StopSignalsTest, StopSignalDuringAWriteEndsTheProgramRightAfterIt) {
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
      DiskFiles files(dir.path());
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

TEST(StopSignalsTest, StopSignalOutsideAWriteEndsTheProgramAtOnce) {
  // Once a write has set the handlers up, a signal between writes acts as
  // it did before: the program ends of it.
  TestDirectory dir;
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  const pid_t child = fork();
  if (child == 0) {
    DiskFiles files(dir.path());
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

}  // namespace
}  // namespace zubit
