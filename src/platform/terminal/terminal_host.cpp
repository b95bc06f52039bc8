#include "platform/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/boxes.h"
#include "platform/clock-posix.h"
#include "platform/form1_window.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/virtual_keys.h"

namespace zubit {

namespace {

// The question line of a box with one button.
constexpr char kPressEnter[] = "Press Enter. ";
// Between a box's choices, before its last one, and before its default.
constexpr char kChoicesBetween[] = ", ";
constexpr char kChoicesLast[] = " or ";
constexpr char kDefaultBefore[] = ", Enter for ";
constexpr char kQuestionEnd[] = "? ";
// Written below an entry given up with Escape or Ctrl+D.
constexpr char kCancelled[] = "Cancelled.";
// The size of a terminal that does not say.
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;

// With Ctrl: the end of the input, as in a shell.
constexpr int kEndKey = kKeyLetterA + ('D' - 'A');

// The letter that gives a choice: the first of its word.
char ChoiceLetter(const BoxButton& choice) { return choice.name[0]; }

// A box as one question line: its choices in words, then its default, said
// in words so that it is heard ("Yes or No, Enter for No? "); each choice
// is typed by its first letter.
std::string QuestionLine(const Box& box) {
  if (box.count == 1) return kPressEnter;
  std::string line;
  for (int place = 0; place < box.count; ++place) {
    if (place > 0)
      line += place + 1 == box.count ? kChoicesLast : kChoicesBetween;
    line += box.choices[place].name;
  }
  line += kDefaultBefore;
  line += AnswerName(box.default_answer);
  line += kQuestionEnd;
  return line;
}

// The choice a key gives, if any: its letter, in either case.
const BoxButton* ChoiceOfKey(const Box& box, int code) {
  for (int place = 0; place < box.count; ++place) {
    const char letter = ChoiceLetter(box.choices[place]);
    if (code == kKeyLetterA + (std::toupper(letter) - 'A'))
      return &box.choices[place];
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<TerminalHost> TerminalHost::Open(int input, int output,
                                                 std::string* why_not) {
  if (!isatty(input)) {
    *why_not = "standard input is not a terminal";
    return nullptr;
  }
  if (!isatty(output)) {
    *why_not = "standard output is not a terminal";
    return nullptr;
  }
  std::string why;
  if (!TerminalMode::Enter(input, &why)) {
    *why_not = "the terminal: " + why;
    return nullptr;
  }
  return std::unique_ptr<TerminalHost>(new TerminalHost(input, output));
}

TerminalHost::TerminalHost(int input, int output)
    : input_(input),
      output_(output),
      screen_([this](std::string_view character) {
        return text_.Columns(character);
      }),
      keys_(text_.reads_utf8()) {
  TakeSize();
}

TerminalHost::~TerminalHost() { TerminalMode::Leave(); }

// What the terminal shows when the game has the keys: Form1's caption, as a
// screen reader reads a window's title.
void TerminalHost::ShowWindow() { Write(std::string(kFormCaption) + "\n"); }

// The window's surface is the terminal's text: clearing it would erase
// what the screen reader may still be reading, and writing anything would
// be read as noise.
void TerminalHost::ClearWindow() {}

void TerminalHost::PumpEvents() {
  ReadPending();
  const double now = ClockSeconds();
  while (std::optional<TerminalKey> key = keys_.Next(now))
    DeliverKeyDown(key->code, key->shift);
}

void TerminalHost::ShowAgainIfResumed() {
  if (!TerminalMode::TakeResumed()) return;
  WriteBlock(dialog_shown_.empty() ? std::string(kFormCaption) + "\n"
                                   : dialog_shown_,
             /*question=*/false);
}

void TerminalHost::ShowDialog(const std::string& text) {
  // Keys pressed while no question was asked (during a sound, a count)
  // answer none, as keys sent to Form1 never answer a box on the desktop.
  ReadPending();
  keys_.DropKeys();
  // Shown whole now: a resume that came before needs no second showing.
  TerminalMode::TakeResumed();
  dialog_shown_ = text;
  WriteBlock(dialog_shown_, /*question=*/true);
}

void TerminalHost::ReadPending() {
  ShowAgainIfResumed();
  for (;;) {
    pollfd fd{input_, POLLIN, 0};
    const int ready = poll(&fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (fd.revents & POLLIN) {
      char buffer[4096];
      const ssize_t got = read(input_, buffer, sizeof buffer);
      if (got > 0) {
        keys_.Feed(std::string_view(buffer, static_cast<size_t>(got)),
                   ClockSeconds());
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Nothing read from a terminal that has not hung up (no POLLHUP or
      // POLLERR) ends nothing: the game goes on. Nothing read from one that
      // has, or any other failure, ends it below.
      if (got == 0 && !(fd.revents & (POLLHUP | POLLERR))) return;
    }
    // The terminal has gone (hung up, or closed under the game).
    EndProgram();
  }
}

void TerminalHost::WaitForInput(double deadline) {
  pollfd fd{input_, POLLIN, 0};
  if (std::isinf(deadline)) {
    ppoll(&fd, 1, nullptr, nullptr);
    return;
  }
  const timespec timeout = TimeoutOf(deadline - ClockSeconds());
  ppoll(&fd, 1, &timeout, nullptr);
}

void TerminalHost::WaitForEvent(double deadline) {
  for (;;) {
    ReadPending();
    const double now = ClockSeconds();
    // A whole key is waiting, or bytes that count as one by now.
    if (keys_.Ready(now)) return;
    // Wakes a little before the deadline, as SleepUntil does; an escape
    // that has waited long enough to be the Escape key is one.
    const double until = std::min(deadline - kSleepMargin, keys_.Expiry());
    if (until <= now) return;
    WaitForInput(until);
    if (ClockSeconds() >= deadline - kSleepMargin) return;
  }
}

void TerminalHost::SleepUntil(double deadline) {
  // On the clock alone: keys stay queued in the terminal.
  for (;;) {
    const double left = deadline - kSleepMargin - ClockSeconds();
    if (left <= 0) return;
    const timespec timeout = TimeoutOf(left);
    ppoll(nullptr, 0, &timeout, nullptr);
  }
}

TerminalKey TerminalHost::NextKey() {
  for (;;) {
    ReadPending();
    if (std::optional<TerminalKey> key = keys_.Next(ClockSeconds()))
      return *key;
    WaitForInput(keys_.Expiry());
  }
}

std::string TerminalHost::PromptLines(const std::string& prompt,
                                      const std::string& title) const {
  std::string lines;
  // The game's title is one blank; a title with words is a line of its own.
  if (title.find_first_not_of(' ') != std::string::npos) lines = title + "\n";
  lines += prompt;
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  return lines;
}

Answer TerminalHost::MessageBox(const std::string& prompt, Buttons buttons,
                                const std::string& title) {
  const Box& box = BoxOf(buttons);
  // One block, the prompt first: the screen reader reads it, then the
  // question, and the cursor waits after the question.
  ShowDialog(PromptLines(prompt, title) + QuestionLine(box));
  for (;;) {
    const TerminalKey key = NextKey();
    if (key.shift & (kCtrlHeld | kAltHeld)) continue;
    std::optional<Answer> answer;
    if (key.code == kKeyReturn) answer = box.default_answer;
    if (key.code == kKeyEscape) answer = box.escape_answer;
    if (box.count > 1) {
      if (const BoxButton* choice = ChoiceOfKey(box, key.code))
        answer = choice->answer;
    }
    if (!answer) continue;
    dialog_shown_.clear();
    // The answer's word, as the typing would have written it: "OK" for a
    // box with one button.
    const BoxButton* chosen = box.Find(*answer);
    Write(std::string(chosen ? chosen->name : AnswerName(*answer)) + "\n");
    return *answer;
  }
}

std::string TerminalHost::AskText(const std::string& prompt,
                                  const std::string& title) {
  // The prompt, then the line typed into.
  const std::string lines = PromptLines(prompt, title);
  ShowDialog(lines);
  std::vector<std::string> characters;
  for (;;) {
    const TerminalKey key = NextKey();
    if (key.code == kKeyReturn && key.shift == 0) {
      dialog_shown_.clear();
      Write("\n");
      std::string answer;
      for (const std::string& character : characters) answer += character;
      return answer;
    }
    if ((key.code == kKeyEscape && key.shift == 0) ||
        (key.code == kEndKey && key.shift == kCtrlHeld)) {
      // Said, so that what was typed does not look taken.
      dialog_shown_.clear();
      Write(std::string("\n") + kCancelled + "\n");
      return "";
    }
    if (key.code == kKeyBackspace) {
      if (characters.empty()) continue;
      std::string erase;
      for (int i = text_.Columns(characters.back()); i > 0; --i)
        erase += "\b \b";
      WriteBytes(erase);
      screen_.Erased(characters.back());
      TerminalMode::SetAtLineStart(screen_.AtLineStart());
      characters.pop_back();
      dialog_shown_ = lines;
      for (const std::string& character : characters)
        dialog_shown_ += character;
      continue;
    }
    if (key.shift & (kCtrlHeld | kAltHeld)) continue;
    const std::string typed = text_.Typed(key.text);
    if (typed.empty() ||
        characters.size() >= static_cast<size_t>(kMaxAnswerCharacters))
      continue;
    characters.push_back(typed);
    dialog_shown_ += typed;
    // As typed: the terminal wraps the line at its edge itself.
    screen_.Wrote(typed);
    TerminalMode::SetAtLineStart(screen_.AtLineStart());
    WriteBytes(text_.Shown(typed));
  }
}

double TerminalHost::ClockSeconds() { return MonotonicSeconds(); }

CivilDate TerminalHost::Today() { return LocalToday(); }

void TerminalHost::TakeSize() {
  winsize size{};
  if (ioctl(output_, TIOCGWINSZ, &size) != 0) size = {};
  screen_.Resize(size.ws_col > 0 ? size.ws_col : kDefaultColumns,
                 size.ws_row > 0 ? size.ws_row : kDefaultRows);
}

void TerminalHost::Write(const std::string& text) {
  TakeSize();
  const std::string laid = screen_.Lay(text);
  screen_.Wrote(laid);
  TerminalMode::SetAtLineStart(screen_.AtLineStart());
  WriteBytes(text_.Shown(laid));
}

void TerminalHost::WriteBlock(const std::string& text, bool question) {
  TakeSize();
  if (ClockSeconds() >= last_write_ + kRepeatPause) screen_.Settle();
  const std::string laid = screen_.Lay(text);
  if (screen_.ShowsAnyLineOf(laid)) {
    // Scrolls every row the game wrote off the screen, and lets the
    // screen reader see it empty before the block comes.
    Write(std::string(static_cast<size_t>(screen_.rows()) +
                          (screen_.AtLineStart() ? 0 : 1),
                      '\n'));
    SleepUntil(ClockSeconds() + kRepeatPause);
  } else if (screen_.ShowsAnyLineOf(laid, /*or_stood=*/true)) {
    // A row as it stood a moment ago (the last question, before its
    // answer): the block waits until the screen reader has seen it changed.
    SleepUntil(last_write_ + kRepeatPause);
  } else {
    Write(text);
    return;
  }
  // Nothing typed while the block waited answers the question to come.
  if (question) {
    ReadPending();
    keys_.DropKeys();
  }
  Write(text);
}

void TerminalHost::WriteBytes(const std::string& bytes) {
  last_write_ = ClockSeconds();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote =
        write(output_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else if (wrote < 0 && errno == EAGAIN) {
      // A terminal someone made non-blocking: waits until it takes more.
      pollfd fd{output_, POLLOUT, 0};
      poll(&fd, 1, -1);
    } else {
      return;  // the terminal has gone; the next read ends the game
    }
  }
}

void TerminalHost::EndProgram() {
  TerminalMode::Leave();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace zubit
