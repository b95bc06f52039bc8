#include "platform/start_sounds.h"

#include <utility>

namespace zubit {

StartSounds::StartSounds(SoundDevice& device, std::vector<std::string> names,
                         First first)
    : device_(device), names_(std::move(names)) {
  if (names_.empty()) {
    rest_prepared_ = true;
  } else if (first == First::kAside) {
    first_ = std::thread([this] { device_.Prepare(names_.front()); });
  } else {
    device_.Prepare(names_.front());
  }
}

StartSounds::~StartSounds() { AwaitFirst(); }

void StartSounds::AwaitFirst() {
  if (first_.joinable()) first_.join();
}

void StartSounds::Prepare(const std::string& name) {
  AwaitFirst();
  device_.Prepare(name);
}

bool StartSounds::Open(const std::string& name) {
  AwaitFirst();
  if (names_.empty() || name != names_.front()) PrepareRest();
  return device_.Open(name);
}

void StartSounds::Play(bool to_end) {
  AwaitFirst();
  if (rest_prepared_ || !to_end) {
    // Started, it plays on the device's own thread while the rest is read.
    device_.Play(to_end);
    PrepareRest();
    return;
  }
  // A play to the end would return only once the sound is over.
  PrepareRest();
  device_.Play(to_end);
}

void StartSounds::Close() {
  AwaitFirst();
  device_.Close();
}

std::optional<double> StartSounds::OutputDelay() {
  AwaitFirst();
  return device_.OutputDelay();
}

void StartSounds::PrepareRest() {
  if (std::exchange(rest_prepared_, true)) return;
  for (size_t i = 1; i < names_.size(); ++i) device_.Prepare(names_[i]);
}

}  // namespace zubit
