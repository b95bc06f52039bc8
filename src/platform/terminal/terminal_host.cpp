#include "platform/terminal/terminal_host.h"

#include <poll.h>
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
#include <utility>

#include "platform/boxes.h"
#include "platform/clock-posix.h"
#include "platform/terminal/terminal_mode.h"

namespace zubit {

namespace {

// What the terminal shows when the game has the keys: Form1's caption, as a
// screen reader reads a window's title.
constexpr char kFormCaption[] = "Form1";

// With Ctrl, the end of the input, as in a shell.
constexpr int kEndKey = kKeyLetterA + ('D' - 'A');
enum : int { kCtrl = 2, kAlt = 4 };

// What a box with one button asks.
constexpr char kEnterLine[] = "Press Enter. ";

// The letter that gives a choice: the first of its word.
char ChoiceLetter(const BoxButton& choice) { return choice.name[0]; }

// Each message box as one question line: its answers, then, in brackets,
// their letters, the default's in capitals, as terminal programs ask.
std::string QuestionLine(const Box& box) {
  if (box.count == 1) return kEnterLine;
  std::string words;
  std::string letters;
  for (int place = 0; place < box.count; ++place) {
    const BoxButton& choice = box.choices[place];
    if (place > 0) {
      words += place == box.count - 1 ? " or " : ", ";
      letters += '/';
    }
    words += choice.name;
    const char letter = ChoiceLetter(choice);
    letters += choice.answer == box.default_answer
                   ? letter
                   : static_cast<char>(std::tolower(letter));
  }
  return words + "? [" + letters + "] ";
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
    : input_(input), output_(output), keys_(text_.reads_utf8()) {}

TerminalHost::~TerminalHost() { TerminalMode::Leave(); }

void TerminalHost::SetKeyDownHandler(KeyDownHandler handler) {
  key_down_ = std::move(handler);
}

void TerminalHost::ShowWindow() { Write(std::string(kFormCaption) + "\n"); }

// The window's surface is the terminal's text: clearing it would erase
// what the screen reader may still be reading, and writing anything would
// be read as noise.
void TerminalHost::ClearWindow() {}

void TerminalHost::PumpEvents() {
  ReadPending();
  const double now = ClockSeconds();
  while (std::optional<TerminalKey> key = keys_.Next(now))
    if (key_down_) key_down_(key->code, key->shift);
}

void TerminalHost::ShowAgainIfResumed() {
  if (!TerminalMode::TakeResumed()) return;
  Write(dialog_shown_.empty() ? std::string(kFormCaption) + "\n"
                              : dialog_shown_);
}

void TerminalHost::ShowDialog(const std::string& text) {
  // Shown whole now: a resume that came before needs no second showing.
  TerminalMode::TakeResumed();
  dialog_shown_ = text;
  Write(dialog_shown_);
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
  // One write, the prompt first: the screen reader reads it, then the
  // question, and the cursor waits after the question.
  ShowDialog(PromptLines(prompt, title) + QuestionLine(box));
  for (;;) {
    const TerminalKey key = NextKey();
    if (key.shift & (kCtrl | kAlt)) continue;
    std::optional<Answer> answer;
    if (key.code == kKeyReturn) answer = box.default_answer;
    if (key.code == kKeyEscape) answer = box.escape_answer;
    if (box.count > 1) {
      if (const BoxButton* choice = ChoiceOfKey(box, key.code))
        answer = choice->answer;
    }
    if (!answer) continue;
    dialog_shown_.clear();
    // The answer as the player's typing would have written it; a box with
    // one button has nothing to write.
    Write(box.count > 1 ? std::string(AnswerName(*answer)) + "\n" : "\n");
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
        (key.code == kEndKey && key.shift == kCtrl)) {
      dialog_shown_.clear();
      Write("\n");
      return "";
    }
    if (key.code == kKeyBackspace) {
      if (characters.empty()) continue;
      std::string erase;
      for (int i = text_.Columns(characters.back()); i > 0; --i)
        erase += "\b \b";
      WriteBytes(erase);
      characters.pop_back();
      dialog_shown_ = lines;
      for (const std::string& character : characters)
        dialog_shown_ += character;
      continue;
    }
    if (key.shift & (kCtrl | kAlt)) continue;
    const std::string typed = text_.Typed(key.text);
    if (typed.empty() ||
        characters.size() >= static_cast<size_t>(kMaxAnswerCharacters))
      continue;
    characters.push_back(typed);
    dialog_shown_ += typed;
    Write(typed);
  }
}

double TerminalHost::ClockSeconds() { return MonotonicSeconds(); }

CivilDate TerminalHost::Today() { return LocalToday(); }

void TerminalHost::Write(const std::string& text) {
  WriteBytes(text_.Shown(text));
}

void TerminalHost::WriteBytes(const std::string& bytes) {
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
