// After every game, and whenever the player asks to hear it again: counts
// the score out in sounds, compares it with the level's record, stores a
// new record with the holder's name, and asks whether to play again.
#pragma once

#include "game/run_state.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "storage/record_file.h"

namespace zubit {

class GameOverReport {
 public:
  GameOverReport(RunState& state, CuePlayer& player, RuntimeServices& services,
                 RecordFile& records);

  // The answer to the play-again question.
  Answer RunReport();

 private:
  void CountOut();

  RunState& state_;
  CuePlayer& player_;
  RuntimeServices& services_;
  RecordFile& records_;
};

}  // namespace zubit
