// The sound device of an installed game: a sound that the working directory
// does not hold is played from the installed data folder, so that the
// player's game folder holds only the player's own files, while a game
// folder that holds its own sounds keeps playing those.
#pragma once

#include <string>

#include "platform/host.h"

namespace zubit {

class SoundFolders : public SoundDevice {
 public:
  // Wraps `device`. `sounds` is the installed data folder of sounds, empty
  // when there is none; `working` is the folder bare names are found in.
  SoundFolders(SoundDevice& device, std::string sounds,
               std::string working = ".");

  void Prepare(const std::string& name) override {
    device_.Prepare(Locate(name));
  }
  bool Open(const std::string& name) override {
    return device_.Open(Locate(name));
  }
  void Play(bool to_end) override { device_.Play(to_end); }
  void Close() override { device_.Close(); }
  std::optional<double> OutputDelay() override {
    return device_.OutputDelay();
  }

  // The name the wrapped device is given for `name`: the bare name when the
  // working folder holds that file, the data folder's full path when only
  // the data folder does, and the name as it is otherwise, including any
  // name that is not a bare file name, which is never joined to the folder.
  std::string Locate(const std::string& name) const;

 private:
  SoundDevice& device_;
  std::string sounds_;
  std::string working_;
};

}  // namespace zubit
