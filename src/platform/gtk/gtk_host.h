// The desktop host over GTK 3: Form1 as a real window that takes key presses,
// the event pump and the waits on the toolkit's main context, and the
// message and input boxes as modal dialogs that screen readers read through
// the accessibility bus.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/form1_window.h"
#include "platform/host.h"

namespace zubit {

class GtkHost : public Host {
 public:
  // The twips to a pixel at 96 dots per inch, which Form1's placement
  // (platform/form1_window.h) is shown at.
  static constexpr int kTwipsPerPixel = kTwipsPerInch / 96;
  // Opens the display and creates Form1, hidden. Nothing when there is no
  // display to open.
  static std::unique_ptr<GtkHost> Open();

  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;
  ~GtkHost() override;

  void ShowWindow() override;
  void ClearWindow() override;
  void PumpEvents() override;
  void WaitForEvent(double deadline) override;
  void SleepUntil(double deadline) override;
  Answer MessageBox(const std::string& prompt, Buttons buttons,
                    const std::string& title) override;
  std::string AskText(const std::string& prompt,
                      const std::string& title) override;
  double ClockSeconds() override;
  CivilDate Today() override;
  [[noreturn]] void EndProgram() override;


  // Form1's window, for tests that look at it.
  GtkWindow* form1() const { return GTK_WINDOW(form1_); }

 private:
  GtkHost();

  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event,
                             gpointer host);
  static void OnEvent(GdkEvent* event, gpointer host);
  [[noreturn]] static void EndProcess(GdkDisplay* display);

  // Runs the main loop, keys held, until `ready` holds and the loop has
  // had nothing to do for `quiet_seconds`, or until `deadline`.
  template <typename Ready>
  void RunUntilSettled(double deadline, double quiet_seconds, Ready ready);
  // Runs the main loop until the accessibility bridge has its answers from
  // the registry, or until `deadline`.
  void WaitForBridge(double deadline);
  // Sleeps until the main loop has something to do or `deadline` passes;
  // dispatches nothing.
  void SleepOnMainContext(double deadline);
  // Hands the keys held at start-up to the toolkit, in order.
  void ReleaseHeldKeys();
  // Presents Form1 and runs the main loop, keys held, until it is active
  // and the main loop has had nothing to do for `quiet_seconds`.
  void ActivateForm1(double quiet_seconds);
  // Before a dialog: the main loop run until it is quiet, once after
  // ShowWindow, which did not wait for that.
  void SettleForm1();
  // Gives Form1 the keyboard focus back after a dialog.
  void ReturnFocus();
  // Runs a dialog until it gives a response that `accept` takes.
  template <typename Accept>
  int RunDialog(GtkDialog* dialog, Accept accept);

  GtkWidget* form1_ = nullptr;
  std::vector<GPollFD> poll_fds_;
  // While the main loop runs at start-up, key events are held here, copied,
  // until the next pump or dialog.
  bool holding_keys_ = false;
  // Form1 is shown and active, and the bus may not have fallen quiet.
  bool form1_unsettled_ = false;
  std::vector<GdkEvent*> held_keys_;
};

}  // namespace zubit
