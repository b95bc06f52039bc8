#include "platform/gtk/gtk_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <poll.h>

#include "platform/boxes.h"
#include "platform/clock-posix.h"
#include "platform/gtk/cursor_path.h"
#include "platform/gtk/key_codes.h"
#include "platform/virtual_keys.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace zubit {

namespace {

constexpr char kProgramName[] = "zubit";

// When Form1 is shown, the main loop runs until the accessibility bridge
// has registered the program and Form1 is active, so that a screen reader
// hears of the window; before the first dialog, and again when a dialog
// closes, until the bus has fallen quiet as well, so that the reader has
// named Form1 before anything else opens. A dialog opened before the
// window manager has activated Form1
// would have Form1 take the focus from it when the window manager catches
// up, and the screen reader would speak of the two windows out of turn, or
// of one of them not at all: so Form1's activation is waited for as long as
// only a desktop far behind could take.
constexpr double kActivateSeconds = 10.0;
// Where nothing activates windows (an X display without a window manager)
// only the bridge's news is waited for, at most this long.
constexpr double kSettleSeconds = 2.0;
// How long the main loop must have had nothing to do before a screen
// reader's questions about Form1 count as done.
constexpr double kQuietSeconds = 0.05;
// The registry's round trips the bridge's registration may take at most:
// it asks for its place, then, once answered, for the listeners' events.
constexpr int kBridgeRounds = 8;

// The accessibility bridge's connection to the accessibility bus (libatspi
// keeps one, which the bridge took when the toolkit started); null where
// the bridge is turned off, as the bridge itself reads NO_AT_BRIDGE.
DBusConnection* BridgeBus() {
  const char* no_bridge = std::getenv("NO_AT_BRIDGE");
  if (no_bridge != nullptr && std::atoi(no_bridge) == 1) return nullptr;
  return atspi_get_a11y_bus();
}

// One round trip to the registry on `bus`: the registry answers in turn,
// so when this answer is in, so are those to everything asked before it on
// the same connection, queued for the main loop. False when the registry
// did not answer by `seconds`.
bool AskRegistry(DBusConnection* bus, double seconds) {
  DBusMessage* question = dbus_message_new_method_call(
      "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
      "org.a11y.atspi.Registry", "GetRegisteredEvents");
  if (question == nullptr) return false;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* answer = dbus_connection_send_with_reply_and_block(
      bus, question, std::max(1, static_cast<int>(seconds * 1000)), &error);
  dbus_message_unref(question);
  dbus_error_free(&error);
  if (answer == nullptr) return false;
  dbus_message_unref(answer);
  return true;
}

constexpr int kDialogBorder = 12;
constexpr int kDialogSpacing = 6;

// A button's label: its word, with its first letter the mnemonic, as GTK's
// own Yes, No, OK and Cancel have it.
std::string ButtonLabel(std::string_view name) {
  return "_" + std::string(name);
}

// Whether something on the desktop activates windows: an X window manager
// that takes activation requests, or a Wayland compositor.
bool WindowsAreActivated(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    return gdk_x11_screen_supports_net_wm_hint(
        gdk_display_get_default_screen(display),
        gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
#endif
  (void)display;
  return true;
}

// Text the toolkit can show: a prompt holding bytes that are not UTF-8 (a
// record holder's name from an old file, say) would otherwise show nothing.
std::string ValidText(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), text.size());
  std::string result(valid);
  g_free(valid);
  return result;
}

// Where the toolkit draws a message box's title bar itself (as on Wayland),
// the bar shows the box's title, a blank, in a label of the box, which a
// screen reader reads with the prompt. The bar keeps its place and loses
// the label, so the box reads as one whose title bar the window manager
// draws: the prompt alone.
void RemoveTitleLabel(GtkWindow* window) {
  GtkWidget* bar = gtk_window_get_titlebar(window);
  if (bar == nullptr || !GTK_IS_CONTAINER(bar)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* child = children; child != nullptr; child = child->next)
    if (GTK_IS_LABEL(child->data)) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
}

// Sleeps until one of `fds` is ready or `seconds` have passed.
void PollFor(GPollFD* fds, int count, double seconds) {
  static_assert(sizeof(GPollFD) == sizeof(pollfd));
  // To the nanosecond, where g_poll would round to the millisecond.
  const timespec timeout = TimeoutOf(seconds);
  ppoll(reinterpret_cast<pollfd*>(fds), static_cast<nfds_t>(count), &timeout,
        nullptr);
}

}  // namespace

std::unique_ptr<GtkHost> GtkHost::Open() {
  // The name under which the accessibility bus lists the program.
  g_set_prgname(kProgramName);
  g_set_application_name(kProgramName);
  // The game draws nothing: the toolkit need not load the system's OpenGL
  // drivers when it opens the display, which took 40 to 60 ms at the first
  // start in a session. Set while the program has its one thread (the sound
  // device comes later); a player's own setting is kept.
  g_setenv("GDK_GL", "disable", FALSE);
  // On Wayland, the cursor theme's folders each once (cursor_path.h), so
  // that the theme is read once as GTK connects; set now for the same
  // reason.
  if (const std::optional<std::string> cursors =
          WaylandCursorPath([](const char* name) { return g_getenv(name); }))
    g_setenv("XCURSOR_PATH", cursors->c_str(), FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::unique_ptr<GtkHost>(new GtkHost());
}

GtkHost::GtkHost() {
  form1_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(form1_);
  gtk_window_set_title(window, kFormCaption);
  gtk_window_move(window, kFormTwips.left / kTwipsPerPixel,
                  kFormTwips.top / kTwipsPerPixel);
  gtk_window_set_default_size(window, kFormTwips.width / kTwipsPerPixel,
                              kFormTwips.height / kTwipsPerPixel);
  gtk_widget_add_events(form1_, GDK_KEY_PRESS_MASK);
  g_signal_connect(form1_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  gdk_event_handler_set(OnEvent, this, nullptr);
}

GtkHost::~GtkHost() {
  for (GdkEvent* key : held_keys_) gdk_event_free(key);
  gdk_event_handler_set(
      [](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
      nullptr);
  if (form1_ != nullptr) gtk_widget_destroy(form1_);
}

gboolean GtkHost::OnKeyPress(GtkWidget* widget, GdkEventKey* event,
                             gpointer host) {
  auto* self = static_cast<GtkHost*>(host);
  // What the key gives with no modifier, in its layout and in the first
  // one: a shifted digit or a letter of another alphabet keeps the code of
  // its key.
  GdkKeymap* keymap =
      gdk_keymap_get_for_display(gtk_widget_get_display(widget));
  guint unmodified = 0;
  guint first_layout = 0;
  gdk_keymap_translate_keyboard_state(
      keymap, event->hardware_keycode, static_cast<GdkModifierType>(0),
      event->group, &unmodified, nullptr, nullptr, nullptr);
  gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                      static_cast<GdkModifierType>(0), 0,
                                      &first_layout, nullptr, nullptr, nullptr);
  const int code = KeyDownCode(event->keyval, unmodified, first_layout);
  // The shift argument of a Windows key-down.
  const int shift = ((event->state & GDK_SHIFT_MASK) ? kShiftHeld : 0) |
                    ((event->state & GDK_CONTROL_MASK) ? kCtrlHeld : 0) |
                    ((event->state & GDK_MOD1_MASK) ? kAltHeld : 0);
  self->DeliverKeyDown(code, shift);
  return TRUE;
}

void GtkHost::OnEvent(GdkEvent* event, gpointer host) {
  // Closing Form1 ends the run at once, and nothing is stored. Taken here,
  // before the toolkit, which drops a close of a window that a modal dialog
  // has in its grab: a close that came during a pause would otherwise be
  // lost in the next dialog.
  auto* self = static_cast<GtkHost*>(host);
  if (event->type == GDK_DELETE &&
      event->any.window == gtk_widget_get_window(self->form1_))
    EndProcess(gdk_window_get_display(event->any.window));
  if (self->holding_keys_ &&
      (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE)) {
    self->held_keys_.push_back(gdk_event_copy(event));
    return;
  }
  gtk_main_do_event(event);
}

void GtkHost::ShowWindow() {
  // Keys that come meanwhile are held, as ActivateForm1 holds them.
  holding_keys_ = true;
  WaitForBridge(ClockSeconds() + kSettleSeconds);
  gtk_widget_show(form1_);
  // The opening sound comes as soon as Form1 is active; the screen reader's
  // questions are answered while it plays, and waited out before the first
  // dialog.
  ActivateForm1(0);
  form1_unsettled_ = true;
}

void GtkHost::WaitForBridge(double deadline) {
  // The toolkit's accessibility bridge registers the program on the bus
  // from the main loop, which the game otherwise runs only in its pumps: it
  // asks the registry for the program's place, and once answered, for the
  // events that screen readers listen to. Until that second answer it sends
  // no event at all, and Form1 shown and activated before it would reach no
  // screen reader. So the main loop runs, with a round trip to the registry
  // on the bridge's own connection after each turn, until a round trip
  // brings nothing more to do.
  DBusConnection* bus = BridgeBus();
  for (int round = 0; round < kBridgeRounds; ++round) {
    bool dispatched = false;
    while (g_main_context_pending(nullptr)) {
      g_main_context_iteration(nullptr, FALSE);
      dispatched = true;
    }
    const double left = deadline - ClockSeconds();
    if (bus == nullptr || (round > 0 && !dispatched) || left <= 0) return;
    if (!AskRegistry(bus, left)) return;
  }
}

void GtkHost::SettleForm1() {
  // Before the first dialog: the screen reader, told of Form1's activation
  // at the start, names it only if it is still active when it looks.
  if (!std::exchange(form1_unsettled_, false)) return;
  ActivateForm1(kQuietSeconds);
}

void GtkHost::ActivateForm1(double quiet_seconds) {
  // A screen reader looks at an activated window some time after the news
  // of it, and names it only if it is still active then: a dialog opened
  // at once would silence it. So the main loop runs, answering the
  // reader's questions, until Form1 is active and the bus has fallen quiet.
  // Keys that come meanwhile are held for the next pump or dialog, in
  // order.
  holding_keys_ = true;
  gtk_window_present(GTK_WINDOW(form1_));
  // The window appears, or takes the focus back, now.
  GdkDisplay* display = gtk_widget_get_display(form1_);
  gdk_display_flush(display);
  GtkWindow* window = GTK_WINDOW(form1_);
  if (WindowsAreActivated(display)) {
    RunUntilSettled(ClockSeconds() + kActivateSeconds, quiet_seconds,
                    [window] {
                      return gtk_widget_get_mapped(GTK_WIDGET(window)) &&
                             gtk_window_is_active(window) &&
                             gtk_window_has_toplevel_focus(window);
                    });
  } else {
    RunUntilSettled(ClockSeconds() + kSettleSeconds, quiet_seconds, [window] {
      return gtk_widget_get_mapped(GTK_WIDGET(window));
    });
  }
  holding_keys_ = false;
}

template <typename Ready>
void GtkHost::RunUntilSettled(double deadline, double quiet_seconds,
                              Ready ready) {
  double last_busy = ClockSeconds();
  for (;;) {
    const double now = ClockSeconds();
    if (now >= deadline) return;
    if (g_main_context_pending(nullptr)) {
      g_main_context_iteration(nullptr, FALSE);
      last_busy = ClockSeconds();
      continue;
    }
    const bool quiet = now - last_busy >= quiet_seconds;
    if (quiet && ready()) return;
    // Until the quiet is up, or, once it is, until the next event.
    SleepOnMainContext(quiet ? deadline
                             : std::min(deadline, last_busy + quiet_seconds));
  }
}

void GtkHost::ReleaseHeldKeys() {
  std::vector<GdkEvent*> keys;
  keys.swap(held_keys_);
  for (GdkEvent* key : keys) {
    gtk_main_do_event(key);
    gdk_event_free(key);
  }
}

void GtkHost::ClearWindow() { gtk_widget_queue_draw(form1_); }

void GtkHost::PumpEvents() {
  // Keys held at start-up came before anything queued now.
  ReleaseHeldKeys();
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void GtkHost::WaitForEvent(double deadline) {
  if (!held_keys_.empty()) return;
  SleepOnMainContext(deadline);
}

void GtkHost::SleepOnMainContext(double deadline) {
  // One turn of the main loop without its dispatch: the sources are asked
  // whether they are ready, then the loop's descriptors are slept on until
  // one of them is, a timer of the loop is due, or the deadline passes.
  // What is ready stays queued for the next PumpEvents.
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) {
    PollFor(nullptr, 0, deadline - kSleepMargin - ClockSeconds());
    return;
  }
  for (;;) {
    gint priority = 0;
    if (g_main_context_prepare(context, &priority)) break;
    gint timeout_ms = -1;
    gint count = 0;
    for (;;) {
      count =
          g_main_context_query(context, priority, &timeout_ms, poll_fds_.data(),
                               static_cast<gint>(poll_fds_.size()));
      if (count <= static_cast<gint>(poll_fds_.size())) break;
      poll_fds_.resize(static_cast<size_t>(count));
    }
    // Wakes a little before the deadline, as SleepUntil does: the kernel's
    // wake-up can come late, and the caller's clock polls end the wait on
    // time.
    const double left = deadline - kSleepMargin - ClockSeconds();
    if (left <= 0) break;
    const bool timer_first = timeout_ms >= 0 && timeout_ms / 1000.0 < left;
    PollFor(poll_fds_.data(), count, timer_first ? timeout_ms / 1000.0 : left);
    if (g_main_context_check(context, priority, poll_fds_.data(), count)) break;
    if (timer_first || ClockSeconds() > deadline - kSleepMargin) break;
  }
  g_main_context_release(context);
}

void GtkHost::SleepUntil(double deadline) {
  // The main loop runs, keys held for the next pump or dialog, so that a
  // close of Form1 ends the program at once on every window system (it is
  // taken in OnEvent) and the accessibility bus is answered meanwhile;
  // nothing reaches the game. Where nothing is ready it sleeps.
  const bool was_holding = std::exchange(holding_keys_, true);
  GMainContext* context = g_main_context_default();
  for (;;) {
    if (deadline - kSleepMargin - ClockSeconds() <= 0) break;
    if (g_main_context_pending(context)) {
      g_main_context_iteration(context, FALSE);
      continue;
    }
    SleepOnMainContext(deadline);
  }
  holding_keys_ = was_holding;
}

template <typename Accept>
int GtkHost::RunDialog(GtkDialog* dialog, Accept accept) {
  // Keys held at start-up go to the dialog, as queued keys do, and first:
  // released inside its loop, ahead of the toolkit's events.
  if (!held_keys_.empty())
    g_timeout_add_full(
        G_PRIORITY_HIGH, 0,
        [](gpointer host) {
          static_cast<GtkHost*>(host)->ReleaseHeldKeys();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  for (;;) {
    const int response = gtk_dialog_run(dialog);
    if (accept(response)) return response;
    // The dialog stays; it comes back if it was hidden or minimised.
    gtk_window_present(GTK_WINDOW(dialog));
  }
}

void GtkHost::ReturnFocus() { ActivateForm1(kQuietSeconds); }

Answer GtkHost::MessageBox(const std::string& prompt, Buttons buttons,
                           const std::string& title) {
  SettleForm1();
  const Box& box = BoxOf(buttons);
  const bool closable = box.escape_answer.has_value();

  // A message dialog is an alert on the accessibility bus: a screen reader
  // reads its whole text as it opens.
  GtkWidget* widget = gtk_message_dialog_new(
      GTK_WINDOW(form1_), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE,
      "%s", ValidText(prompt).c_str());
  GtkDialog* dialog = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), ValidText(title).c_str());
  RemoveTitleLabel(GTK_WINDOW(widget));
  // Escape and the close box answer as the box's Escape answer does.
  gtk_window_set_deletable(GTK_WINDOW(widget), closable);
  for (int place = 0; place < box.count; ++place) {
    const BoxButton& button = box.choices[place];
    gtk_dialog_add_button(dialog, ButtonLabel(button.name).c_str(),
                          static_cast<int>(button.answer));
  }
  const int default_response = static_cast<int>(box.default_answer);
  gtk_dialog_set_default_response(dialog, default_response);
  gtk_widget_grab_focus(
      gtk_dialog_get_widget_for_response(dialog, default_response));

  const int response = RunDialog(dialog, [&](int r) {
    if (r == GTK_RESPONSE_DELETE_EVENT) return closable;
    return box.Find(static_cast<Answer>(r)) != nullptr;
  });
  gtk_widget_destroy(widget);
  ReturnFocus();
  return response == GTK_RESPONSE_DELETE_EVENT ? *box.escape_answer
                                               : static_cast<Answer>(response);
}

std::string GtkHost::AskText(const std::string& prompt,
                             const std::string& title) {
  SettleForm1();
  const std::string text = ValidText(prompt);
  GtkWidget* widget = gtk_dialog_new_with_buttons(
      ValidText(title).c_str(), GTK_WINDOW(form1_), GTK_DIALOG_MODAL,
      ButtonLabel(kEntryOkName).c_str(), GTK_RESPONSE_OK,
      ButtonLabel(kEntryCancelName).c_str(), GTK_RESPONSE_CANCEL, nullptr);
  GtkDialog* dialog = GTK_DIALOG(widget);

  GtkWidget* area = gtk_dialog_get_content_area(dialog);
  gtk_container_set_border_width(GTK_CONTAINER(area), kDialogBorder);
  gtk_box_set_spacing(GTK_BOX(area), kDialogSpacing);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_max_length(GTK_ENTRY(entry), Host::kMaxAnswerCharacters);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  // Focus lands in the entry, so the entry itself names the question.
  atk_object_set_name(gtk_widget_get_accessible(entry), text.c_str());
  gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_widget_show_all(area);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  gtk_widget_grab_focus(entry);

  const int response = RunDialog(dialog, [](int r) {
    return r == GTK_RESPONSE_OK || r == GTK_RESPONSE_CANCEL ||
           r == GTK_RESPONSE_DELETE_EVENT;
  });
  std::string answer;
  if (response == GTK_RESPONSE_OK)
    answer = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(widget);
  ReturnFocus();
  return answer;
}

double GtkHost::ClockSeconds() { return MonotonicSeconds(); }

CivilDate GtkHost::Today() { return LocalToday(); }

void GtkHost::EndProgram() { EndProcess(gtk_widget_get_display(form1_)); }

void GtkHost::EndProcess(GdkDisplay* display) {
  // The windows go first, so none outlives the process even for a moment;
  // the sound device is released by the system with the process.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next)
    gtk_widget_destroy(GTK_WIDGET(w->data));
  g_list_free(windows);
  gdk_display_sync(display);
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace zubit
