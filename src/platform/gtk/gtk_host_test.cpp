// The desktop host on a real display with a window manager: run by
// tests/zubit_testing/desktop.py, which gives it a session of its own, X11 or Wayland
// (ZUBIT_SESSION). Keys are real key presses, as a player's would be:
// through the X server (xdotool), or from a virtual keyboard on the Wayland
// compositor's seat (ZUBIT_VIRTUAL_KEYBOARD).
#include "platform/gtk/gtk_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/memory_files.h"
#include "platform/virtual_keys.h"
#include "testing/host_contract.h"
#include "runtime/runtime_services.h"
#include "ui/form1.h"

namespace zubit {
namespace {

GtkHost* host = nullptr;

// Generous bounds that only stop a broken build from hanging the suite.
constexpr double kSafetySeconds = 20;

bool OnWayland() {
  const char* session = std::getenv("ZUBIT_SESSION");
  return session != nullptr && std::string(session) == "wayland";
}

void Press(const std::string& keys) {
  const char* keyboard = std::getenv("ZUBIT_VIRTUAL_KEYBOARD");
  std::string command = "xdotool key --delay 20 " + keys;
  if (OnWayland()) {
    ASSERT_NE(keyboard, nullptr) << "ZUBIT_VIRTUAL_KEYBOARD is not set";
    command = "echo 'key " + keys + "' | " + keyboard + " > /dev/null";
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

double ProcessorSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Pumps until `done` holds; false when it never did.
bool PumpUntil(const std::function<bool()>& done) {
  const double give_up = host->ClockSeconds() + kSafetySeconds;
  while (!done()) {
    if (host->ClockSeconds() > give_up) return false;
    host->WaitForEvent(host->ClockSeconds() + 0.01);
    host->PumpEvents();
  }
  return true;
}

class GtkHostTest : public testing::Test {
 protected:
  void SetUp() override {
    host->SetKeyDownHandler(
        [this](int code, int /*shift*/) { codes_.push_back(code); });
    ASSERT_TRUE(PumpUntil([] { return gtk_window_is_active(host->form1()); }))
        << "Form1 never got the keyboard focus";
    codes_.clear();
  }

  std::vector<int> codes_;
};

TEST_F(GtkHostTest, KeysWaitInTheQueueUntilAPumpDeliversThemInOrder) {
  // Last, a key with no code of its own: a letter of another alphabet,
  // which xdotool puts on a spare key; the Wayland session's fixed US
  // keymap has none, and a key of its own with no code stands in.
  Press(std::string("Left Right Down Up a shift+b shift+1 7 KP_Left Return "
                    "Escape space Tab BackSpace F1 F12 Control_L Alt_L "
                    "Delete ") +
        (OnWayland() ? "XF86Calculator" : "eacute"));
  const std::vector<int> expected = {37,  39,  40, 38, 65, 16, 66, 16,
                                     49,  55,  37, 13, 27, 32, 9,  8,
                                     112, 123, 17, 18, 46, 255};

  // The keys are pending: the wait ends at once and takes none of them.
  const double deadline = host->ClockSeconds() + kSafetySeconds;
  host->WaitForEvent(deadline);
  EXPECT_LT(host->ClockSeconds(), deadline);
  host->SleepUntil(host->ClockSeconds() + 0.05);
  EXPECT_TRUE(codes_.empty());

  ASSERT_TRUE(PumpUntil([&] { return codes_.size() >= expected.size(); }));
  EXPECT_EQ(codes_, expected);
}

TEST_F(GtkHostTest, AKeyEndsAKeyWaitAndOneDuringAPauseWaitsForTheNext) {
  MemoryFiles files;
  RuntimeServices services(*host, files);
  Form1 form(services);

  std::thread presser([] { Press("Right"); });
  form.Pause(0.5);
  presser.join();
  EXPECT_EQ(form.PressedKey, "");

  const double deadline = host->ClockSeconds() + kSafetySeconds;
  form.KeyWait(deadline);
  EXPECT_EQ(form.PressedKey, "39");
  EXPECT_LT(host->ClockSeconds(), deadline);

  presser = std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Press("Down");
  });
  form.KeyWait(host->ClockSeconds() + kSafetySeconds);
  presser.join();
  EXPECT_EQ(form.PressedKey, "40");
}

// A wait that spins keeps a core busy for its whole length; one that
// sleeps uses next to nothing. The screen reader needs that core.
TEST_F(GtkHostTest, WaitsSleepUntilTheirDeadline) {
  MemoryFiles files;
  RuntimeServices services(*host, files);
  Form1 form(services);
  constexpr double kWait = 0.6;

  double start_cpu = ProcessorSeconds();
  const double deadline = host->ClockSeconds() + kWait;
  form.KeyWait(deadline);
  EXPECT_GT(host->ClockSeconds(), deadline);
  EXPECT_EQ(form.PressedKey, "");
  EXPECT_LT(ProcessorSeconds() - start_cpu, kWait / 2);

  start_cpu = ProcessorSeconds();
  const double start = host->ClockSeconds();
  form.Pause(kWait);
  EXPECT_GT(host->ClockSeconds(), start + kWait);
  EXPECT_LT(ProcessorSeconds() - start_cpu, kWait / 2);
}

// What an open dialog looked like, read by a timer inside its modal loop.
struct SeenDialog {
  std::string title;
  std::string focus;  // the focused widget's label, or "entry"
  std::vector<std::string> labels;
  AtkRole role = ATK_ROLE_INVALID;
  std::string entry_name;
  std::string entry_text;
  bool modal = false;
  bool on_form1 = false;
};

void Collect(GtkWidget* widget, SeenDialog* seen) {
  if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget) &&
      !GTK_IS_BUTTON(gtk_widget_get_parent(widget))) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (*text != '\0') seen->labels.push_back(text);
  }
  if (GTK_IS_ENTRY(widget)) {
    seen->entry_name = atk_object_get_name(gtk_widget_get_accessible(widget));
    seen->entry_text = gtk_entry_get_text(GTK_ENTRY(widget));
  }
  // Every child, the window's own parts among them (a title bar that the
  // toolkit draws itself), as the accessibility bus shows them.
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          Collect(child, static_cast<SeenDialog*>(data));
        },
        seen);
}

// One step of a player's answer: keys to press, then, before the next
// step, the event the dialog must have received from them.
struct Step {
  const char* keys;
  GdkEventType awaited = GDK_NOTHING;
};

// Answers the next dialog with `steps` once it has the keyboard focus.
class DialogPlayer {
 public:
  explicit DialogPlayer(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_ = g_timeout_add(20, &DialogPlayer::Tick, this);
  }
  ~DialogPlayer() {
    if (timer_ != 0) g_source_remove(timer_);
    if (presser_.joinable()) presser_.join();
  }

  SeenDialog seen;
  bool opened = false;

 private:
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<DialogPlayer*>(data);
    GtkWidget* grab = gtk_grab_get_current();
    if (grab == nullptr || !GTK_IS_DIALOG(grab)) {
      // Once the dialog has gone and its keys are all pressed, the player
      // is done: a timer left running would keep the main loop busy.
      if (!self->opened || self->pressing_) return G_SOURCE_CONTINUE;
      self->timer_ = 0;
      return G_SOURCE_REMOVE;
    }
    GtkWindow* window = GTK_WINDOW(grab);
    if (!self->opened) {
      if (!gtk_window_is_active(window)) return G_SOURCE_CONTINUE;
      self->opened = true;
      self->Look(window);
      g_signal_connect(grab, "event", G_CALLBACK(&DialogPlayer::OnEvent), self);
    }
    if (self->pressing_) return G_SOURCE_CONTINUE;
    if (self->next_ > 0 &&
        self->steps_[self->next_ - 1].awaited != GDK_NOTHING && !self->arrived_)
      return G_SOURCE_CONTINUE;
    if (self->next_ == self->steps_.size()) {
      self->timer_ = 0;
      return G_SOURCE_REMOVE;
    }
    self->arrived_ = false;
    // The keys go beside the dialog's loop, which takes them as they come,
    // as a player's: a Wayland compositor drops a program that leaves its
    // events unread while a long line is typed.
    if (self->presser_.joinable()) self->presser_.join();
    self->pressing_ = true;
    self->presser_ = std::thread([self, keys = self->steps_[self->next_++].keys] {
      Press(keys);
      self->pressing_ = false;
    });
    return G_SOURCE_CONTINUE;
  }

  static gboolean OnEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<DialogPlayer*>(data);
    if (self->next_ > 0 && event->type == self->steps_[self->next_ - 1].awaited)
      self->arrived_ = true;
    return FALSE;
  }

  void Look(GtkWindow* window) {
    seen.title = gtk_window_get_title(window);
    seen.modal = gtk_window_get_modal(window);
    seen.on_form1 = gtk_window_get_transient_for(window) == host->form1();
    seen.role =
        atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(window)));
    GtkWidget* focus = gtk_window_get_focus(window);
    if (GTK_IS_BUTTON(focus))
      seen.focus = gtk_button_get_label(GTK_BUTTON(focus));
    else if (GTK_IS_ENTRY(focus))
      seen.focus = "entry";
    Collect(GTK_WIDGET(window), &seen);
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  bool arrived_ = false;
  guint timer_ = 0;
  std::atomic<bool> pressing_ = false;
  std::thread presser_;
};

constexpr char kPrompt[] = "First line\nSecond line, \"quoted\" & <b>\n";

struct MessageCase {
  Buttons buttons;
  std::vector<Step> steps;
  Answer answer;
  const char* focus;
};

TEST_F(GtkHostTest, MessageBoxesAnswerAsWindowsOnesDo) {
  const MessageCase cases[] = {
      // OK alone: Escape and the close box are OK too, as on Windows.
      {Buttons::Ok, {{"Return"}}, Answer::Yes, "_OK"},
      {Buttons::Ok, {{"Escape"}}, Answer::Yes, "_OK"},
      {Buttons::Ok, {{"alt+F4"}}, Answer::Yes, "_OK"},
      {Buttons::YesNo, {{"Return"}}, Answer::Yes, "_Yes"},
      {Buttons::YesNoDefaultNo, {{"Return"}}, Answer::No, "_No"},
      {Buttons::YesNoCancel, {{"Return"}}, Answer::Yes, "_Yes"},
      {Buttons::YesNo, {{"Tab"}, {"Return"}}, Answer::No, "_Yes"},
      {Buttons::YesNoCancel, {{"Escape"}}, Answer::Cancel, "_Yes"},
      {Buttons::YesNoCancel, {{"alt+F4"}}, Answer::Cancel, "_Yes"},
      {Buttons::YesNoCancel, {{"alt+n"}}, Answer::No, "_Yes"},
      // A box without Cancel stays open on Escape and on its close box.
      {Buttons::YesNo,
       {{"Escape", GDK_DELETE}, {"alt+F4", GDK_DELETE}, {"Return"}},
       Answer::Yes,
       "_Yes"},
      {Buttons::YesNoDefaultNo,
       {{"Escape", GDK_DELETE},
        {"alt+F4", GDK_DELETE},
        {"shift+Tab"},
        {"Return"}},
       Answer::Yes,
       "_No"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "buttons " << static_cast<int>(c.buttons)
                                    << ", keys " << c.steps.back().keys);
    DialogPlayer player(c.steps);
    EXPECT_EQ(host->MessageBox(kPrompt, c.buttons, " "), c.answer);
    ASSERT_TRUE(player.opened);
    EXPECT_EQ(player.seen.title, " ");
    EXPECT_EQ(player.seen.focus, c.focus);
    EXPECT_EQ(player.seen.labels, std::vector<std::string>{kPrompt});
    EXPECT_EQ(player.seen.role, ATK_ROLE_ALERT);
    EXPECT_TRUE(player.seen.modal);
    EXPECT_TRUE(player.seen.on_form1);
  }
  EXPECT_TRUE(codes_.empty());
}

struct TextCase {
  std::vector<Step> steps;
  std::string answer;
};

TEST_F(GtkHostTest, InputBoxGivesTheTypedTextOnOkAndNothingOtherwise) {
  const TextCase cases[] = {
      {{{"A n n comma space quotedbl Q quotedbl"}, {"Return"}}, "Ann, \"Q\""},
      {{{"x y"}, {"Escape"}}, ""},
      {{{"x y"}, {"alt+c"}}, ""},
      {{{"x y"}, {"alt+F4"}}, ""},
      {{{"Return"}}, ""},
      // No longer than the longest name the game stores.
      {{{[] {
           static std::string keys;
           for (int i = 0; i < 256; ++i) keys += i == 0 ? "x" : " x";
           return keys.c_str();
         }()},
        {"Return"}},
       std::string(255, 'x')},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.answer);
    DialogPlayer player(c.steps);
    EXPECT_EQ(host->AskText(kPrompt, " "), c.answer);
    ASSERT_TRUE(player.opened);
    EXPECT_EQ(player.seen.title, " ");
    EXPECT_EQ(player.seen.focus, "entry");
    EXPECT_EQ(player.seen.entry_text, "");
    EXPECT_EQ(player.seen.entry_name, kPrompt);
    EXPECT_EQ(player.seen.labels, std::vector<std::string>{kPrompt});
    EXPECT_EQ(player.seen.role, ATK_ROLE_DIALOG);
    EXPECT_TRUE(player.seen.modal);
    EXPECT_TRUE(player.seen.on_form1);
  }
  EXPECT_TRUE(codes_.empty());
}

// Keys queued for Form1 when a dialog opens go to the dialog, as on
// Windows; and once it closes, Form1 has the keyboard again, unclicked,
// before the box returns: a dialog opened next must not come before a
// screen reader has heard of Form1.
TEST_F(GtkHostTest, DialogsTakeQueuedKeysAndGiveTheFocusBack) {
  Press("Escape");
  EXPECT_EQ(host->MessageBox(kPrompt, Buttons::YesNoCancel, " "),
            Answer::Cancel);
  EXPECT_TRUE(gtk_window_is_active(host->form1()));
  EXPECT_TRUE(gtk_window_has_toplevel_focus(host->form1()));
  host->PumpEvents();
  EXPECT_TRUE(codes_.empty());

  Press("Left");
  ASSERT_TRUE(PumpUntil([&] { return !codes_.empty(); }));
  EXPECT_EQ(codes_, std::vector<int>{37});
}

// A window manager far behind (stopped for a while as the box closes): the
// box returns only once the window manager has given Form1 the focus back,
// so that the next box cannot open before it and lose the focus to Form1.
TEST_F(GtkHostTest, ABoxWaitsForAWindowManagerFarBehind) {
  const char* manager = std::getenv("DESKTOP_WINDOW_MANAGER_PID");
  if (manager == nullptr) GTEST_SKIP() << "no window manager to stop";
  const pid_t pid = static_cast<pid_t>(std::atol(manager));
  static constexpr double kStoppedSeconds = 3;
  std::thread resume;
  double stopped_at = 0;
  struct Stopper {
    pid_t pid;
    std::thread* resume;
    double* stopped_at;
  } stopper{pid, &resume, &stopped_at};
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Stopper*>(data);
        GtkWidget* grab = gtk_grab_get_current();
        if (grab == nullptr || !gtk_window_is_active(GTK_WINDOW(grab)))
          return G_SOURCE_CONTINUE;
        *s->stopped_at = host->ClockSeconds();
        kill(s->pid, SIGSTOP);
        const pid_t pid = s->pid;
        *s->resume = std::thread([pid] {
          std::this_thread::sleep_for(
              std::chrono::duration<double>(kStoppedSeconds));
          kill(pid, SIGCONT);
        });
        Press("Escape");
        return G_SOURCE_REMOVE;
      },
      &stopper);
  const Answer answer = host->MessageBox(kPrompt, Buttons::YesNoCancel, " ");
  const double returned_at = host->ClockSeconds();
  if (resume.joinable()) resume.join();
  EXPECT_EQ(answer, Answer::Cancel);
  EXPECT_TRUE(gtk_window_is_active(host->form1()));
  EXPECT_GE(returned_at - stopped_at, kStoppedSeconds);
}

// Showing Form1 runs the main loop for a moment; keys that come meanwhile
// wait for the next pump and come in the order pressed, before later ones.
TEST_F(GtkHostTest, KeysWhileTheWindowIsShownWaitForThePumpInOrder) {
  Press("Left Right");
  host->ShowWindow();
  EXPECT_TRUE(codes_.empty()) << "no key before a pump";
  Press("Up");
  ASSERT_TRUE(PumpUntil([&] { return codes_.size() >= 3; }));
  EXPECT_EQ(codes_, (std::vector<int>{37, 39, 38}));
}

TEST_F(GtkHostTest, Form1HasItsCaptionAndPlace) {
  EXPECT_STREQ(gtk_window_get_title(host->form1()), "Form1");
  int width = 0;
  int height = 0;
  gtk_window_get_size(host->form1(), &width, &height);
  EXPECT_EQ(width, 6690 / 15);
  EXPECT_EQ(height, 4140 / 15);
}

}  // namespace

// The host's contract (testing/host_contract.h) on the desktop: each key
// pressed for real, as in the tests above.
class GtkRig {
 public:
  static constexpr double kLateSlack = 0.05;

  GtkRig() {
    zubit::host->SetKeyDownHandler(
        [this](int code, int) { keys_.push_back(code); });
    EXPECT_TRUE(PumpUntil(
        [] { return gtk_window_is_active(zubit::host->form1()); }))
        << "Form1 never got the keyboard focus";
    keys_.clear();
  }
  ~GtkRig() {
    for (std::thread& presser : pressers_) presser.join();
  }

  Host& host() { return *zubit::host; }
  const std::vector<int>& keys() const { return keys_; }
  void Press(int code) { zubit::Press(NameOf(code)); }
  void PressAfter(double seconds, int code) {
    pressers_.emplace_back([seconds, code] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      zubit::Press(NameOf(code));
    });
  }
  // The keys reach the display server before the press returns; the
  // host's wait sees them pending from there.
  void Settle() {}

 private:
  static std::string NameOf(int code) {
    switch (code) {
      case kKeyLeft: return "Left";
      case kKeyRight: return "Right";
      case kKeyDown: return "Down";
      case kKeyLetterA: return "a";
    }
    ADD_FAILURE() << "no key name for " << code;
    return "";
  }

  std::vector<int> keys_;
  std::vector<std::thread> pressers_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, HostContract, GtkRig);

}  // namespace zubit

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<zubit::GtkHost> host = zubit::GtkHost::Open();
  if (!host) {
    std::fprintf(stderr, "no display to test on\n");
    return 1;
  }
  zubit::host = host.get();
  host->ShowWindow();
  return RUN_ALL_TESTS();
}
