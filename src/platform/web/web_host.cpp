#include "platform/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/boxes.h"
#include "platform/web/key_codes.h"
#include "platform/web/web_calls.h"

// Called by the page for every key-down on Form1, as it comes, to know the
// key's code and whether the game takes it (its default action prevented).
extern "C" EMSCRIPTEN_KEEPALIVE int zubit_key_code(const char* code,
                                                   const char* key) {
  return zubit::WebKeyCode(code, key);
}

namespace zubit {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr int kShiftBits = 16;
constexpr int kCodeMask = (1 << kShiftBits) - 1;

// Takes a malloc'd string from the page.
std::string Take(char* text) {
  std::string result = text != nullptr ? text : "";
  std::free(text);
  return result;
}

}  // namespace

std::unique_ptr<WebHost> WebHost::Open() {
  zubit_page_start();
  return std::unique_ptr<WebHost>(new WebHost());
}

WebHost::~WebHost() { zubit_page_end(); }

void WebHost::ShowWindow() { zubit_page_focus_form1(); }

// Nothing is drawn on Form1, so there is nothing to erase.
void WebHost::ClearWindow() {}

void WebHost::PumpEvents() {
  for (int key = zubit_key_take(); key >= 0; key = zubit_key_take()) {
    DeliverKeyDown(key & kCodeMask, key >> kShiftBits);
  }
}

void WebHost::WaitForEvent(double deadline) {
  if (zubit_key_pending()) return;
  zubit_wait(deadline * kMillisecondsPerSecond, 1);
}

void WebHost::SleepUntil(double deadline) {
  zubit_wait(deadline * kMillisecondsPerSecond, 0);
}

Answer WebHost::MessageBox(const std::string& prompt, Buttons buttons,
                           const std::string& /*title*/) {
  // The title of every box is a blank: the page shows none, so that the
  // screen reader reads the prompt first.
  const Box& box = BoxOf(buttons);
  std::string labels;
  std::array<int, 3> answers{};
  for (int place = 0; place < box.count; ++place) {
    labels.append(box.choices[place].name).push_back('\n');
    answers[place] = static_cast<int>(box.choices[place].answer);
  }
  const int answer = zubit_message_box(
      prompt.c_str(), labels.c_str(), answers.data(), box.count,
      box.DefaultPlace(),
      box.escape_answer ? static_cast<int>(*box.escape_answer) : 0);
  // The page answers only what it was handed.
  for (int place = 0; place < box.count; ++place) {
    if (answers[place] == answer) return box.choices[place].answer;
  }
  return box.default_answer;
}

std::string WebHost::AskText(const std::string& prompt,
                             const std::string& /*title*/) {
  return Take(zubit_ask_text(prompt.c_str(), kMaxAnswerCharacters,
                             std::string(kEntryOkName).c_str(),
                             std::string(kEntryCancelName).c_str()));
}

double WebHost::ClockSeconds() {
  return emscripten_get_now() / kMillisecondsPerSecond;
}

CivilDate WebHost::Today() {
  CivilDate date;
  zubit_today(&date.year, &date.month, &date.day);
  return date;
}

void WebHost::EndProgram() {
  zubit_page_end();
  // The page never wakes the program again.
  std::abort();
}

}  // namespace zubit
