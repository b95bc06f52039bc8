// A simulated host for tests: a virtual clock that moves only when the game
// waits, key presses scheduled at virtual times that wait in the window's
// queue until a pump delivers them, dialog answers taken from a script, and
// a log of every control sound command, wait and file replaced, with its
// virtual time. The files are any store the test chooses (SimFiles).
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_store.h"
#include "platform/host.h"

namespace zubit {

// Thrown by EndProgram, so that a test gets control back at the end of a run.
struct SimProgramEnded {};

// Thrown when the game opens a dialog the script has no answer for, or one
// of another kind than the script expects.
struct SimScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SimLogEntry {
  double time;
  std::string
      what;  // "open twistit.wav", "play", "close", "key wait until 2.1" ...
};

// One sound as the control played it.
struct SimSound {
  std::string file;
  double play;   // when "play" returned
  double close;  // when "close" was given
};

struct SimDialog {
  enum Kind { kMessage, kText } kind;
  std::string prompt;
  std::string title;
  Buttons buttons;              // message boxes only
  double time;                  // when it opened
  std::vector<int> keys_taken;  // keys for the main window it swallowed
};

// One file as the game read it.
struct SimRead {
  std::string name;
  size_t max_bytes;  // the most the reader asked for
  size_t bytes;      // what it was given
};

class SimHost;

// The simulated sound device: logs what it is asked to do, at the virtual
// time it is asked, and plays nothing.
class SimDevice : public SoundDevice {
 public:
  explicit SimDevice(SimHost& host) : host_(host) {}

  void Prepare(const std::string& name) override;
  bool Open(const std::string& name) override;
  void Play(bool to_end) override;
  void Close() override;
  std::optional<double> OutputDelay() override;

  // What OutputDelay reports: how far behind the simulated output is.
  std::optional<double> output_delay;
  // Virtual seconds OutputDelay takes to answer, as a server's reply can.
  double output_delay_answer_seconds = 0;
  // Virtual seconds each of Open, Play and Close takes before it returns.
  double command_seconds = 0;
  // Called when Play returns, with the file playing.
  std::function<void(const std::string& file)> on_play;

 private:
  SimHost& host_;
  std::string open_;
};

// The stored files as the game uses them on the simulated host: each call
// goes to the store the test chose; every read is kept, and every replace
// is logged at its virtual time beside the host's sounds and dialogs.
class SimFiles : public FileStore {
 public:
  SimFiles(FileStore& store, SimHost& host) : store_(store), host_(host) {}

  std::vector<std::string> List() override { return store_.List(); }
  bool Read(const std::string& name, size_t max_bytes,
            std::string* contents) override;
  FileResult Replace(const std::string& name,
                     const std::string& contents) override;
  void RemoveTemporaries(const std::vector<std::string>& names) override {
    store_.RemoveTemporaries(names);
  }

  const std::vector<SimRead>& reads() const { return reads_; }

 private:
  FileStore& store_;
  SimHost& host_;
  std::vector<SimRead> reads_;
};

class SimHost : public Host {
 public:
  // Seconds of virtual time a dialog stays open.
  static constexpr double kDialogSeconds = 1.0;

  // Script.
  void PressKey(double time, int key_code);  // enters the queue at `time`
  void PressKeyAfter(double delay, int key_code) {
    PressKey(now_ + delay, key_code);
  }
  void WakeAt(double time);  // an event that is not a key
  // A message box with OK alone takes no scripted answer: it is read and
  // closed with OK, kDialogSeconds later.
  void AnswerMessage(Answer answer);
  void AnswerText(std::string text);  // what OK gives
  void CancelText();
  void SetToday(CivilDate date) { today_ = date; }
  // Called as each dialog opens, before it takes its answer.
  std::function<void(const SimDialog&)> on_dialog;

  // What happened.
  double now() const { return now_; }
  const std::vector<SimLogEntry>& log() const { return log_; }
  const std::vector<SimDialog>& dialogs() const { return dialogs_; }
  std::vector<SimSound> Sounds() const;
  std::vector<std::string> SoundFiles() const;
  long pumps() const { return pumps_; }
  size_t QueuedKeys() const { return keys_.size(); }
  size_t UnusedAnswers() const { return answers_.size(); }
  bool window_shown() const { return window_shown_; }
  SimDevice& device() { return device_; }

  // Host.
  void ShowWindow() override;
  void ClearWindow() override;
  void PumpEvents() override;
  void WaitForEvent(double deadline) override;
  void SleepUntil(double deadline) override;
  Answer MessageBox(const std::string& prompt, Buttons buttons,
                    const std::string& title) override;
  std::string AskText(const std::string& prompt,
                      const std::string& title) override;
  double ClockSeconds() override { return now_; }
  CivilDate Today() override { return today_; }
  [[noreturn]] void EndProgram() override;

 private:
  friend class SimDevice;
  friend class SimFiles;

  struct ScheduledEvent {
    double time;
    int key_code;  // 0 for an event that is not a key
  };
  struct ScriptedAnswer {
    SimDialog::Kind kind;
    Answer answer;
    std::string text;
  };

  void Log(std::string what);
  void Advance(double seconds) { now_ += seconds; }
  bool EventPending() const;
  ScriptedAnswer NextAnswer(SimDialog::Kind kind, const std::string& prompt);
  // Opens a dialog: it swallows the keys queued for the window until it
  // closes, kDialogSeconds later.
  void RunDialog(SimDialog dialog);

  double now_ = 0;
  CivilDate today_{2026, 3, 7};
  std::deque<ScheduledEvent> keys_;  // in order of time
  std::deque<ScriptedAnswer> answers_;
  std::vector<SimLogEntry> log_;
  std::vector<SimDialog> dialogs_;
  double last_wait_deadline_ = -1;
  long pumps_ = 0;
  bool window_shown_ = false;
  SimDevice device_{*this};
};

}  // namespace zubit
