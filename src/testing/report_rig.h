// The game-over report on the simulated host: a score on the expert level,
// today's date set, the record files in the rig's store (memory, unless the
// test asks for the disk).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/game_over_report.h"
#include "game/run_state.h"
#include "storage/record_file.h"
#include "testing/sim_rig.h"

namespace zubit {

// A record on the expert level, as a file holds it.
inline constexpr char kBobsRecord[] = "Bob\r\n 5 \r\n01-01-2026\r\n";

struct ReportRig {
  explicit ReportRig(int score, StoreKind kind = StoreKind::Memory)
      : sim(kind) {
    state.Score = score;
    state.Level = Level::Expert;
    state.LevelDigit = "1";
    state.LevelName = "expert";
    sim.host.SetToday({2026, 3, 7});
  }
  // How often each sound was played, checking every pause on the way.
  int Played(const std::string& file, double pause) const {
    int count = 0;
    for (const SimSound& s : sim.host.Sounds()) {
      if (s.file != file) continue;
      ++count;
      EXPECT_NEAR(s.close - s.play, pause, 1e-6) << file;
    }
    return count;
  }

  SimRig sim;
  RunState state;
  RecordFile records{sim.services};
  GameOverReport report{state, sim.player, sim.services, records};
};

}  // namespace zubit
