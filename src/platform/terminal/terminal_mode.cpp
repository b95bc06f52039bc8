#include "platform/terminal/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/stop_signals.h"

namespace zubit {

namespace {

// The signals of a crash, and Ctrl+\'s quit: the terminal comes back, then
// the signal does what it did before (the default, a core dump, or a
// sanitizer's report).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                                 SIGTRAP, SIGSYS, SIGQUIT};

// The terminal and its two settings, for the signal handlers.
int terminal_fd = -1;
termios players_settings{};
termios game_settings{};
std::atomic<bool> in_game_mode{false};
std::atomic<bool> resumed{false};
std::atomic<bool> at_line_start{true};
struct sigaction crash_actions_before[std::size(kCrashSignals)];

bool InForeground() { return tcgetpgrp(terminal_fd) == getpgrp(); }

void SetGameMode() {
  // A game continued in the background (bg) leaves the terminal to the
  // shell; it takes it when it comes to the foreground again.
  if (terminal_fd < 0 || !InForeground()) return;
  // A continue comes through both handlers, which may run on two threads,
  // and a SIGCONT may come while the game has the terminal: only the one
  // that brings the game's mode back is a resume, so the last dialog is
  // shown again once.
  if (in_game_mode.load()) return;
  if (tcsetattr(terminal_fd, TCSANOW, &game_settings) == 0 &&
      !in_game_mode.exchange(true))
    resumed.store(true);
}

void OnCrash(int signal_number) {
  const int saved_errno = errno;
  TerminalMode::Leave();
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == signal_number)
      sigaction(signal_number, &crash_actions_before[i], nullptr);
  // Held until the handler returns, then acted on as before; a fault
  // that came from an instruction comes again with it anyway.
  raise(signal_number);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  SetGameMode();
  errno = saved_errno;
}

void OnSuspend(int) {
  const int saved_errno = errno;
  TerminalMode::Leave();
  // Stops as the default action would; the shell has the terminal as the
  // player left it until the game is continued.
  signal(SIGTSTP, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Continued here.
  sigprocmask(SIG_BLOCK, &only, nullptr);
  struct sigaction action {};
  action.sa_handler = OnSuspend;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
  SetGameMode();
  errno = saved_errno;
}

void Handle(int signal_number, void (*handler)(int), struct sigaction* before) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, before);
}

}  // namespace

bool TerminalMode::Enter(int fd, std::string* why_not) {
  termios settings{};
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
    *why_not = "it is not a terminal";
    return false;
  }
  players_settings = settings;
  // Every byte as it comes, none echoed; the signal keys keep their
  // signals. Enter arrives as CR, unchanged; Ctrl+S, Ctrl+Q, Ctrl+V and
  // Ctrl+O are keys like any other, so that none can hold the game's
  // output. Output is processed as before, so a line break starts a line.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  settings.c_lflag |= ISIG;
  settings.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
  // A read takes what has come and never waits: the host waits in poll.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  game_settings = settings;
  terminal_fd = fd;

  // A stop signal gives the terminal back just before it ends the game,
  // after a file being written is complete. The handlers are taken once:
  // a second terminal must not take the first one's for what came before.
  static bool handlers_taken = false;
  if (!handlers_taken) {
    handlers_taken = true;
    EndOnStopSignals(&TerminalMode::Leave);
    for (size_t i = 0; i < std::size(kCrashSignals); ++i)
      Handle(kCrashSignals[i], OnCrash, &crash_actions_before[i]);
    struct sigaction before {};
    if (sigaction(SIGTSTP, nullptr, &before) == 0 &&
        before.sa_handler != SIG_IGN)
      Handle(SIGTSTP, OnSuspend, nullptr);
    Handle(SIGCONT, OnContinue, nullptr);
  }

  if (tcsetattr(fd, TCSANOW, &game_settings) != 0) {
    *why_not = std::string("its settings cannot be changed: ") +
               std::strerror(errno);
    terminal_fd = -1;
    return false;
  }
  in_game_mode.store(true);
  return true;
}

bool TerminalMode::TakeResumed() { return resumed.exchange(false); }

void TerminalMode::SetAtLineStart(bool at_start) { at_line_start.store(at_start); }

void TerminalMode::Leave() {
  if (!in_game_mode.exchange(false)) return;
  if (!at_line_start.exchange(true)) {
    // The row's end as the game's output processing writes it.
    const ssize_t wrote = write(terminal_fd, "\n", 1);
    (void)wrote;
  }
  tcsetattr(terminal_fd, TCSANOW, &players_settings);
}

}  // namespace zubit
