// The terminal host on pseudo-terminals: the bytes a terminal sends and the
// keys they give, the dialogs as a player types at them, and the terminal's
// settings while the game runs and after it has ended or stopped.
#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace zubit {
namespace {

// Generous bounds that only a broken host reaches.
constexpr double kWaitSeconds = 10;
// Longer than an escape waits for the rest of its sequence.
constexpr double kGap = 3 * KeyDecoder::kEscapeSeconds;
// Shorter than that: the pieces of one sequence.
constexpr double kSplit = KeyDecoder::kEscapeSeconds / 5;

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(wrote, 0) << std::strerror(errno);
    done += static_cast<size_t>(wrote);
  }
}

// Everything the master side has to read within `seconds`, or until the
// text ends with `until`.
std::string ReadFrom(int fd, double seconds, const std::string& until = "") {
  std::string text;
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return text;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    if (!until.empty() && text.size() >= until.size() &&
        text.compare(text.size() - until.size(), until.size(), until) == 0)
      return text;
  }
}

// What the terminal sends, piece by piece, each after a pause of its own.
struct Piece {
  double after;  // seconds after the piece before
  std::string bytes;
};

// A pseudo-terminal whose slave side the host takes, in this process; the
// locale named for the terminal's text.
class HostOnPty : public ::testing::Test {
 protected:
  void Open(const char* locale) {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    setenv("LC_ALL", locale, 1);
    std::string why_not;
    host_ = TerminalHost::Open(slave_, slave_, &why_not);
    unsetenv("LC_ALL");
    ASSERT_TRUE(host_) << why_not;
    host_->SetKeyDownHandler(
        [this](int code, int shift) { keys_.push_back({code, shift}); });
  }
  void TearDown() override {
    host_.reset();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Sends the pieces while the game pumps, as KeyWait does, then pumps on
  // until the last piece is long past.
  void SendWhilePumping(const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
      Pump(piece.after);
      WriteAll(master_, piece.bytes);
    }
    Pump(kGap);
  }
  void Pump(double seconds) {
    const double end = host_->ClockSeconds() + seconds;
    while (host_->ClockSeconds() < end) {
      host_->WaitForEvent(end);
      host_->PumpEvents();
    }
  }
  // Writes the pieces from a thread of their own while a dialog runs,
  // once the dialog has shown something (a question takes no key typed
  // before it); `after_shown` false: from now on.
  std::thread Sender(std::vector<Piece> pieces, bool after_shown = true) {
    return std::thread([this, pieces, after_shown] {
      if (after_shown) {
        // Readable, not read: what was shown stays for the test to read.
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(kWaitSeconds * 1000));
      }
      for (const Piece& piece : pieces) {
        Sleep(piece.after);
        WriteAll(master_, piece.bytes);
      }
    });
  }

  struct Key {
    int code;
    int shift;
    bool operator==(const Key&) const = default;
    friend void PrintTo(const Key& key, std::ostream* out) {
      *out << "{" << key.code << ", " << key.shift << "}";
    }
  };

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<TerminalHost> host_;
  std::vector<Key> keys_;
};

TEST_F(HostOnPty, BytesGiveTheKeysOfTheirKeys) {
  Open("C.UTF-8");
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<Key> keys;
  } cases[] = {
      {"arrows, ESC [", {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}},
       {{38, 0}, {40, 0}, {39, 0}, {37, 0}}},
      {"arrows, ESC O", {{0, "\x1bOA\x1bOB\x1bOC\x1bOD"}},
       {{38, 0}, {40, 0}, {39, 0}, {37, 0}}},
      {"arrows with Shift, Ctrl, Alt", {{0, "\x1b[1;2C\x1b[1;5D\x1b[1;3B"}},
       {{39, 1}, {37, 2}, {40, 4}}},
      {"a lone Escape", {{0, "\x1b"}}, {{27, 0}}},
      {"Escape, then a letter typed later", {{0, "\x1b"}, {kGap, "x"}},
       {{27, 0}, {88, 0}}},
      {"Escape and a letter at once: Alt", {{0, "\x1bx"}}, {{88, 4}}},
      {"Escape twice", {{0, "\x1b\x1b"}}, {{27, 0}, {27, 0}}},
      {"letters of both cases", {{0, "azAZ"}},
       {{65, 0}, {90, 0}, {65, 1}, {90, 1}}},
      {"digits", {{0, "09"}}, {{48, 0}, {57, 0}}},
      {"Enter, space, Backspace, Tab", {{0, "\r \x7f\t"}},
       {{13, 0}, {32, 0}, {8, 0}, {9, 0}}},
      {"Ctrl with a letter", {{0, "\x01\x04"}}, {{65, 2}, {68, 2}}},
      {"a UTF-8 letter is one key", {{0, "\xc3\xa9\xe2\x82\xac"}},
       {{255, 0}, {255, 0}}},
      {"a UTF-8 letter split across reads", {{0, "\xc3"}, {kSplit, "\xa9"}},
       {{255, 0}}},
      {"a sequence split across reads", {{0, "\x1b["}, {kSplit, "C"}},
       {{39, 0}}},
      {"a sequence with modifiers split", {{0, "\x1b[1;"}, {kSplit, "2D"}},
       {{37, 1}}},
      {"function and editing keys",
       {{0, "\x1bOP\x1b[15~\x1b[3~\x1b[H\x1b[[A"}},
       {{112, 0}, {116, 0}, {46, 0}, {36, 0}, {112, 0}}},
      // Whatever a terminal sends that the table does not know is one key,
      // and never an answer to a cue.
      {"unknown sequences", {{0, "\x1b[99~\x1b[<0;3;4M\x1b[200~\x1b[5q"}},
       {{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
      {"a sequence that never ends", {{0, "\x1b[1;5"}}, {{255, 0}}},
      {"a byte that is no UTF-8", {{0, "\xff" "a"}}, {{255, 0}, {65, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys_.clear();
    SendWhilePumping(c.pieces);
    EXPECT_EQ(keys_, c.keys);
  }
}

TEST_F(HostOnPty, WaitForEventSleepsUntilAKeyOrTheDeadline) {
  Open("C.UTF-8");
  // Nothing comes: the wait lasts to the deadline, within its margin.
  double start = host_->ClockSeconds();
  host_->WaitForEvent(start + 0.1);
  double waited = host_->ClockSeconds() - start;
  EXPECT_GE(waited, 0.1 - 2 * TerminalHost::kSleepMargin);
  EXPECT_LT(waited, 0.1 + 0.05);

  // A key ends it when it comes; the pump hands it over.
  std::thread sender = Sender({{0.05, "\x1b[B"}}, /*after_shown=*/false);
  start = host_->ClockSeconds();
  host_->WaitForEvent(start + kWaitSeconds);
  waited = host_->ClockSeconds() - start;
  sender.join();
  EXPECT_LT(waited, 1.0);
  host_->PumpEvents();
  EXPECT_EQ(keys_, (std::vector<Key>{{40, 0}}));

  // A lone escape ends it once it counts as the Escape key, not before.
  keys_.clear();
  WriteAll(master_, "\x1b");
  start = host_->ClockSeconds();
  host_->WaitForEvent(start + kWaitSeconds);
  waited = host_->ClockSeconds() - start;
  host_->PumpEvents();
  EXPECT_EQ(keys_, (std::vector<Key>{{27, 0}}));
  EXPECT_LT(waited, 1.0);

  // A pause takes no key: it stays for the next pump.
  keys_.clear();
  WriteAll(master_, "\x1b[C");
  start = host_->ClockSeconds();
  host_->SleepUntil(start + 0.05);
  EXPECT_GE(host_->ClockSeconds() - start, 0.05 - 2 * TerminalHost::kSleepMargin);
  EXPECT_TRUE(keys_.empty());
  host_->PumpEvents();
  EXPECT_EQ(keys_, (std::vector<Key>{{39, 0}}));
}

TEST_F(HostOnPty, MessageBoxesAskInOneLineAndWriteTheAnswer) {
  Open("C.UTF-8");
  struct Case {
    const char* what;
    std::string prompt;
    Buttons buttons;
    std::vector<Piece> typed;
    Answer answer;
    std::string shown;  // all the terminal shows, CR LF for each break
  } cases[] = {
      {"Enter takes Yes", "Are you ready to start", Buttons::YesNo,
       {{0, "\r"}}, Answer::Yes,
       "Are you ready to start\r\nYes or No, Enter for Yes? Yes\r\n"},
      {"Enter takes No", "Are you using the sound card for your synthesizer",
       Buttons::YesNoDefaultNo, {{0, "\r"}}, Answer::No,
       "Are you using the sound card for your synthesizer\r\n"
       "Yes or No, Enter for No? No\r\n"},
      {"y and n of either case", "Q1", Buttons::YesNoDefaultNo, {{0, "Y"}},
       Answer::Yes, "Q1\r\nYes or No, Enter for No? Yes\r\n"},
      {"other keys are ignored", "Q2", Buttons::YesNo,
       {{0, "x\x1b[C c"}, {kGap, "n"}}, Answer::No,
       "Q2\r\nYes or No, Enter for Yes? No\r\n"},
      {"Escape does nothing on a Yes/No box", "Q3", Buttons::YesNo,
       {{0, "\x1b"}, {kGap, "n"}}, Answer::No,
       "Q3\r\nYes or No, Enter for Yes? No\r\n"},
      {"Escape is Cancel", "Your score is  0\n\nWould you like to play again",
       Buttons::YesNoCancel, {{0, "\x1b"}}, Answer::Cancel,
       "Your score is  0\r\n\r\nWould you like to play again\r\n"
       "Yes, No or Cancel, Enter for Yes? Cancel\r\n"},
      {"c is Cancel", "Q4", Buttons::YesNoCancel, {{0, "c"}}, Answer::Cancel,
       "Q4\r\nYes, No or Cancel, Enter for Yes? Cancel\r\n"},
      {"Enter takes Yes of three", "Q5", Buttons::YesNoCancel, {{0, "\r"}},
       Answer::Yes, "Q5\r\nYes, No or Cancel, Enter for Yes? Yes\r\n"},
      {"Ctrl or Alt with a letter answers nothing", "Q6", Buttons::YesNo,
       {{0, "\x0e"}, {kGap, "\x1by"}, {kGap, "n"}}, Answer::No,
       "Q6\r\nYes or No, Enter for Yes? No\r\n"},
      {"OK waits for Enter",
       "The record could not be stored: the disk is full.", Buttons::Ok,
       {{0, "yno\x1b[C"}, {kGap, "\r"}}, Answer::Yes,
       "The record could not be stored: the disk is full.\r\n"
       "Press Enter. OK\r\n"},
      {"or Escape, as Windows takes an OK box", "R", Buttons::Ok,
       {{0, "c"}, {kGap, "\x1b"}}, Answer::Yes, "R\r\nPress Enter. OK\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread sender = Sender(c.typed);
    EXPECT_EQ(host_->MessageBox(c.prompt, c.buttons, " "), c.answer);
    sender.join();
    EXPECT_EQ(ReadFrom(master_, 0.05), c.shown);
  }

  // The keys typed in a dialog never reach Form1; a key after the answer
  // is the game's.
  keys_.clear();
  std::thread sender = Sender({{kGap, "\x1b[Cy\x1b[D"}});
  EXPECT_EQ(host_->MessageBox("Q7", Buttons::YesNo, " "), Answer::Yes);
  sender.join();
  host_->PumpEvents();
  EXPECT_EQ(keys_, (std::vector<Key>{{37, 0}}));
  ReadFrom(master_, 0.05);
}

TEST_F(HostOnPty, KeysPressedBeforeAQuestionAnswerNone) {
  Open("C.UTF-8");
  // Typed while the game played a sound and asked nothing: the question
  // takes only what comes after it is shown.
  struct Case {
    const char* what;
    std::string before;
    Buttons buttons;  // a message box; an entry where Ok is not one
    bool entry;
    std::string after;
    Answer answer;
    std::string text;
  } cases[] = {
      {"Enter before an entry", "\r", Buttons::Ok, true, "Ann\r", Answer::Yes,
       "Ann"},
      {"letters and Escape before an entry", "abc\x1b", Buttons::Ok, true,
       "x\r", Answer::Yes, "x"},
      {"Enter before a Yes/No question", "\r", Buttons::YesNo, false, "n",
       Answer::No, ""},
      {"c and Escape before the report", "c\x1b", Buttons::YesNoCancel, false,
       "n", Answer::No, ""},
      {"y before a question whose default is No", "y", Buttons::YesNoDefaultNo,
       false, "\r", Answer::No, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(master_, c.before);
    // Long enough that a lone Escape counts as the Escape key.
    Sleep(kGap);
    std::thread sender = Sender({{kGap, c.after}});
    if (c.entry) {
      EXPECT_EQ(host_->AskText("Name " + std::string(c.what), " "), c.text);
    } else {
      EXPECT_EQ(host_->MessageBox(c.what, c.buttons, " "), c.answer);
    }
    sender.join();
    ReadFrom(master_, 0.05);
  }
}

TEST_F(HostOnPty, LinesBreakBetweenWordsAtTheTerminalsWidth) {
  Open("C.UTF-8");
  struct Case {
    int columns;
    std::string prompt;
    std::string shown;
  } cases[] = {
      {30, "Would you like to read the instructions?",
       "Would you like to read the\r\ninstructions?\r\n"
       "Yes or No, Enter for Yes? Yes\r\n"},
      // After a resize, the next lines take the new width.
      {20, "Do you want to read them again?",
       "Do you want to read\r\nthem again?\r\nYes or No, Enter for\r\n"
       "Yes? Yes\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const winsize size{24, static_cast<unsigned short>(c.columns), 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    std::thread sender = Sender({{kGap, "\r"}});
    EXPECT_EQ(host_->MessageBox(c.prompt, Buttons::YesNo, " "), Answer::Yes);
    sender.join();
    EXPECT_EQ(ReadFrom(master_, 0.05), c.shown);
  }
}

TEST_F(HostOnPty, ABlockWrittenAgainComesAfterAnEmptyScreen) {
  Open("C.UTF-8");
  const std::string kBlock = "Instructions\nYou will first be asked";
  const std::string kShown =
      "Instructions\r\nYou will first be asked\r\nYes or No, Enter for Yes? ";
  std::string rows;
  for (int row = 0; row < 24; ++row) rows += "\r\n";
  // The first time, and a block none of whose lines is on the screen:
  // written at once. The same block again: every row scrolled off first,
  // and the block after a pause, as a change of its own.
  struct Case {
    const char* what;
    std::string prompt;
    std::string before;
    std::string shown;
  } cases[] = {
      {"the first time", kBlock, "", kShown},
      {"again", kBlock, rows, kShown},
      {"another block", "Other", "", "Other\r\nYes or No, Enter for Yes? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer answer = Answer::No;
    std::thread dialog(
        [&] { answer = host_->MessageBox(c.prompt, Buttons::YesNo, " "); });
    const auto start = std::chrono::steady_clock::now();
    if (!c.before.empty()) {
      EXPECT_EQ(ReadFrom(master_, kWaitSeconds, c.before), c.before);
    }
    EXPECT_EQ(ReadFrom(master_, kWaitSeconds, "? "), c.shown);
    const std::chrono::duration<double> waited =
        std::chrono::steady_clock::now() - start;
    if (!c.before.empty()) {
      EXPECT_GE(waited.count(), TerminalHost::kRepeatPause);
    }
    WriteAll(master_, "\r");
    dialog.join();
    EXPECT_EQ(answer, Answer::Yes);
    EXPECT_EQ(ReadFrom(master_, 0.05), "Yes\r\n");
  }
}

TEST_F(HostOnPty, TheInputLineEchoesAndErasesCharacters) {
  Open("C.UTF-8");
  const std::string kPrompt = "Please enter your name: ";
  const std::string kShownPrompt = "Please enter your name: ";
  const std::string many(300, 'x');
  struct Case {
    const char* what;
    std::vector<Piece> typed;
    std::string answer;
    std::string echoed;  // shown after the prompt
  } cases[] = {
      {"a name", {{0, "Ann, \"Q\"\r"}}, "Ann, \"Q\"", "Ann, \"Q\"\r\n"},
      {"Backspace erases a character, not a byte",
       {{0, "Jos\xc3\xa9\x7f\x7f" "e\r"}}, "Joe",
       "Jos\xc3\xa9\b \b\b \be\r\n"},
      {"a wide character takes two columns back",
       {{0, "\xe5\xad\x97\x7f" "A\r"}}, "A", "\xe5\xad\x97\b \b\b \bA\r\n"},
      {"Backspace on an empty line", {{0, "\x7f" "a\r"}}, "a", "a\r\n"},
      {"arrows and control keys type nothing", {{0, "\x1b[Da\x01\tb\r"}},
       "ab", "ab\r\n"},
      // Said, so that the line does not look taken.
      {"Escape gives nothing", {{0, "abc"}, {kGap, "\x1b"}}, "",
       "abc\r\nCancelled.\r\n"},
      {"Ctrl+D gives nothing", {{0, "abc\x04"}}, "",
       "abc\r\nCancelled.\r\n"},
      {"Enter alone gives nothing", {{0, "\r"}}, "", "\r\n"},
      {"at most the longest stored line", {{0, many + "\r"}},
       many.substr(0, Host::kMaxAnswerCharacters),
       many.substr(0, Host::kMaxAnswerCharacters) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A prompt of its own: one on the screen already would come after an
    // empty screen.
    std::thread sender = Sender(c.typed);
    EXPECT_EQ(host_->AskText(kPrompt + c.what + "\n", " "), c.answer);
    sender.join();
    EXPECT_EQ(ReadFrom(master_, 0.05),
              kShownPrompt + c.what + "\r\n" + c.echoed);
  }
}

TEST_F(HostOnPty, AnAsciiTerminalGetsNoStrayBytes) {
  Open("C");
  // A name from an old record, and one with the bytes of a sequence in it:
  // each character the terminal cannot show is one '?', and no control
  // byte reaches it.
  std::thread sender = Sender({{0, "\r"}});
  host_->MessageBox("By Jos\xc3\xa9\nOn \x1b[31m red \xc2\x9b", Buttons::YesNo,
                    " ");
  sender.join();
  EXPECT_EQ(ReadFrom(master_, 0.05),
            "By Jos?\r\nOn ?[31m red ?\r\nYes or No, Enter for Yes? Yes\r\n");

  // A UTF-8 terminal with no locale set: the name is kept as typed, and
  // echoed as the terminal can show it.
  sender = Sender({{0, "Jos\xc3\xa9\r"}});
  EXPECT_EQ(host_->AskText("Name", " "), "Jos\xc3\xa9");
  sender.join();
  EXPECT_EQ(ReadFrom(master_, 0.05), "Name\r\nJos?\r\n");
}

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

TEST(TerminalHostOpen, SaysWhatIsNoTerminal) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string why_not;
  EXPECT_FALSE(TerminalHost::Open(pipe_ends[0], slave, &why_not));
  EXPECT_EQ(why_not, "standard input is not a terminal");
  EXPECT_FALSE(TerminalHost::Open(slave, pipe_ends[1], &why_not));
  EXPECT_EQ(why_not, "standard output is not a terminal");
  for (int fd : {pipe_ends[0], pipe_ends[1], master, slave}) close(fd);
}

}  // namespace
}  // namespace zubit
