// The browser host: Form1 as the page's application region that takes the
// keys, the waits and dialogs as suspensions of the program (Asyncify) that
// hand the page back to the browser until a key, the deadline or an answer,
// and the message and input boxes as modal <dialog>s. (The game's files are
// entries of the page's localStorage: web_files.h.) The page's part is
// web_host.js; the calls into it are library.js.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace zubit {

class WebHost : public Host {
 public:
  // Waits until the player has pressed the page's "Start zubit" button,
  // which starts the sound, then shows Form1 with the keyboard focus.
  static std::unique_ptr<WebHost> Open();
  // A program that returns without EndProgram (one that could not start)
  // ends the page all the same.
  ~WebHost() override;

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

 private:
  WebHost() = default;

};

}  // namespace zubit
