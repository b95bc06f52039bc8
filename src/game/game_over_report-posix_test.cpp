// A new record that cannot be stored, on real folders that refuse it: a
// full or read-only file system, a folder the game may not write in. Each
// is made in a child process, where mounts and limits are its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "game/game_over_report.h"
#include "platform/disk_files.h"
#include "testing/report_rig.h"

namespace zubit {
namespace {

// A folder in which the record cannot be stored, made in a child process
// (mounts there are its own). Gives "" when it is made, or why it cannot be
// made on this machine.
using FolderSetup = std::string (*)(const std::string& folder);

// Makes the child's mounts its own; as root directly, otherwise in a user
// namespace of its own.
std::string OwnMounts() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return "no mount namespace (unshare: " + std::string(strerror(errno)) +
             ")";
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "cannot make the mounts private: " + std::string(strerror(errno));
  return "";
}

std::string MountTmpfs(const std::string& folder, const char* options) {
  std::string why = OwnMounts();
  if (!why.empty()) return why;
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
    return "cannot mount a tmpfs: " + std::string(strerror(errno));
  return "";
}

void WriteBobsRecord(const std::string& folder) {
  std::ofstream(folder + "/zubit.fl1", std::ios::binary) << kBobsRecord;
}

std::string FullTmpfs(const std::string& folder) {
  std::string why = MountTmpfs(folder, "size=64k");
  if (!why.empty()) return why;
  WriteBobsRecord(folder);
  // Filled to the last byte.
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "x", 1) > 0) {
  }
  close(fd);
  return "";
}

std::string FileSizeLimit(const std::string& folder) {
  WriteBobsRecord(folder);
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{8, 8};
  setrlimit(RLIMIT_FSIZE, &limit);
  return "";
}

std::string ReadOnlyMount(const std::string& folder) {
  std::string why = MountTmpfs(folder, "size=64k");
  if (!why.empty()) return why;
  WriteBobsRecord(folder);
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
            nullptr) != 0)
    return "cannot remount read-only: " + std::string(strerror(errno));
  return "";
}

std::string NoWritePermission(const std::string& folder) {
  WriteBobsRecord(folder);
  // Root writes anywhere: the game runs as nobody for this.
  if (getuid() == 0) {
    chmod(folder.c_str(), 0755);
    if (setgid(65534) != 0 || setuid(65534) != 0)
      return "cannot become nobody: " + std::string(strerror(errno));
  } else {
    chmod(folder.c_str(), 0555);
  }
  return "";
}

std::string TemporaryNameTaken(const std::string& folder) {
  WriteBobsRecord(folder);
  std::filesystem::create_directory(folder + "/" +
                                    DiskFiles::TemporaryName("zubit.fl1"));
  return "";
}

struct UnstoredCase {
  const char* name;
  FolderSetup setup;
  const char* message;
};

void PrintTo(const UnstoredCase& c, std::ostream* os) { *os << c.name; }

class UnstoredRecordTest : public ::testing::TestWithParam<UnstoredCase> {};

// What the child saw: the dialogs' prompts and buttons, and the record file
// afterwards; or why its folder could not be made.
struct ChildReport {
  std::string unavailable;
  std::vector<std::string> prompts;
  std::vector<Buttons> buttons;
  std::string record;
};

void Send(int fd, const std::string& text) {
  const std::string packet = std::to_string(text.size()) + "\n" + text;
  for (size_t sent = 0; sent < packet.size();) {
    const ssize_t n = write(fd, packet.data() + sent, packet.size() - sent);
    if (n <= 0) _exit(2);
    sent += static_cast<size_t>(n);
  }
}

std::vector<std::string> Receive(int fd) {
  std::string data;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;)
    data.append(buffer, static_cast<size_t>(n));
  std::vector<std::string> texts;
  for (size_t at = 0; at < data.size();) {
    const size_t end = data.find('\n', at);
    const size_t size = std::stoul(data.substr(at, end - at));
    texts.push_back(data.substr(end + 1, size));
    at = end + 1 + size;
  }
  return texts;
}

ChildReport RunReportInChild(FolderSetup setup) {
  ReportRig rig(9, StoreKind::Disk);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"no pipe", {}, {}, ""};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string why = setup(rig.sim.store.directory().path());
    Send(pipe_fds[1], why);
    if (!why.empty()) _exit(0);
    rig.sim.host.AnswerText("Ann");
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    for (const SimDialog& dialog : rig.sim.host.dialogs()) {
      Send(pipe_fds[1], dialog.prompt);
      Send(pipe_fds[1], std::to_string(static_cast<int>(dialog.buttons)));
    }
    Send(pipe_fds[1], rig.sim.store.Read("zubit.fl1"));
    _exit(0);
  }
  close(pipe_fds[1]);
  const std::vector<std::string> texts = Receive(pipe_fds[0]);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildReport report;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || texts.empty()) {
    report.unavailable = "the child failed";
    return report;
  }
  // Why not, or: prompt and buttons of each dialog, then the record.
  report.unavailable = texts[0];
  if (texts.size() < 2) return report;
  for (size_t i = 1; i + 1 < texts.size() - 1; i += 2) {
    report.prompts.push_back(texts[i]);
    report.buttons.push_back(static_cast<Buttons>(std::stoi(texts[i + 1])));
  }
  report.record = texts.back();
  return report;
}

TEST_P(UnstoredRecordTest, IsSaidWithItsReasonBeforeThePlayAgainQuestion) {
  const UnstoredCase& c = GetParam();
  const ChildReport report = RunReportInChild(c.setup);
  if (report.unavailable == "the child failed") FAIL() << c.name;
  if (!report.unavailable.empty()) GTEST_SKIP() << report.unavailable;
  ASSERT_EQ(report.prompts.size(), 3u);
  EXPECT_EQ(report.prompts[0].substr(0, 14), "Your score of ");
  EXPECT_EQ(report.prompts[1], c.message);
  EXPECT_EQ(report.buttons[1], Buttons::Ok);
  EXPECT_EQ(report.prompts[2], "Would you like to play again");
  EXPECT_EQ(report.record, kBobsRecord) << "the old record stays";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnstoredRecordTest,
    ::testing::Values(
        UnstoredCase{"FullTmpfs", FullTmpfs,
                     "The record could not be stored: the disk is full."},
        UnstoredCase{"FileSizeLimit", FileSizeLimit,
                     "The record could not be stored: the disk is full."},
        UnstoredCase{"ReadOnlyMount", ReadOnlyMount,
                     "The record could not be stored: the disk is read-only."},
        UnstoredCase{"NoWritePermission", NoWritePermission,
                     "The record could not be stored: the game may not write "
                     "in its folder."},
        UnstoredCase{"TemporaryNameTaken", TemporaryNameTaken,
                     "The record could not be stored: the file could not be "
                     "written."}),
    [](const ::testing::TestParamInfo<UnstoredCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace zubit
