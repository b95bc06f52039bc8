// Plays one game: the start sound, then cue after cue, each to be answered
// with its arrow key inside a response window that shrinks as the player
// goes on, until the first wrong key or time-out.
#pragma once

#include "game/run_state.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "ui/form1.h"

namespace zubit {

class GameLoop {
 public:
  GameLoop(RunState& state, CuePlayer& player, Form1& form,
           RuntimeServices& services);

  // Returns after the miss sound; Score then holds the game's result.
  void RunGame();

 private:
  // Plays feedback for a hit and updates the counters, with the break
  // after every hundredth hit.
  void TakeHit();

  RunState& state_;
  CuePlayer& player_;
  Form1& form_;
  RuntimeServices& services_;
};

}  // namespace zubit
