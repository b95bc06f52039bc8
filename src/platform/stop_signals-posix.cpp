#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace zubit {

namespace {

// The signals that stop the program, from the desktop, the terminal or a
// hung-up session. Their default action ends the process at once; during a
// write it would leave the temporary file. Where the default action is in
// force, a handler takes its place that does the same outside a write and
// holds the signal until the write has ended within one.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the process is doing, for the handler, which may run on any thread.
// A signal held during a write is kept as kHeldBase plus its number, in the
// same word, so that the write's end cannot miss it.
enum : int { kIdle = 0, kWriting = 1, kEnding = 2, kHeldBase = 16 };
std::atomic<int> write_state{kIdle};
static_assert(std::atomic<int>::is_always_lock_free);

// Run just before a stop signal ends the process.
std::atomic<void (*)()> before_end_hook{nullptr};

std::once_flag handlers_installed;

// The default action of `signal`, taken now: the process ends of it, as if
// no handler had been there.
[[noreturn]] void EndBySignal(int signal_number) {
  if (void (*before_end)() = before_end_hook.load()) before_end();
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  raise(signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal_number);  // not reached: the signal ends the process
}

void OnStopSignal(int signal_number) {
  int state = write_state.load();
  for (;;) {
    if (state == kIdle) {
      if (write_state.compare_exchange_weak(state, kEnding))
        EndBySignal(signal_number);
    } else if (state == kWriting) {
      if (write_state.compare_exchange_weak(state, kHeldBase + signal_number))
        return;
    } else {
      return;  // one is held already, or the process is ending
    }
  }
}

void InstallStopHandlers() {
  for (int signal_number : kStopSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    // An ignored signal stays ignored (nohup), and a handler of someone
    // else's stays.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
  std::call_once(handlers_installed, InstallStopHandlers);
  int idle = kIdle;
  held_ = write_state.compare_exchange_strong(idle, kWriting);
  ending_ = !held_ && idle == kEnding;
}

StopSignalsHeld::~StopSignalsHeld() {
  if (!held_) return;
  const int state = write_state.exchange(kIdle);
  if (state >= kHeldBase) EndBySignal(state - kHeldBase);
}

void EndOnStopSignals(void (*before_end)()) {
  before_end_hook.store(before_end);
  std::call_once(handlers_installed, InstallStopHandlers);
}

}  // namespace zubit
