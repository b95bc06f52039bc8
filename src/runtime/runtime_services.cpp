#include "runtime/runtime_services.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "runtime/stored_text.h"

namespace zubit {

namespace {

constexpr char kLineEnd[] = "\r\n";
// The most of a stored file that is read: the game's files are a few short
// lines, and a damaged or foreign file must not cost more than this.
constexpr size_t kMaxFileBytes = 4096;

// The generator's fixed starting state; the clock is stirred in before
// every draw.
constexpr uint64_t kInitialRandomState = 0x5A0B17C0FFEE1234ULL;
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

// The SplitMix64 finaliser: a bijection on 64 bits that spreads every input
// bit over every output bit.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

TextFile::TextFile(RuntimeServices* services, std::string name, bool writing,
                   std::string contents)
    : services_(services),
      name_(std::move(name)),
      writing_(writing),
      contents_(std::move(contents)) {
  // A file saved by an editor that marks its UTF-8 starts with the mark.
  if (!writing_ && contents_.starts_with(StoredText::kByteOrderMark))
    read_position_ = StoredText::kByteOrderMark.size();
}

bool TextFile::ReadLine(std::string* line) {
  if (writing_ || read_position_ >= contents_.size()) return false;
  size_t end = contents_.find('\n', read_position_);
  size_t next = end == std::string::npos ? contents_.size() : end + 1;
  if (end == std::string::npos) end = contents_.size();
  if (end > read_position_ && contents_[end - 1] == '\r') --end;
  *line = StoredText::LineFromFile(
      std::string_view(contents_).substr(read_position_, end - read_position_));
  read_position_ = next;
  return true;
}

void TextFile::WriteTextLine(std::string_view text) {
  contents_.append(text);
  contents_.append(kLineEnd);
}

void TextFile::WriteNumberLine(long value) {
  contents_.append(RuntimeServices::NumberText(value));
  contents_.append(" ");
  contents_.append(kLineEnd);
}

FileResult TextFile::Close() {
  if (!writing_) return FileResult::Stored;
  writing_ = false;
  return services_->host_.ReplaceFile(name_, contents_);
}

RuntimeServices::RuntimeServices(Host& host)
    : host_(host), random_state_(kInitialRandomState) {}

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
  // Stirs the clock into the state instead of replacing it: two reseeds at
  // the same clock reading still lead to independent draws.
  const double now = host_.ClockSeconds();
  uint64_t bits = 0;
  static_assert(sizeof(bits) == sizeof(now));
  std::memcpy(&bits, &now, sizeof(bits));
  random_state_ = Mix(random_state_ ^ Mix(bits));
}

double RuntimeServices::RandomUnit() {
  random_state_ += kGoldenGamma;
  // The top 53 bits, as a fraction of 2^53: exactly representable, below 1.
  return static_cast<double>(Mix(random_state_) >> 11) * 0x1.0p-53;
}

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

std::string RuntimeServices::NumberText(long n) {
  std::string text = n < 0 ? "" : " ";
  text += std::to_string(n);
  return text;
}

long RuntimeServices::NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a negative number, whose range reaches one further.
  constexpr long kLowest = std::numeric_limits<long>::min();
  long value = 0;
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
  std::vector<std::string> names = host_.ListDirectory();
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
  if (!host_.ReadFile(name, kMaxFileBytes, &contents)) return std::nullopt;
  return TextFile(this, name, false, std::move(contents));
}

TextFile RuntimeServices::OpenForWriting(const std::string& name) {
  return TextFile(this, name, true, "");
}

void RuntimeServices::EndProgram() {
  host_.EndProgram();
  std::abort();  // a host that returned here would let the run go on
}

}  // namespace zubit
