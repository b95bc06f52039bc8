#include "platform/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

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

// What the page says became of a stored file, by name.
struct NamedResult {
  std::string_view name;
  FileResult result;
};
constexpr NamedResult kNamedResults[] = {
    {"Stored", FileResult::Stored},
    {"DiskFull", FileResult::DiskFull},
    {"ReadOnly", FileResult::ReadOnly},
    {"NoPermission", FileResult::NoPermission},
    {"Failed", FileResult::Failed},
};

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

void WebHost::SetKeyDownHandler(KeyDownHandler handler) {
  key_down_ = std::move(handler);
}

void WebHost::ShowWindow() { zubit_page_focus_form1(); }

// Nothing is drawn on Form1, so there is nothing to erase.
void WebHost::ClearWindow() {}

void WebHost::PumpEvents() {
  for (int key = zubit_key_take(); key >= 0; key = zubit_key_take()) {
    if (key_down_) key_down_(key & kCodeMask, key >> kShiftBits);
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

std::vector<std::string> WebHost::ListDirectory() {
  const std::string list = Take(zubit_storage_list());
  std::vector<std::string> names;
  for (size_t start = 0; start < list.size();) {
    const size_t end = list.find('\n', start);
    if (end == std::string::npos) break;
    names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool WebHost::ReadFile(const std::string& name, size_t max_bytes,
                       std::string* contents) {
  size_t size = 0;
  char* data = zubit_storage_read(name.c_str(), max_bytes, &size);
  if (data == nullptr) return false;
  contents->assign(data, size);
  std::free(data);
  return true;
}

FileResult WebHost::ReplaceFile(const std::string& name,
                                const std::string& contents) {
  const std::string result =
      Take(zubit_storage_write(name.c_str(), contents.data(), contents.size()));
  for (const NamedResult& named : kNamedResults) {
    if (named.name == result) return named.result;
  }
  return FileResult::Failed;
}

void WebHost::EndProgram() {
  zubit_page_end();
  // The page never wakes the program again.
  std::abort();
}

}  // namespace zubit
