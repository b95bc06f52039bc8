#include "game/game_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_rig.h"

namespace zubit {
namespace {

struct CueFacts {
  int key;
  double length;
  const char* feedback;
  double feedback_pause;
};

const std::map<std::string, CueFacts> kCueFacts = {
    {"twistit.wav", {kKeyRight, 0.39, "twisted.wav", 0.4}},
    {"zubit.wav", {kKeyDown, 0.38, "zubbed.wav", 0.35}},
    {"pullit.wav", {kKeyLeft, 0.25, "pulled.wav", 0.35}},
    {"twistitt.wav", {kKeyRight, 0.35, "twisted.wav", 0.4}},
    {"zubitt.wav", {kKeyDown, 0.35, "zubbed.wav", 0.35}},
    {"pullitt.wav", {kKeyLeft, 0.35, "pulled.wav", 0.35}},
};

bool IsCue(const std::string& file) { return kCueFacts.count(file) != 0; }

// A game on a simulated host of its own, with a player who answers cues
// right for as long as told.
struct GameRig {
  GameRig() {
    state.Level = Level::Expert;
    state.CueStyle = CueStyle::Voice;
    rig.host.device().on_play = [this](const std::string& file) {
      if (IsCue(file)) {
        ++cues_played;
        if (cues_played <= hits_to_give)
          rig.host.PressKeyAfter(reaction, kCueFacts.at(file).key);
      }
    };
  }

  // Plays a game in which the first `hits` cues are answered right, each
  // `reaction` seconds after it starts, and the next one is left to time out.
  void PlayGame(int hits) {
    hits_to_give = cues_played + hits;
    game.RunGame();
  }

  std::vector<SimSound> Cues() const {
    std::vector<SimSound> cues;
    for (const SimSound& s : rig.host.Sounds())
      if (IsCue(s.file)) cues.push_back(s);
    return cues;
  }

  SimRig rig;
  RunState state;
  GameLoop game{state, rig.player, rig.form, rig.services};
  int cues_played = 0;
  int hits_to_give = 0;
  double reaction = 0.1;
};

class GameLoopTest : public ::testing::Test, public GameRig {};

TEST_F(GameLoopTest, HitsThenTimeOutPlaysFeedbackAndEndsWithTheMiss) {
  PlayGame(3);
  EXPECT_EQ(state.Score, 3);
  const std::vector<SimSound> sounds = rig.host.Sounds();
  ASSERT_EQ(sounds.size(), 1u + 3 * 2 + 1 + 1);
  EXPECT_EQ(sounds[0].file, "start.wav");
  EXPECT_NEAR(sounds[0].close - sounds[0].play, 2.1, 1e-6);
  for (int hit = 0; hit < 3; ++hit) {
    const SimSound& cue = sounds[1 + 2 * hit];
    const SimSound& feedback = sounds[2 + 2 * hit];
    const CueFacts& facts = kCueFacts.at(cue.file);
    EXPECT_NEAR(cue.close - cue.play, reaction, 1e-9) << "the key ends the cue";
    EXPECT_EQ(feedback.file, facts.feedback);
    EXPECT_NEAR(feedback.close - feedback.play, facts.feedback_pause, 1e-6);
  }
  EXPECT_TRUE(IsCue(sounds[7].file));
  EXPECT_EQ(sounds[8].file, "miss.wav");
  EXPECT_NEAR(sounds[8].close - sounds[8].play, 2.0, 1e-6);
}

TEST_F(GameLoopTest, KeyDuringTheStartSoundEndsItAndIsNotJudged) {
  rig.host.PressKey(0.5, kKeyShift);
  PlayGame(1);
  const std::vector<SimSound> sounds = rig.host.Sounds();
  EXPECT_EQ(sounds[0].file, "start.wav");
  EXPECT_DOUBLE_EQ(sounds[0].close, 0.5);
  EXPECT_EQ(state.Score, 1) << "the shift key must not count as a miss";
}

TEST_F(GameLoopTest, WrongKeyOrNoKeyIsAMiss) {
  struct Case {
    const char* name;
    int (*key)(int right_key);  // 0: no key at all
  } cases[] = {
      {"letter", [](int) { return int(kKeyLetterA); }},
      {"modifier", [](int) { return int(kKeyShift); }},
      {"up arrow", [](int) { return int(kKeyUp); }},
      {"another action's arrow",
       [](int right) {
         return right == kKeyRight ? int(kKeyLeft) : int(kKeyRight);
       }},
      {"no key", [](int) { return 0; }},
  };
  for (const Case& c : cases) {
    GameRig g;
    g.state.Level = Level::Beginner;
    g.rig.host.device().on_play = [&](const std::string& file) {
      if (!IsCue(file)) return;
      const int key = c.key(kCueFacts.at(file).key);
      if (key != 0) g.rig.host.PressKeyAfter(0.2, key);
    };
    g.game.RunGame();
    const std::vector<SimSound> sounds = g.rig.host.Sounds();
    ASSERT_EQ(sounds.size(), 3u) << c.name;
    const SimSound& cue = sounds[1];
    const double window =
        c.key(0) == 0 ? 2.02 + kCueFacts.at(cue.file).length : 0.2;
    EXPECT_NEAR(cue.close - cue.play, window, 1e-6) << c.name;
    EXPECT_EQ(sounds[2].file, "miss.wav") << c.name;
    EXPECT_EQ(g.state.Score, 0) << c.name;
  }
}

TEST_F(GameLoopTest, KeyDuringFeedbackAnswersTheNextCue) {
  // Right arrow pressed during every feedback pause: it waits in the queue,
  // reaches the window at the next cue's first pump and ends that cue at
  // once, a hit on a twist and a miss on anything else. Several games, so
  // that both outcomes occur.
  int queued_hits = 0;
  for (int game_number = 0; game_number < 20; ++game_number) {
    int cue_in_game = 0;
    rig.host.device().on_play = [&](const std::string& file) {
      if (IsCue(file) && ++cue_in_game == 1)
        rig.host.PressKeyAfter(0.1, kCueFacts.at(file).key);
      if (file.ends_with("ed.wav")) rig.host.PressKeyAfter(0.1, kKeyRight);
    };
    const size_t cues_before = Cues().size();
    state.Score = 0;
    game.RunGame();
    std::vector<SimSound> cues = Cues();
    cues.erase(cues.begin(), cues.begin() + cues_before);
    size_t twists = 1;
    while (twists < cues.size() && cues[twists].file == "twistit.wav") ++twists;
    ASSERT_EQ(cues.size(), twists + 1)
        << "the first cue that is no twist ends it";
    EXPECT_EQ(state.Score, static_cast<int>(twists));
    for (size_t i = 1; i < cues.size(); ++i)
      EXPECT_DOUBLE_EQ(cues[i].close, cues[i].play) << "cue " << i;
    queued_hits += static_cast<int>(twists) - 1;
  }
  EXPECT_GT(queued_hits, 0);
}

TEST_F(GameLoopTest, ResponseWindowIsCueLengthPlusAllowanceFromThePlay) {
  struct Case {
    Level level;
    CueStyle style;
    double allowance;
  } cases[] = {
      {Level::Expert, CueStyle::Voice, 0.52},
      {Level::Regular, CueStyle::Voice, 1.02},
      {Level::Beginner, CueStyle::Voice, 2.02},
      {Level::Expert, CueStyle::Tone, 0.52},
      {Level::Beginner, CueStyle::Tone, 2.02},
  };
  for (const Case& c : cases) {
    GameRig g;
    // The device takes time to start: the window is counted from the moment
    // "play" has returned.
    g.rig.host.device().command_seconds = 0.004;
    g.state.Level = c.level;
    g.state.CueStyle = c.style;
    g.PlayGame(0);
    const SimSound cue = g.rig.host.Sounds()[1];
    EXPECT_NEAR(cue.close - 0.004 - cue.play,
                c.allowance + kCueFacts.at(cue.file).length, 1e-6)
        << cue.file;
    EXPECT_EQ(cue.file.ends_with("tt.wav"), c.style == CueStyle::Tone);
  }
}

// The window counts from when the cue is heard: the delay the device reports
// at the play is added to the cue's deadline, and to nothing else. A key
// just inside the heard window is a hit; one just past it is not read.
TEST_F(GameLoopTest, CueWindowCountsFromWhenTheCueIsHeard) {
  // The delay the device reports, and how long it takes to say it: a slow
  // answer must not move the window's end.
  const struct {
    std::optional<double> delay;
    double answer_seconds;
  } cases[] = {{std::nullopt, 0}, {0.0, 0}, {0.012, 0}, {0.2, 0},
               {0.012, 0.05}, {std::nullopt, 0.05}};
  for (const auto& [delay, answer_seconds] : cases) {
    const double heard = delay.value_or(0.0);
    for (const double key_after_end : {-0.005, 0.015}) {
      GameRig g;
      g.rig.host.device().output_delay = delay;
      g.rig.host.device().output_delay_answer_seconds = answer_seconds;
      int cue_number = 0;
      g.rig.host.device().on_play = [&](const std::string& file) {
        if (IsCue(file) && ++cue_number == 1)
          g.rig.host.PressKeyAfter(
              0.52 + kCueFacts.at(file).length + heard + key_after_end,
              kCueFacts.at(file).key);
      };
      g.game.RunGame();
      const std::vector<SimSound> sounds = g.rig.host.Sounds();
      const std::string label = "delay " + std::to_string(heard) +
                                ", answered after " +
                                std::to_string(answer_seconds) + ", key " +
                                std::to_string(key_after_end);
      ASSERT_GE(sounds.size(), 3u) << label;
      EXPECT_NEAR(sounds[0].close - sounds[0].play, 2.1, 1e-6)
          << "the start sound's wait is unchanged; " << label;
      const SimSound& cue = sounds[1];
      const double window = 0.52 + kCueFacts.at(cue.file).length + heard;
      if (key_after_end < 0) {
        EXPECT_EQ(g.state.Score, 1) << label;
        EXPECT_NEAR(cue.close - cue.play, window + key_after_end, 1e-6)
            << label;
        EXPECT_EQ(sounds[2].file, kCueFacts.at(cue.file).feedback) << label;
        EXPECT_NEAR(sounds[2].close - sounds[2].play,
                    kCueFacts.at(cue.file).feedback_pause, 1e-6)
            << "the feedback's pause is unchanged; " << label;
      } else {
        EXPECT_EQ(g.state.Score, 0) << label;
        EXPECT_NEAR(cue.close - cue.play, window, 1e-6) << label;
        EXPECT_EQ(sounds[2].file, "miss.wav") << label;
        EXPECT_NEAR(sounds[2].close - sounds[2].play, 2.0, 1e-6) << label;
      }
    }
  }
}

TEST_F(GameLoopTest, HundredthHitGivesFeedbackThenBreakAndScoreGoesOn) {
  reaction = 0.05;
  PlayGame(205);
  EXPECT_EQ(state.Score, 205);
  EXPECT_EQ(state.HitsSinceBreak, 5);
  const std::vector<SimSound> sounds = rig.host.Sounds();
  for (int hundred : {100, 200}) {
    // The start sound, then a cue and its feedback per hit.
    const size_t feedback = static_cast<size_t>(hundred) * 2;
    const size_t breaks_before = hundred / 100 - 1;
    const size_t at = feedback + 2 * breaks_before;
    ASSERT_LT(at + 3, sounds.size());
    EXPECT_EQ(kCueFacts.at(sounds[at - 1].file).feedback, sounds[at].file);
    EXPECT_EQ(sounds[at + 1].file, "100.wav");
    EXPECT_NEAR(sounds[at + 1].close - sounds[at + 1].play, 9.0, 1e-6);
    EXPECT_EQ(sounds[at + 2].file, "start.wav");
    EXPECT_NEAR(sounds[at + 2].close - sounds[at + 2].play, 2.1, 1e-6);
    EXPECT_TRUE(IsCue(sounds[at + 3].file));
  }
  int breaks = 0;
  for (const SimSound& s : sounds) breaks += s.file == "100.wav";
  EXPECT_EQ(breaks, 2);
}

TEST_F(GameLoopTest, KeyDuringABreakAnswersTheFirstCueAfterIt) {
  rig.host.device().on_play = [this](const std::string& file) {
    if (IsCue(file) && ++cues_played <= 100)
      rig.host.PressKeyAfter(0.02, kCueFacts.at(file).key);
    if (file == "100.wav") rig.host.PressKeyAfter(4.0, kKeyRight);
  };
  game.RunGame();
  const std::vector<SimSound> cues = Cues();
  ASSERT_GE(cues.size(), 101u);
  const SimSound& after_break = cues[100];
  EXPECT_DOUBLE_EQ(after_break.close, after_break.play)
      << "the queued key ends it at its first pump";
  const bool twist = after_break.file == "twistit.wav";
  EXPECT_EQ(state.Score, twist ? 101 : 100);
  EXPECT_EQ(cues.size(), twist ? 102u : 101u);
}

TEST_F(GameLoopTest, ExpertAllowanceReachesTheFloorAtTheHundredthHitAndStays) {
  reaction = 0.01;
  PlayGame(150);
  // Cue n (from 1) is played after n - 1 hits; with a timeout on the last
  // cue its window shows the allowance it was given.
  const std::vector<SimSound> cues = Cues();
  ASSERT_EQ(cues.size(), 151u);
  const SimSound& last = cues.back();
  EXPECT_NEAR(last.close - last.play, kCueFacts.at(last.file).length + 0.02,
              1e-6);
  EXPECT_EQ(state.ResponseAllowance, 2);
  // The allowance after each ten hits, read back from a game that times out
  // at that point.
  for (int hits : {9, 10, 50, 99, 100}) {
    GameRig g;
    g.reaction = 0.01;
    g.PlayGame(hits);
    const int expected = std::max(2, 52 - 5 * (hits / 10));
    EXPECT_EQ(g.state.ResponseAllowance, expected) << hits << " hits";
  }
}

TEST_F(GameLoopTest, SpeedUpCountCarriesIntoTheNextGame) {
  state.Level = Level::Regular;
  PlayGame(17);
  EXPECT_EQ(state.HitsSinceSpeedUp, 7);
  const size_t first_cue_of_second_game = Cues().size();
  state.Score = 0;
  state.HitsSinceBreak = 0;
  PlayGame(5);
  const std::vector<SimSound> cues = Cues();
  ASSERT_EQ(cues.size(), first_cue_of_second_game + 6);
  // Its third hit is the tenth since the last reduction: the fourth cue is
  // the first with the lower allowance, which is set afresh from the level.
  EXPECT_EQ(state.ResponseAllowance, 97);
  const SimSound& timed_out = cues.back();
  EXPECT_NEAR(timed_out.close - timed_out.play,
              kCueFacts.at(timed_out.file).length + 0.97, 1e-6);
  EXPECT_EQ(state.HitsSinceSpeedUp, 2);
}

TEST_F(GameLoopTest, ToneStylePlaysTheToneCuesWithTheActionsKeysAndFeedback) {
  state.CueStyle = CueStyle::Tone;
  reaction = 0.02;
  PlayGame(60);
  std::map<std::string, int> seen;
  for (const SimSound& cue : Cues()) ++seen[cue.file];
  EXPECT_EQ(seen.size(), 3u);
  for (const auto& [file, count] : seen)
    EXPECT_TRUE(file.ends_with("tt.wav")) << file;
  EXPECT_EQ(state.Score, 60);
}

TEST_F(GameLoopTest, ActionsComeUpEquallyOftenAndIndependently) {
  // Every cue of a long game, answered at once: the clock moves little
  // between draws, which must not make them repeat or lean.
  reaction = 0.0;
  PlayGame(6000);
  const std::vector<SimSound> cues = Cues();
  ASSERT_EQ(cues.size(), 6001u);
  std::map<std::string, int> index = {
      {"twistit.wav", 0}, {"zubit.wav", 1}, {"pullit.wav", 2}};
  double counts[3] = {};
  double pairs[3][3] = {};
  for (size_t i = 0; i + 1 < cues.size(); ++i) {
    ++counts[index.at(cues[i].file)];
    ++pairs[index.at(cues[i].file)][index.at(cues[i + 1].file)];
  }
  // Chi-square against equal chances (2 degrees of freedom) and against
  // independence of each draw from the one before (6 degrees of freedom,
  // 9 cells). Thresholds a fair generator exceeds with chance below 1e-4.
  const double n = static_cast<double>(cues.size() - 1);
  double chi_counts = 0;
  for (double c : counts) chi_counts += (c - n / 3) * (c - n / 3) / (n / 3);
  EXPECT_LT(chi_counts, 18.4);
  double chi_pairs = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      const double expected = counts[a] / 3;
      chi_pairs +=
          (pairs[a][b] - expected) * (pairs[a][b] - expected) / expected;
    }
  EXPECT_LT(chi_pairs, 27.9);
}

}  // namespace
}  // namespace zubit
