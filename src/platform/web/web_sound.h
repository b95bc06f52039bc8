// The sound device over Web Audio: every sound decoded once, while the game
// gets its sounds ready at start, so that an Open costs nothing; Play starts
// an AudioBufferSourceNode at once, Close fades it out over a few
// milliseconds (no click) and releases it. One sound at a time.
#pragma once

#include <map>
#include <string>

#include "platform/host.h"

namespace zubit {

class WebSoundDevice : public SoundDevice {
 public:
  void Prepare(const std::string& name) override;
  bool Open(const std::string& name) override;
  void Play(bool to_end) override;
  void Close() override;
  std::optional<double> OutputDelay() override;

 private:
  // The page's number of the decoded sound `name`, decoding it first if
  // needed; -1 when it cannot be played.
  int Decoded(const std::string& name);

  std::map<std::string, int> sounds_;
  int open_ = -1;
};

}  // namespace zubit
