// The terminal host on pseudo-terminals: the keys it reads, its waits, the
// dialogs as a player types at them, and what it shows.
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

#include "platform/terminal/terminal_key_cases.h"
#include "testing/host_contract.h"
#include "testing/pseudo_terminal.h"

namespace zubit {
namespace {

// Generous bounds that only a broken host reaches.
constexpr double kWaitSeconds = 10;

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


  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<TerminalHost> host_;
  std::vector<Key> keys_;
};
// The keys reach the window's handler as the host reads them, an escape
// left alone counting as Escape once its time is up.
TEST_F(HostOnPty, BytesGiveTheKeysOfTheirKeys) {
  Open("C.UTF-8");
  for (const KeyCase& c : TerminalKeyCases()) {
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

// The host's contract (testing/host_contract.h) on a pseudo-terminal: each
// key as a terminal sends it.
class TerminalRig {
 public:
  static constexpr double kLateSlack = 0.05;

  TerminalRig() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::string why_not;
    host_ = TerminalHost::Open(slave_, slave_, &why_not);
    unsetenv("LC_ALL");
    EXPECT_TRUE(host_) << why_not;
    host_->SetKeyDownHandler(
        [this](int code, int) { keys_.push_back(code); });
    host_->ShowWindow();
  }
  ~TerminalRig() {
    for (std::thread& presser : pressers_) presser.join();
    host_.reset();
    close(master_);
    close(slave_);
  }

  Host& host() { return *host_; }
  const std::vector<int>& keys() const { return keys_; }
  void Press(int code) { WriteAll(master_, BytesOf(code)); }
  void PressAfter(double seconds, int code) {
    pressers_.emplace_back([this, seconds, code] {
      Sleep(seconds);
      WriteAll(master_, BytesOf(code));
    });
  }
  // What is written to the master side is readable on the slave side at
  // once; the host's output is read away, so that it never fills.
  void Settle() { ReadFrom(master_, 0.01); }

 private:
  static std::string BytesOf(int code) {
    switch (code) {
      case kKeyLeft: return "\x1b[D";
      case kKeyRight: return "\x1b[C";
      case kKeyDown: return "\x1b[B";
      case kKeyLetterA: return "a";
    }
    ADD_FAILURE() << "no bytes for the key " << code;
    return "";
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<TerminalHost> host_;
  std::vector<int> keys_;
  std::vector<std::thread> pressers_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Terminal, HostContract, TerminalRig);

}  // namespace zubit
