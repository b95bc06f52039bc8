// The host in a text terminal, for the console screen readers (Speakup,
// Fenrir, BRLTTY) and for a terminal reached over SSH: Form1 is the
// terminal's keyboard, read without echo or line buffering, and every
// dialog is lines of text written as a person typing answers would see
// them, which a terminal screen reader reads as they appear. Nothing is
// drawn: no cursor addressing, no colour.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_text.h"

namespace zubit {

class TerminalHost : public Host {
 public:
  // How long the screen stands empty before a block whose lines it still
  // shows is written again: a screen reader that speaks what changed on
  // the screen (Fenrir, NVDA in a console) takes the empty screen as one
  // change and the block as the next, and so speaks the block whole. Also
  // how long after a write the screen reader may not have looked yet.
  static constexpr double kRepeatPause = 0.1;

  // Takes the terminal on `input` and `output` (both the same terminal,
  // as a shell's standard input and output are) into the game's mode.
  // Nothing, with the reason, when either is not a terminal.
  static std::unique_ptr<TerminalHost> Open(int input, int output,
                                            std::string* why_not);

  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  // Gives the terminal its settings back.
  ~TerminalHost() override;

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
  TerminalHost(int input, int output);

  // Takes what the terminal has sent, without waiting. A terminal that has
  // hung up ends the game, as closing its window would.
  void ReadPending();
  // Sleeps until the terminal has sent something or `deadline` passes (on
  // ClockSeconds; infinity waits as long as it takes).
  void WaitForInput(double deadline);
  // The next key for a dialog, however long it takes.
  TerminalKey NextKey();
  // Writes `text` (UTF-8) as the terminal shows it, its lines broken
  // between words at the screen's edge.
  void Write(const std::string& text);
  void WriteBytes(const std::string& bytes);
  // Writes a block of lines that a screen reader is to speak whole: after
  // an empty screen, when any of its lines stands on the screen already;
  // after a pause, when one stood there a moment ago. `question`: the keys
  // typed while it waited are dropped too.
  void WriteBlock(const std::string& text, bool question);
  // The screen's size as the terminal has it now.
  void TakeSize();
  // The prompt and title of a dialog as lines, each ending in a line break.
  std::string PromptLines(const std::string& prompt,
                          const std::string& title) const;

  // Opens a dialog with `text`, its prompt and question. What was typed
  // before is no answer to it and is dropped.
  void ShowDialog(const std::string& text);
  // After a suspend, shows again where the player is: the open dialog, or
  // Form1.
  void ShowAgainIfResumed();

  int input_;
  int output_;
  // What the open dialog has shown (UTF-8), from its prompt to the
  // player's typing; empty while no dialog is open.
  std::string dialog_shown_;
  TerminalText text_;
  TerminalScreen screen_;
  // When the game last wrote to the terminal (on ClockSeconds).
  double last_write_ = 0;
  KeyDecoder keys_;
};

}  // namespace zubit
