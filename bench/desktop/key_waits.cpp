#include "key_waits.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/gtk/gtk_host.h"
#include "platform/sim/memory_files.h"
#include "platform/terminal/terminal_host.h"
#include "runtime/runtime_services.h"
#include "ui/form1.h"

namespace zubit {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Waits measured for their processor time last as long as the game's own
// (its pauses run 0.33 to 0.5 s, its key waits a cue plus an allowance);
// waits measured for their overshoot are short, so that there are many.
constexpr double kShortestGameWait = 0.25;
constexpr double kLongestGameWait = 0.5;
constexpr double kShortestWait = 0.005;
constexpr double kLongestWait = 0.030;
// A key is sent this long after its KeyWait began, at random.
constexpr double kEarliestKey = 0.005;
constexpr double kLatestKey = 0.040;
// The deadline of a KeyWait that expects a key: far past it.
constexpr double kKeyDeadline = 1.0;
constexpr double kWindowLimit = 2.0;

double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

double Now() { return Seconds(Clock::now().time_since_epoch()).count(); }

// The waits as busy polls: the same order of tests, the pump at every
// 1000th poll, and nothing but the clock between.
void SpinKeyWait(Form1& form, RuntimeServices& services, double deadline) {
  form.PressedKey = "";
  for (;;) {
    for (long poll = 1; poll <= Form1::kPollsPerRound; ++poll) {
      if (poll % Form1::kPollsPerPump == 0) services.PumpEvents();
      if (!form.PressedKey.empty()) return;
      if (services.ClockSeconds() > deadline) return;
    }
    if (!form.PressedKey.empty()) return;
    if (services.ClockSeconds() > deadline) return;
  }
}

void SpinPause(RuntimeServices& services, double seconds) {
  const double end = services.ClockSeconds() + seconds;
  while (!(services.ClockSeconds() > end)) {
  }
}

// One way of pressing the right arrow, made and used on the sender's thread.
class KeyPresser {
 public:
  virtual ~KeyPresser() = default;
  virtual bool ok() const = 0;
  // Presses the key; returns once the way has taken it.
  virtual void Press() = 0;
};

// Through the XTest extension, on a display connection of its own, as a
// keyboard would: the key goes to the window with the focus, Form1.
class XTestPress : public KeyPresser {
 public:
  explicit XTestPress(Window form1) : display_(XOpenDisplay(nullptr)) {
    int event, error, major, minor;
    ok_ = display_ != nullptr &&
          XTestQueryExtension(display_, &event, &error, &major, &minor);
    if (!ok_) return;
    right_ = XKeysymToKeycode(display_, XK_Right);
    XSetInputFocus(display_, form1, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }
  ~XTestPress() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const override { return ok_; }
  void Press() override {
    XTestFakeKeyEvent(display_, right_, True, CurrentTime);
    XTestFakeKeyEvent(display_, right_, False, CurrentTime);
    // The server's reply: it has passed the key on.
    XSync(display_, False);
  }

 private:
  Display* display_;
  bool ok_ = false;
  KeyCode right_ = 0;
};

// As a terminal emulator sends it: the sequence written to the
// pseudo-terminal's master side.
class PtyPress : public KeyPresser {
 public:
  explicit PtyPress(int master) : master_(master), ok_(master >= 0) {}
  // False after a write that failed; that key also counts as lost, as
  // nothing reaches the slot.
  bool ok() const override { return ok_; }
  void Press() override {
    static constexpr char kRight[] = "\x1b[C";
    ok_ = write(master_, kRight, sizeof kRight - 1) ==
          static_cast<ssize_t>(sizeof kRight - 1);
  }

 private:
  int master_;
  bool ok_;
};

using MakePresser = std::function<std::unique_ptr<KeyPresser>()>;

// Presses the key on a thread of its own, at the time it is asked to.
class KeySender {
 public:
  explicit KeySender(MakePresser make) : make_(std::move(make)) {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
  }
  ~KeySender() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  bool ok() const { return ok_; }

  // Sends the key `delay` seconds from now; returns at once.
  void SendAfter(double delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
    pending_ = true;
    sent_ = 0;
    changed_.notify_all();
  }
  struct Sent {
    double sent;          // the clock when the key went out
    double acknowledged;  // when the way had taken it
  };
  // The last key, once it has gone out.
  Sent WaitUntilSent() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    return {sent_, acknowledged_};
  }

 private:
  void Run() {
    std::unique_ptr<KeyPresser> press = make_();
    ok_ = press->ok();
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return quit_ || pending_; });
      if (quit_) break;
      const auto when = Clock::now() + Seconds(delay_);
      lock.unlock();
      std::this_thread::sleep_until(when);
      const double sent = Now();
      if (ok_) press->Press();
      const double acknowledged = Now();
      lock.lock();
      sent_ = sent;
      acknowledged_ = acknowledged;
      pending_ = false;
      changed_.notify_all();
    }
  }

  MakePresser make_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool ok_ = false;
  bool quit_ = false;
  bool pending_ = false;
  double delay_ = 0;
  double sent_ = 0;
  double acknowledged_ = 0;
};

using Wait = std::function<double(double seconds)>;  // returns its end

// One wait of `seconds`: the processor time it took, and how far past its
// end it returned.
void MeasureOne(const Wait& wait, double seconds, bool game_length,
                WaitFigures* figures) {
  const double cpu_before = ProcessSeconds();
  const double before = Now();
  const double end = wait(seconds);
  const double after = Now();
  const double cpu = ProcessSeconds() - cpu_before;
  if (game_length) {
    figures->load.push_back(cpu / (after - before));
  } else {
    figures->cost.push_back(cpu);
    figures->overshoot.push_back(after - end);
  }
}

// Our wait and the busy poll in turn, each time for the same random span,
// so that both meet the same load on the machine.
void MeasureWaits(const WaitCounts& counts, std::mt19937& random,
                  const Wait& ours, const Wait& spin, WaitFigures* ours_figures,
                  WaitFigures* spin_figures) {
  struct Kind {
    int repetitions;
    double shortest, longest;
    bool game_length;
  };
  const Kind kinds[] = {
      {counts.game_waits, kShortestGameWait, kLongestGameWait, true},
      {counts.short_waits, kShortestWait, kLongestWait, false},
  };
  for (const Kind& kind : kinds) {
    std::uniform_real_distribution<double> span(kind.shortest, kind.longest);
    for (int i = 0; i < kind.repetitions; ++i) {
      const double seconds = span(random);
      MeasureOne(ours, seconds, kind.game_length, ours_figures);
      MeasureOne(spin, seconds, kind.game_length, spin_figures);
    }
  }
}

using KeyWaitFunction = std::function<void(double deadline)>;

void MeasureKey(KeySender& sender, double delay, Form1& form,
                const double& key_down, const KeyWaitFunction& key_wait,
                KeyFigures* figures) {
  const double deadline = Now() + kKeyDeadline;
  sender.SendAfter(delay);
  key_wait(deadline);
  const double returned = Now();
  const KeySender::Sent sent = sender.WaitUntilSent();
  if (form.PressedKey.empty()) {
    ++figures->lost;
    return;
  }
  figures->latency.push_back(returned - sent.sent);
  figures->to_key_down.push_back(key_down - sent.sent);
  figures->to_server.push_back(sent.acknowledged - sent.sent);
}

// The keys and the waits on a host whose Form1 is shown, the keys pressed
// by `make`'s way.
void MeasureOnHost(const WaitCounts& counts, Host& host,
                   RuntimeServices& services, Form1& form,
                   const MakePresser& make, WaitBench* out) {
  WaitBench& bench = *out;
  // Form1's key-downs, stamped on their way in.
  double key_down = 0;
  host.SetKeyDownHandler([&form, &key_down](int key_code, int shift) {
    key_down = Now();
    form.KeyDown(key_code, shift);
  });

  std::mt19937 random(54321);
  {
    KeySender sender(make);
    if (!sender.ok()) {
      bench.error = "the keys cannot be sent";
      return;
    }
    // One key first, so that the focus has arrived.
    sender.SendAfter(0.05);
    form.KeyWait(Now() + kKeyDeadline);
    sender.WaitUntilSent();
    if (form.PressedKey.empty()) {
      bench.error = "a key sent to Form1 did not arrive";
      return;
    }
    std::uniform_real_distribution<double> delay(kEarliestKey, kLatestKey);
    for (int i = 0; i < counts.keys; ++i) {
      const double after = delay(random);
      MeasureKey(
          sender, after, form, key_down,
          [&form](double deadline) { form.KeyWait(deadline); }, &bench.key);
      MeasureKey(
          sender, after, form, key_down,
          [&form, &services](double deadline) {
            SpinKeyWait(form, services, deadline);
          },
          &bench.spin_key);
    }
  }
  // Lets the last key's release arrive, then takes it, so that no event is
  // waiting when the timed waits begin.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  services.PumpEvents();

  MeasureWaits(
      counts, random,
      [&](double seconds) {
        const double deadline = services.ClockSeconds() + seconds;
        form.KeyWait(deadline);
        return deadline;
      },
      [&](double seconds) {
        const double deadline = services.ClockSeconds() + seconds;
        SpinKeyWait(form, services, deadline);
        return deadline;
      },
      &bench.key_wait, &bench.spin_key_wait);
  MeasureWaits(
      counts, random,
      [&](double seconds) {
        const double start = services.ClockSeconds();
        form.Pause(seconds);
        return start + seconds;
      },
      [&](double seconds) {
        const double start = services.ClockSeconds();
        SpinPause(services, seconds);
        return start + seconds;
      },
      &bench.pause, &bench.spin_pause);
}

}  // namespace

WaitBench MeasureWaits(const WaitCounts& counts) {
  WaitBench bench;
  XInitThreads();
  std::unique_ptr<GtkHost> host = GtkHost::Open();
  if (!host) {
    bench.error = "no display";
    return bench;
  }
  MemoryFiles files;
  RuntimeServices services(*host, files);
  Form1 form(services);
  form.ShowWindow();
  GtkWidget* widget = GTK_WIDGET(host->form1());
  const double shown = Now();
  while (!(gtk_widget_get_mapped(widget) &&
           gdk_window_is_viewable(gtk_widget_get_window(widget))) &&
         Now() - shown < kWindowLimit) {
    services.PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!gtk_widget_get_mapped(widget)) {
    bench.error = "Form1 did not appear";
    return bench;
  }
  const Window form1 = GDK_WINDOW_XID(gtk_widget_get_window(widget));
  MeasureOnHost(
      counts, *host, services, form,
      [form1] { return std::make_unique<XTestPress>(form1); }, &bench);
  return bench;
}

WaitBench MeasureTerminalWaits(const WaitCounts& counts) {
  WaitBench bench;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    bench.error = "no pseudo-terminal";
    return bench;
  }
  {
    std::unique_ptr<TerminalHost> host =
        TerminalHost::Open(slave, slave, &bench.error);
    if (host) {
      MemoryFiles files;
  RuntimeServices services(*host, files);
      Form1 form(services);
      form.ShowWindow();
      MeasureOnHost(
          counts, *host, services, form,
          [master] { return std::make_unique<PtyPress>(master); }, &bench);
    }
  }
  close(slave);
  close(master);
  return bench;
}

}  // namespace zubit
