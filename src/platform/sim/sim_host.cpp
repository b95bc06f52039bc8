/*
 * Runs a program against a virtual clock and a script in place of real input, dialogs and sound.
 * Device commands, waits, pauses and dialogs move the one clock, `now_`, forward, and nothing
 * sleeps for real. Scheduled events sit in a queue ordered by time, from which a pump delivers
 * keys and a dialog swallows them. Log entries are stamped with the clock as it stands, and the
 * list of sounds is rebuilt from their text, so the wording of the entries matters to the code as
 * well as to readers.
 */
#include "platform/sim/sim_host.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include "platform/boxes.h"

namespace zubit {

namespace {

// The first clock reading that is past `deadline`.
double JustAfter(double deadline) {
  return std::nextafter(deadline, std::numeric_limits<double>::infinity());
}

std::string Seconds(double value) {
  std::ostringstream text;
  text.precision(6);
  text << std::fixed << value;
  return text.str();
}

}  // namespace

void SimDevice::Prepare(const std::string& name) {
  host_.Log("prepare " + name);
}

bool SimDevice::Open(const std::string& name) {
  // The clock moves before the entry is logged: with `command_seconds` at 0.01, an Open at time 0
  // is logged at 0.01 and a Play right after it at 0.02.
  host_.Advance(command_seconds);
  open_ = name;
  host_.Log("open " + name);
  return true;
}

void SimDevice::Play(bool to_end) {
  host_.Advance(command_seconds);
  // The simulated device has nothing to wait for, but the log shows which
  // play was asked to.
  host_.Log(to_end ? "play (to end)" : "play");
  // Called last, so a callback that schedules a key by delay counts from the moment Play returns.
  if (on_play) on_play(open_);
}

std::optional<double> SimDevice::OutputDelay() {
  host_.Advance(output_delay_answer_seconds);
  return output_delay;
}

void SimDevice::Close() {
  host_.Advance(command_seconds);
  open_.clear();
  host_.Log("close");
}

bool SimFiles::Read(const std::string& name, size_t max_bytes,
                    std::string* contents) {
  // A failed read leaves no record in `reads_`.
  if (!store_.Read(name, max_bytes, contents)) return false;
  reads_.push_back({name, max_bytes, contents->size()});
  return true;
}

FileResult SimFiles::Replace(const std::string& name,
                             const std::string& contents) {
  // Logged before the store is asked, so a replace that fails is in the log too.
  host_.Log("replace " + name);
  return store_.Replace(name, contents);
}

void SimHost::PressKey(double time, int key_code) {
  ScheduledEvent event{time, key_code};
  // `upper_bound` places an event after those of equal time, so keys scripted for the same moment
  // keep the order they were scripted in.
  auto later = std::upper_bound(
      keys_.begin(), keys_.end(), time,
      [](double t, const ScheduledEvent& e) { return t < e.time; });
  keys_.insert(later, event);
}

void SimHost::WakeAt(double time) { PressKey(time, 0); }

void SimHost::AnswerMessage(Answer answer) {
  answers_.push_back({SimDialog::kMessage, answer, ""});
}

void SimHost::AnswerText(std::string text) {
  // For a text answer, Yes only means "not Cancel", which is all that AskText checks.
  answers_.push_back({SimDialog::kText, Answer::Yes, std::move(text)});
}

void SimHost::CancelText() {
  answers_.push_back({SimDialog::kText, Answer::Cancel, ""});
}

std::vector<SimSound> SimHost::Sounds() const {
  std::vector<SimSound> sounds;
  std::string open_file;
  for (const SimLogEntry& entry : log_) {
    // The prefixes must match what SimDevice logs: "open a.wav" gives "a.wav" from position 5, and
    // "play" also matches "play (to end)". A close of -1 marks a sound still open, so a second
    // close changes nothing.
    if (entry.what.rfind("open ", 0) == 0) {
      open_file = entry.what.substr(5);
    } else if (entry.what.rfind("play", 0) == 0) {
      sounds.push_back({open_file, entry.time, -1});
    } else if (entry.what.rfind("close", 0) == 0 && !sounds.empty() &&
               sounds.back().close < 0) {
      sounds.back().close = entry.time;
    }
  }
  return sounds;
}

std::vector<std::string> SimHost::SoundFiles() const {
  std::vector<std::string> files;
  for (const SimSound& sound : Sounds()) files.push_back(sound.file);
  return files;
}

void SimHost::ShowWindow() {
  window_shown_ = true;
  Log("show window");
}

void SimHost::ClearWindow() { Log("clear window"); }

bool SimHost::EventPending() const {
  return !keys_.empty() && keys_.front().time <= now_;
}

void SimHost::PumpEvents() {
  ++pumps_;
  while (EventPending()) {
    // Copied and removed before delivery, because the key handler may itself change the queue by
    // scheduling keys or opening a dialog.
    const ScheduledEvent event = keys_.front();
    keys_.pop_front();
    if (event.key_code == 0) continue;
    Log("key " + std::to_string(event.key_code));
    DeliverKeyDown(event.key_code, 0);
  }
}

void SimHost::WaitForEvent(double deadline) {
  // A wait resumed with the same deadline, as after a key broke it off, is logged once.
  if (deadline != last_wait_deadline_) {
    last_wait_deadline_ = deadline;
    Log("key wait until " + Seconds(deadline));
  }
  if (EventPending()) return;
  // With a deadline of 1.0, an event at 0.2 wakes the wait at 0.2; with none, the clock lands one
  // representable step past 1.0.
  double wake = JustAfter(deadline);
  if (!keys_.empty()) wake = std::min(wake, keys_.front().time);
  now_ = std::max(now_, wake);
}

void SimHost::SleepUntil(double deadline) {
  Log("pause until " + Seconds(deadline));
  now_ = std::max(now_, JustAfter(deadline));
}

SimHost::ScriptedAnswer SimHost::NextAnswer(SimDialog::Kind kind,
                                            const std::string& prompt) {
  if (answers_.empty())
    throw SimScriptError("no scripted answer for the dialog \"" + prompt +
                         "\"");
  ScriptedAnswer answer = answers_.front();
  // Checked before the pop, so an answer of the wrong kind stays in the script.
  if (answer.kind != kind)
    throw SimScriptError("the script expected another kind of dialog than \"" +
                         prompt + "\"");
  answers_.pop_front();
  return answer;
}

void SimHost::RunDialog(SimDialog dialog) {
  // The dialog has the keyboard while it is open: keys queued for the main
  // window, or pressed meanwhile, go to it.
  const double closes = now_ + kDialogSeconds;
  // An event at exactly the closing time is still taken; wakes are dropped without being recorded.
  while (!keys_.empty() && keys_.front().time <= closes) {
    if (keys_.front().key_code != 0)
      dialog.keys_taken.push_back(keys_.front().key_code);
    keys_.pop_front();
  }
  dialogs_.push_back(std::move(dialog));
  now_ = closes;
}

Answer SimHost::MessageBox(const std::string& prompt, Buttons buttons,
                           const std::string& title) {
  SimDialog dialog{SimDialog::kMessage, prompt, title, buttons, now_, {}};
  Log("message box");
  // Runs before the answer is looked up, so the callback can still script one for this dialog.
  if (on_dialog) on_dialog(dialog);
  const Box& box = BoxOf(buttons);
  // A box with one button needs no script: it can answer nothing else.
  if (box.count == 1) {
    RunDialog(std::move(dialog));
    return box.default_answer;
  }
  const ScriptedAnswer answer = NextAnswer(SimDialog::kMessage, prompt);
  // The answer is already spent here, and the refused dialog is not added to `dialogs_`.
  if (box.Find(answer.answer) == nullptr)
    throw SimScriptError(std::string(AnswerName(answer.answer)) +
                         " scripted for a box without it: \"" + prompt + "\"");
  RunDialog(std::move(dialog));
  return answer.answer;
}

std::string SimHost::AskText(const std::string& prompt,
                             const std::string& title) {
  SimDialog dialog{SimDialog::kText, prompt, title, Buttons::YesNo, now_, {}};
  Log("input box");
  if (on_dialog) on_dialog(dialog);
  const ScriptedAnswer answer = NextAnswer(SimDialog::kText, prompt);
  RunDialog(std::move(dialog));
  return answer.answer == Answer::Cancel ? "" : answer.text;
}

void SimHost::EndProgram() {
  Log("end program");
  throw SimProgramEnded{};
}

void SimHost::Log(std::string what) { log_.push_back({now_, std::move(what)}); }

}  // namespace zubit
