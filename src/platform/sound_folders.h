// The sound control of an installed game: a sound that the working directory
// does not hold is played from the installed data folder, so that the
// player's game folder holds only the player's own files, while a game
// folder that holds its own sounds keeps playing those.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace zubit {

class SoundFolders : public MMControl {
 public:
  // Wraps `control`. `sounds` is the installed data folder of sounds, empty
  // when there is none; `working` is the folder bare names are found in.
  SoundFolders(MMControl& control, std::string sounds,
               std::string working = ".");

  void SetVisible(bool value) override { control_.SetVisible(value); }
  void SetProperty52(bool value) override { control_.SetProperty52(value); }
  void SetNotify(bool value) override { control_.SetNotify(value); }
  void SetWait(bool value) override { control_.SetWait(value); }
  void SetShareable(bool value) override { control_.SetShareable(value); }
  void SetDeviceType(const std::string& value) override {
    control_.SetDeviceType(value);
  }
  void SetFileName(const std::string& value) override {
    control_.SetFileName(Locate(value));
  }
  void SetCommand(const std::string& value) override {
    control_.SetCommand(value);
  }

  // The name the wrapped control is given for `name`: the bare name when the
  // working folder holds that file, the data folder's full path when only
  // the data folder does, and the name as it is otherwise, including any
  // name that is not a bare file name, which is never joined to the folder.
  std::string Locate(const std::string& name) const;

  // Every sound the game could play from the two folders: the names of
  // their .wav files, each once, as Locate gives them, in order.
  std::vector<std::string> Sounds() const;

 private:
  MMControl& control_;
  std::string sounds_;
  std::string working_;
};

}  // namespace zubit
