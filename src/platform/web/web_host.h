// The browser host: Form1 as the page's application region that takes the
// keys, the waits and dialogs as suspensions of the program (Asyncify) that
// hand the page back to the browser until a key, the deadline or an answer,
// the message and input boxes as modal <dialog>s, and the game's files as
// entries of the page's localStorage. The page itself is page.js; the calls
// into it are library.js.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/host.h"

namespace zubit {

class WebHost : public DesktopHost {
 public:
  // Waits until the player has pressed the page's "Start zubit" button,
  // which starts the sound, then shows Form1 with the keyboard focus.
  static std::unique_ptr<WebHost> Open();
  // A program that returns without EndProgram (one that could not start)
  // ends the page all the same.
  ~WebHost() override;

  void SetKeyDownHandler(KeyDownHandler handler) override;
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
  std::vector<std::string> ListDirectory() override;
  bool ReadFile(const std::string& name, size_t max_bytes,
                std::string* contents) override;
  FileResult ReplaceFile(const std::string& name,
                         const std::string& contents) override;
  [[noreturn]] void EndProgram() override;
  // A store of localStorage is one setItem: no write leaves a temporary.
  void RemoveTemporaries(const std::vector<std::string>&) override {}

 private:
  WebHost() = default;

  KeyDownHandler key_down_;
};

}  // namespace zubit
