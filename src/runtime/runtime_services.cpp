#include "runtime/runtime_services.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace zubit {

namespace {

// The most of a stored file that is read: the game's files are a few short
// lines, and a damaged or foreign file must not cost more than this.
constexpr size_t kMaxFileBytes = 4096;

}  // namespace

RuntimeServices::RuntimeServices(Host& host, FileStore& files)
    : host_(host), files_(files) {}

Answer RuntimeServices::MessageBox(const std::string& prompt, Buttons buttons,
                                   const std::string& title) {
  return host_.MessageBox(prompt, buttons, title);
}

std::string RuntimeServices::AskText(const std::string& prompt,
                                     const std::string& title) {
  return host_.AskText(prompt, title);
}

double RuntimeServices::ClockSeconds() { return host_.ClockSeconds(); }

void RuntimeServices::ReseedFromClock() {
  random_.Stir(host_.ClockSeconds());
}

double RuntimeServices::RandomUnit() { return random_.Unit(); }

void RuntimeServices::PumpEvents() { host_.PumpEvents(); }

void RuntimeServices::WaitForEvent(double deadline) {
  host_.WaitForEvent(deadline);
}

void RuntimeServices::SleepUntil(double deadline) {
  host_.SleepUntil(deadline);
}

std::string RuntimeServices::TodayText() {
  const CivilDate today = host_.Today();
  char text[16];
  std::snprintf(text, sizeof(text), "%02d-%02d-%04d", today.month % 100,
                today.day % 100, today.year % 10000);
  return text;
}

std::string RuntimeServices::NumberText(std::int64_t n) {
  std::string text = n < 0 ? "" : " ";
  text += std::to_string(n);
  return text;
}

std::int64_t RuntimeServices::NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a negative number, whose range reaches one further.
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
       ++i) {
    const int digit = text[i] - '0';
    // A number too large to hold is no number: 0, as for a garbled text.
    if (value < (kLowest + digit) / 10) return 0;
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == kLowest ? 0 : -value;
}

std::string RuntimeServices::LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string RuntimeServices::FirstCharacter(std::string_view text) {
  return std::string(text.substr(0, 1));
}

bool RuntimeServices::FileExists(const std::string& name) {
  return FindFile(name).has_value();
}

std::optional<std::string> RuntimeServices::FindFile(const std::string& name) {
  std::vector<std::string> names = files_.List();
  // An exact match wins; otherwise the first match in name order, so the
  // choice does not depend on the order of the directory.
  std::sort(names.begin(), names.end());
  const std::string wanted = LowerCase(name);
  std::optional<std::string> found;
  for (const std::string& entry : names) {
    if (entry == name) return entry;
    if (!found && LowerCase(entry) == wanted) found = entry;
  }
  return found;
}

std::optional<TextFile> RuntimeServices::OpenForReading(
    const std::string& name) {
  std::string contents;
  if (!files_.Read(name, kMaxFileBytes, &contents)) return std::nullopt;
  return TextFile(&files_, name, false, std::move(contents));
}

TextFile RuntimeServices::OpenForWriting(const std::string& name) {
  return TextFile(&files_, name, true, "");
}

void RuntimeServices::EndProgram() {
  host_.EndProgram();
  std::abort();  // a host that returned here would let the run go on
}

}  // namespace zubit
