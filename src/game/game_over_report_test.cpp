#include "game/game_over_report.h"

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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disk_files.h"
#include "runtime/stored_text.h"
#include "testing/sim_rig.h"

namespace zubit {
namespace {

const char kBobsRecord[] = "Bob\r\n 5 \r\n01-01-2026\r\n";

struct ReportRig {
  explicit ReportRig(int score) {
    state.Score = score;
    state.Level = Level::Expert;
    state.LevelDigit = "1";
    state.LevelName = "expert";
    sim.host.SetToday({2026, 3, 7});
  }
  // How often each sound was played, checking every pause on the way.
  int Played(const std::string& file, double pause) const {
    int count = 0;
    for (const SimSound& s : sim.host.Sounds()) {
      if (s.file != file) continue;
      ++count;
      EXPECT_NEAR(s.close - s.play, pause, 1e-6) << file;
    }
    return count;
  }

  SimRig sim;
  RunState state;
  RecordFile records{sim.services};
  GameOverReport report{state, sim.player, sim.services, records};
};

TEST(GameOverReportTest, CountsTheScoreOutInTensAndOnes) {
  struct Case {
    int score, tens, ones;
  } cases[] = {{0, 0, 0},  {1, 0, 1},    {9, 0, 9},   {10, 1, 0},
               {23, 2, 3}, {100, 10, 0}, {109, 10, 9}};
  for (const Case& c : cases) {
    ReportRig rig(c.score);
    rig.sim.dir.Write("zubit.fl1", "Bob\r\n 999 \r\n01-01-2026\r\n");
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    EXPECT_EQ(rig.Played("twisted.wav", 0.5), c.tens) << c.score;
    EXPECT_EQ(rig.Played("one.wav", 0.33), c.ones) << c.score;
    EXPECT_EQ(rig.sim.host.Sounds().size(),
              static_cast<size_t>(c.tens + c.ones));
    // All tens come before the ones.
    const std::vector<std::string> files = rig.sim.host.SoundFiles();
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                               [](const std::string& a, const std::string& b) {
                                 return a == "twisted.wav" && b == "one.wav";
                               }));
  }
}

TEST(GameOverReportTest, NoNewRecordShowsTheScoreAndTheRecord) {
  struct Case {
    int score;
    const char* record;  // nullptr: no record file
    std::string prompt;
  } cases[] = {
      {0, nullptr, "Your score is  0\n\nWould you like to play again"},
      {0, kBobsRecord,
       "Your score is  0\nThe record score for the expert level is  5\n"
       "By Bob\nOn 01-01-2026\n\nWould you like to play again"},
      {5, kBobsRecord,
       "Your score is  5\nThe record score for the expert level is  5\n"
       "By Bob\nOn 01-01-2026\n\nWould you like to play again"},
      {4, kBobsRecord,
       "Your score is  4\nThe record score for the expert level is  5\n"
       "By Bob\nOn 01-01-2026\n\nWould you like to play again"},
      {0, "Bob\r\n 0 \r\n01-01-2026\r\n",
       "Your score is  0\n\nWould you like to play again"},
  };
  for (const Case& c : cases) {
    ReportRig rig(c.score);
    if (c.record) rig.sim.dir.Write("zubit.fl1", c.record);
    rig.sim.host.AnswerMessage(Answer::Cancel);
    EXPECT_EQ(rig.report.RunReport(), Answer::Cancel);
    const std::vector<SimDialog>& dialogs = rig.sim.host.dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, SimDialog::kMessage);
    EXPECT_EQ(dialogs[0].prompt, c.prompt);
    EXPECT_EQ(dialogs[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(dialogs[0].title, " ");
    EXPECT_EQ(rig.sim.dir.Exists("zubit.fl1"), c.record != nullptr);
    if (c.record) {
      EXPECT_EQ(rig.sim.dir.Read("zubit.fl1"), c.record) << "nothing stored";
    }
  }
}

TEST(GameOverReportTest, NewRecordAsksTheNameStoresItThenAsksToPlayAgain) {
  struct Case {
    int score;
    const char* record;
    bool cancel_name;
    const char* stored;
  } cases[] = {
      {23, nullptr, false, "Ann\r\n 23 \r\n03-07-2026\r\n"},
      {6, kBobsRecord, false, "Ann\r\n 6 \r\n03-07-2026\r\n"},
      {1, nullptr, true, "\r\n 1 \r\n03-07-2026\r\n"},
      // A record file without a number scores 0: any score replaces it.
      {1, "garbage", false, "Ann\r\n 1 \r\n03-07-2026\r\n"},
  };
  for (const Case& c : cases) {
    ReportRig rig(c.score);
    if (c.record) rig.sim.dir.Write("zubit.fl1", c.record);
    if (c.cancel_name)
      rig.sim.host.CancelText();
    else
      rig.sim.host.AnswerText("Ann");
    rig.sim.host.AnswerMessage(Answer::Yes);
    EXPECT_EQ(rig.report.RunReport(), Answer::Yes);
    const std::vector<SimDialog>& dialogs = rig.sim.host.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].kind, SimDialog::kText);
    EXPECT_EQ(dialogs[0].prompt, "Your score of " +
                                     RuntimeServices::NumberText(c.score) +
                                     " is the new record for the expert level\n"
                                     "Please enter your name\n");
    EXPECT_EQ(dialogs[1].prompt, "Would you like to play again");
    EXPECT_EQ(dialogs[1].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(rig.sim.dir.Read("zubit.fl1"), c.stored);
  }
}

TEST(GameOverReportTest, RepeatedReportHasAPreRollOnlyWithTheSoundCard) {
  struct Case {
    int speech_output;
    bool heard_once;
    int spaces;
  } cases[] = {{2, false, 0}, {2, true, 5}, {1, true, 0}, {0, true, 0}};
  for (const Case& c : cases) {
    ReportRig rig(3);
    rig.state.SpeechOutput = c.speech_output;
    rig.state.ScoreHeardOnce = c.heard_once;
    rig.sim.dir.Write("zubit.fl1", kBobsRecord);
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    EXPECT_TRUE(rig.state.ScoreHeardOnce);
    EXPECT_EQ(rig.Played("space.wav", 0.5), c.spaces);
    const std::vector<std::string> files = rig.sim.host.SoundFiles();
    ASSERT_EQ(files.size(), static_cast<size_t>(c.spaces + 3));
    EXPECT_EQ(files[c.spaces], "one.wav") << "the pre-roll comes first";
  }
}

TEST(GameOverReportTest, RecordFromAnySystemIsShownAsWritten) {
  using namespace std::string_literals;
  const std::string long_name(1000, 'N');
  struct Case {
    const char* what;
    std::string file;
    std::string by;  // the holder as shown
    int score;       // the record's score as shown
  } cases[] = {
      {"Windows-1252", "Jos\xE9 M\xFCller\r\n 12 \r\n01-01-2026\r\n",
       "Jos\xC3\xA9 M\xC3\xBCller", 12},
      {"UTF-8", "Jos\xC3\xA9 M\xC3\xBCller\r\n 12 \r\n01-01-2026\r\n",
       "Jos\xC3\xA9 M\xC3\xBCller", 12},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBFZo\xC3\xAB\r\n 12 \r\n01-01-2026\r\n", "Zo\xC3\xAB", 12},
      {"a name longer than a name can be",
       long_name + "\r\n 12 \r\n01-01-2026\r\n",
       std::string(StoredText::kMaxLineCharacters, 'N'), 12},
  };
  for (const Case& c : cases) {
    ReportRig rig(0);
    rig.sim.dir.Write("zubit.fl1", c.file);
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    ASSERT_EQ(rig.sim.host.dialogs().size(), 1u) << c.what;
    EXPECT_EQ(rig.sim.host.dialogs()[0].prompt,
              "Your score is  0\nThe record score for the expert level is " +
                  RuntimeServices::NumberText(c.score) + "\nBy " + c.by +
                  "\nOn 01-01-2026\n\nWould you like to play again")
        << c.what;
  }
}

TEST(GameOverReportTest, OverflowingScoreCountsAsZeroAndAnyScoreBeatsIt) {
  ReportRig rig(1);
  rig.sim.dir.Write("zubit.fl1",
                    "Bob\r\n 99999999999999999999 \r\n01-01-2026\r\n");
  rig.sim.host.AnswerText("Ann");
  rig.sim.host.AnswerMessage(Answer::No);
  rig.report.RunReport();
  ASSERT_EQ(rig.sim.host.dialogs().size(), 2u);
  EXPECT_EQ(rig.sim.host.dialogs()[0].kind, SimDialog::kText);
  EXPECT_EQ(rig.sim.dir.Read("zubit.fl1"), "Ann\r\n 1 \r\n03-07-2026\r\n");
}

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
  ReportRig rig(9);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"no pipe", {}, {}, ""};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string why = setup(rig.sim.dir.path());
    Send(pipe_fds[1], why);
    if (!why.empty()) _exit(0);
    rig.sim.host.AnswerText("Ann");
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    for (const SimDialog& dialog : rig.sim.host.dialogs()) {
      Send(pipe_fds[1], dialog.prompt);
      Send(pipe_fds[1], std::to_string(static_cast<int>(dialog.buttons)));
    }
    Send(pipe_fds[1], rig.sim.dir.Read("zubit.fl1"));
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
