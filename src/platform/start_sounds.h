// The game's sounds got ready at the start in the order they are needed:
// the first (the opening sound) at once, before anything plays; the rest
// once the first has started, while it plays, so that the player hears the
// game as soon as the stream and the opening sound are ready, and no later
// sound pays for its reading when it first plays.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace zubit {

class StartSounds : public SoundDevice {
 public:
  // Wraps `device` and prepares `names[0]` on it now; the rest wait for
  // the first Play, or for an Open of any other sound, whichever comes
  // first (a missing opening sound holds nothing back).
  StartSounds(SoundDevice& device, std::vector<std::string> names);

  void Prepare(const std::string& name) override { device_.Prepare(name); }
  bool Open(const std::string& name) override;
  void Play(bool to_end) override;
  void Close() override { device_.Close(); }
  std::optional<double> OutputDelay() override {
    return device_.OutputDelay();
  }

 private:
  // Prepares the sounds after the first, once.
  void PrepareRest();

  SoundDevice& device_;
  std::vector<std::string> names_;
  bool rest_prepared_ = false;
};

}  // namespace zubit
