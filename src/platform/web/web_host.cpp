#include "platform/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "platform/boxes.h"
#include "platform/web/key_codes.h"
#include "platform/web/web_calls.h"

namespace zubit {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

// The key-downs Form1 has had that the program has not yet taken, oldest
// first.
std::deque<WebKeyDown>& PendingKeys() {
  static std::deque<WebKeyDown> keys;
  return keys;
}

// Takes a malloc'd string from the page.
std::string Take(char* text) {
  std::string result = text != nullptr ? text : "";
  std::free(text);
  return result;
}

}  // namespace

}  // namespace zubit

// Called by the page for every key-down on Form1, as it comes: queues the
// key for the program and says whether the game takes it (1: the page
// prevents its default action) or leaves it to the browser (0).
extern "C" EMSCRIPTEN_KEEPALIVE int zubit_key_down(const char* code,
                                                   const char* key, int shift,
                                                   int control, int alt,
                                                   int meta) {
  const zubit::WebKeyDown read = zubit::ReadKeyDown(
      {code, key, shift != 0, control != 0, alt != 0, meta != 0});
  zubit::PendingKeys().push_back(read);
  return read.taken ? 1 : 0;
}

namespace zubit {

std::unique_ptr<WebHost> WebHost::Open() {
  zubit_page_start();
  return std::unique_ptr<WebHost>(new WebHost());
}

WebHost::~WebHost() { zubit_page_end(); }

void WebHost::ShowWindow() { zubit_page_focus_form1(); }

// Nothing is drawn on Form1, so there is nothing to erase.
void WebHost::ClearWindow() {}

void WebHost::PumpEvents() {
  std::deque<WebKeyDown>& keys = PendingKeys();
  while (!keys.empty()) {
    const WebKeyDown key = keys.front();
    keys.pop_front();
    DeliverKeyDown(key.code, key.shift);
  }
}

void WebHost::WaitForEvent(double deadline) {
  if (!PendingKeys().empty()) return;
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
  // Keys go to the box, never to the game: those Form1 had queued too.
  PendingKeys().clear();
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
  PendingKeys().clear();
  // The page answers only what it was handed.
  for (int place = 0; place < box.count; ++place) {
    if (answers[place] == answer) return box.choices[place].answer;
  }
  return box.default_answer;
}

std::string WebHost::AskText(const std::string& prompt,
                             const std::string& /*title*/) {
  PendingKeys().clear();
  std::string answer = Take(zubit_ask_text(
      prompt.c_str(), kMaxAnswerCharacters, std::string(kEntryOkName).c_str(),
      std::string(kEntryCancelName).c_str()));
  PendingKeys().clear();
  return answer;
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
