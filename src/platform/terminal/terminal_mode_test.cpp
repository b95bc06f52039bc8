// The terminal's settings while the game runs, and after it has ended or
// stopped: the game on a pseudo-terminal of its own, run by a shell as a
// job.
#include "platform/terminal/terminal_mode.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/terminal_host.h"
#include "testing/pseudo_terminal.h"

namespace zubit {
namespace {

// Generous bounds that only a broken game reaches.
constexpr double kWaitSeconds = 10;

// The settings of a terminal that matter to the player.
struct Settings {
  tcflag_t iflag, oflag, cflag, lflag;
  std::vector<cc_t> cc;
  bool operator==(const Settings&) const = default;
  friend void PrintTo(const Settings& s, std::ostream* out) {
    *out << std::hex << "{iflag " << s.iflag << ", oflag " << s.oflag
         << ", cflag " << s.cflag << ", lflag " << s.lflag << "}";
  }
};

Settings SettingsOf(int fd) {
  termios t{};
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  return {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag,
          std::vector<cc_t>(t.c_cc, t.c_cc + NCCS)};
}

bool InGameMode(const Settings& s) {
  return !(s.lflag & ECHO) && !(s.lflag & ICANON) && (s.lflag & ISIG);
}

// The game, until the player types q; a asks a question.
[[noreturn]] void PlayUntilQ() {
  std::string why_not;
  std::unique_ptr<TerminalHost> host =
      TerminalHost::Open(STDIN_FILENO, STDOUT_FILENO, &why_not);
  if (!host) _exit(3);
  bool quit = false;
  host->SetKeyDownHandler([&quit, &host](int code, int) {
    quit = code == 'Q';
    if (code == 'A') host->MessageBox("Q", Buttons::YesNo, " ");
  });
  host->ShowWindow();
  while (!quit) {
    host->WaitForEvent(host->ClockSeconds() + 1);
    host->PumpEvents();
  }
  host->EndProgram();
  _exit(5);  // not reached: EndProgram ends the process
}

// The game on a pseudo-terminal of its own, run as a shell runs a job: a
// session whose controlling terminal it is (the shell), the game in a
// process group of its own in the foreground. The shell takes the terminal
// back when the game stops and gives it again on "fg".
class Job {
 public:
  // `ignore_hangup`: the game and the shell ignore SIGHUP, as under nohup.
  explicit Job(bool ignore_hangup = false) : ignore_hangup_(ignore_hangup) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    before_ = SettingsOf(slave_);
    int to_shell[2], from_shell[2];
    if (pipe(to_shell) != 0 || pipe(from_shell) != 0) return;
    shell_ = fork();
    if (shell_ == 0) {
      close(to_shell[1]);
      close(from_shell[0]);
      close(master_);
      RunShell(to_shell[0], from_shell[1]);
    }
    close(to_shell[0]);
    close(from_shell[1]);
    commands_ = to_shell[1];
    reports_ = from_shell[0];
    ready_ = shell_ > 0 && Read(&game_) && game_ > 0;
  }
  ~Job() {
    if (game_ > 0) kill(game_, SIGKILL);
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, commands_, reports_})
      if (fd >= 0) close(fd);
  }

  bool ready() const { return ready_; }
  pid_t game() const { return game_; }
  int master() const { return master_; }
  // The terminal's settings, as every process on it has them; and as they
  // were before the game started.
  Settings settings() const { return SettingsOf(slave_); }
  const Settings& before() const { return before_; }

  // How the game last changed: stopped, or ended with a wait status.
  struct Change {
    bool stopped = false;
    int status = 0;
  };
  bool NextChange(Change* change) {
    int report[2];
    if (!Read(&report)) return false;
    *change = {report[0] == kStopped, report[1]};
    return true;
  }
  // The shell's "fg".
  void Continue() { ASSERT_EQ(write(commands_, "f", 1), 1); }
  // The terminal emulator goes away.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

 private:
  enum : int { kStopped = 1, kEnded = 2 };

  template <typename T>
  bool Read(T* value) {
    pollfd p{reports_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kWaitSeconds * 1000)) <= 0) return false;
    return read(reports_, value, sizeof *value) ==
           static_cast<ssize_t>(sizeof *value);
  }

  [[noreturn]] void RunShell(int commands, int reports) {
    // The crashes the test makes leave no core file behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    if (ignore_hangup_) signal(SIGHUP, SIG_IGN);
    // Taking the terminal back from a stopped job, as a shell does.
    signal(SIGTTOU, SIG_IGN);
    int go[2];
    if (pipe(go) != 0) _exit(4);
    const pid_t game = fork();
    if (game == 0) {
      close(go[1]);
      setpgid(0, 0);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(4);
      signal(SIGTTOU, SIG_DFL);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      PlayUntilQ();
    }
    setpgid(game, game);
    tcsetpgrp(slave_, game);
    if (write(reports, &game, sizeof game) != sizeof game) _exit(4);
    if (write(go[1], "g", 1) != 1) _exit(4);
    for (;;) {
      int status = 0;
      if (waitpid(game, &status, WUNTRACED) != game) _exit(4);
      if (WIFSTOPPED(status)) {
        tcsetpgrp(slave_, getpgrp());
        const int report[2] = {kStopped, status};
        if (write(reports, report, sizeof report) != sizeof report) _exit(4);
        char command;
        if (read(commands, &command, 1) != 1) _exit(4);
        tcsetpgrp(slave_, game);
        kill(-game, SIGCONT);
        continue;
      }
      const int report[2] = {kEnded, status};
      if (write(reports, report, sizeof report) != sizeof report) _exit(4);
      _exit(0);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int commands_ = -1;
  int reports_ = -1;
  pid_t shell_ = -1;
  pid_t game_ = -1;
  bool ready_ = false;
  bool ignore_hangup_;
  Settings before_;
};

// Waits until the terminal's settings satisfy `wanted`.
bool SettingsBecome(const Job& job, const std::function<bool(Settings)>& wanted) {
  const auto give_up = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(kWaitSeconds);
  while (std::chrono::steady_clock::now() < give_up) {
    if (wanted(job.settings())) return true;
    Sleep(0.005);
  }
  return false;
}

TEST(TerminalMode, TheGameEndsWithThePlayersSettingsBack) {
  // How each end comes: typed on the terminal, or a signal sent; and the
  // wait status it ends with.
  struct Case {
    const char* what;
    std::string typed;
    int signal_sent;
    bool exits;
    int signal_ended;
  } cases[] = {
      {"the game's own end", "q", 0, true, 0},
      {"Ctrl+C", "\x03", 0, false, SIGINT},
      {"Ctrl+\\", "\x1c", 0, false, SIGQUIT},
      {"SIGTERM", "", SIGTERM, false, SIGTERM},
      {"SIGHUP", "", SIGHUP, false, SIGHUP},
      {"a crash", "", SIGABRT, false, SIGABRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    ASSERT_TRUE(job.ready());
    const Settings& before = job.before();
    ASSERT_FALSE(InGameMode(before));
    EXPECT_EQ(ReadFrom(job.master(), kWaitSeconds, "Form1\r\n"), "Form1\r\n");
    EXPECT_TRUE(InGameMode(job.settings()));
    if (!c.typed.empty()) WriteAll(job.master(), c.typed);
    if (c.signal_sent != 0) kill(job.game(), c.signal_sent);
    Job::Change change;
    ASSERT_TRUE(job.NextChange(&change));
    ASSERT_FALSE(change.stopped);
    if (c.exits) {
      EXPECT_TRUE(WIFEXITED(change.status) && WEXITSTATUS(change.status) == 0)
          << change.status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(change.status) &&
                  WTERMSIG(change.status) == c.signal_ended)
          << change.status;
    }
    EXPECT_EQ(job.settings(), before);
  }
}

TEST(TerminalMode, AnEndAtAQuestionEndsItsRow) {
  // The shell's next words begin a line of their own.
  for (const char* end : {"\x03", "\x1c"}) {
    SCOPED_TRACE(end[0] == '\x03' ? "Ctrl+C" : "Ctrl+\\");
    Job job;
    ASSERT_TRUE(job.ready());
    EXPECT_EQ(ReadFrom(job.master(), kWaitSeconds, "Form1\r\n"), "Form1\r\n");
    WriteAll(job.master(), "a");
    const std::string asked = "Q\r\nYes or No, Enter for Yes? ";
    EXPECT_EQ(ReadFrom(job.master(), kWaitSeconds, asked), asked);
    WriteAll(job.master(), end);
    Job::Change change;
    ASSERT_TRUE(job.NextChange(&change));
    EXPECT_TRUE(WIFSIGNALED(change.status));
    EXPECT_EQ(ReadFrom(job.master(), 0.2), "\r\n");
  }
}

TEST(TerminalMode, AHungUpTerminalEndsTheGameThatIgnoresSIGHUP) {
  // Nothing is left to read or to write to: the game ends, rather than
  // waking at once from every wait for ever.
  Job job(/*ignore_hangup=*/true);
  ASSERT_TRUE(job.ready());
  EXPECT_EQ(ReadFrom(job.master(), kWaitSeconds, "Form1\r\n"), "Form1\r\n");
  job.HangUp();
  Job::Change change;
  ASSERT_TRUE(job.NextChange(&change));
  EXPECT_TRUE(WIFEXITED(change.status) && WEXITSTATUS(change.status) == 0)
      << change.status;
}

// A continue is a resume (the last dialog shown again) only where it
// brings the game's mode back: a SIGCONT that finds the game holding the
// terminal, as the second of the two handlers a stop and its continue run
// (on two threads, where SDL's takes the stop), shows nothing twice.
TEST(TerminalMode, OnlyAContinueThatTakesTheTerminalBackIsAResume) {
  struct Case {
    const char* name;
    bool left_first;
    bool resumed;
  };
  for (const Case& c : {Case{"the game has the terminal", false, false},
                        Case{"the game had given it back", true, true}}) {
    SCOPED_TRACE(c.name);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    if (child == 0) {
      // A session of its own, whose foreground the terminal's is.
      setsid();
      if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(10);
      std::string why_not;
      if (!TerminalMode::Enter(slave, &why_not)) _exit(11);
      TerminalMode::TakeResumed();
      if (c.left_first) TerminalMode::Leave();
      raise(SIGCONT);
      const bool resumed = TerminalMode::TakeResumed();
      const bool game_mode = InGameMode(SettingsOf(slave));
      TerminalMode::Leave();
      _exit((resumed ? 1 : 0) | (game_mode ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    close(slave);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_LT(WEXITSTATUS(status), 4) << "set-up failed";
    EXPECT_EQ((WEXITSTATUS(status) & 1) != 0, c.resumed);
    EXPECT_TRUE(WEXITSTATUS(status) & 2) << "not in the game's mode";
  }
}

TEST(TerminalMode, CtrlZGivesTheShellItsTerminalAndFgTakesItBack) {
  Job job;
  ASSERT_TRUE(job.ready());
  const Settings& before = job.before();
  EXPECT_EQ(ReadFrom(job.master(), kWaitSeconds, "Form1\r\n"), "Form1\r\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(InGameMode(job.settings()));
    WriteAll(job.master(), "\x1a");
    Job::Change change;
    ASSERT_TRUE(job.NextChange(&change));
    ASSERT_TRUE(change.stopped);
    EXPECT_EQ(WSTOPSIG(change.status), SIGTSTP);
    EXPECT_EQ(job.settings(), before);
    job.Continue();
    EXPECT_TRUE(SettingsBecome(job, InGameMode));
  }
  // The game takes keys again, and ends as it should.
  WriteAll(job.master(), "q");
  Job::Change change;
  ASSERT_TRUE(job.NextChange(&change));
  EXPECT_FALSE(change.stopped);
  EXPECT_TRUE(WIFEXITED(change.status) && WEXITSTATUS(change.status) == 0);
  EXPECT_EQ(job.settings(), before);
}

}  // namespace
}  // namespace zubit
