/*
 * Plays whole runs of the program on a simulated host and checks the dialogs, sounds, log and
 * stored files they leave behind. A test queues the answers to the coming dialogs, sets how many
 * cues each game gets right and calls RunToEnd, which loads the window and so starts MainFlow.
 * Cues are answered from a hook on the simulated sound device, and the end of the program arrives
 * as an exception. Answers must be queued before the run, in the order the dialogs ask for them.
 * Checks on sounds mostly cut the timeline at the times of the dialogs.
 */
#include "game/main_flow.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sound/game_sounds.h"
#include "testing/sim_rig.h"

namespace zubit {
namespace {

const char kInstructionsQuestion[] =
    "Zub-it By Marrowby  Would you like to read the instructions?";
const char kSoundCardQuestion[] =
    "Are you using the sound card for your synthesizer";
const char kCueStyleQuestion[] = "Enter V for voice or T for tone";
const char kLevelQuestion[] =
    "1 = expert 2 = regular 3 = beginner\nenter the difficulty level";
const char kReadyQuestion[] = "Are you ready to start";
const char kPlayAgain[] = "Would you like to play again";

// The right key for each cue file. A file that is not listed here, such as the opening sound,
// never makes the rig press a key.
const std::map<std::string, int> kAnswerKeys = {
    {"twistit.wav", kKeyRight}, {"zubit.wav", kKeyDown},
    {"pullit.wav", kKeyLeft},   {"twistitt.wav", kKeyRight},
    {"zubitt.wav", kKeyDown},   {"pullitt.wav", kKeyLeft},
};

// A whole run on the simulated host, from the window's load to the end of
// the process. Each game answers a given number of cues right, then lets
// the next one time out.
struct RunRig {
  // Hooks the run to the window's load and the answers to the sound device. Both hooks capture
  // `this`, so the rig has to stay where it was built. Today is fixed at 7 March 2026, which the
  // reports show as 03-07-2026.
  explicit RunRig(StoreKind kind) : rig(kind) {
    rig.host.SetToday({2026, 3, 7});
    rig.form.SetLoadHandler([this] { flow.Run(); });
    rig.host.device().on_play = [this](const std::string& file) {
      // A miss ends the game, so its count is dropped and the next game's moves to the front. With
      // {3, 0} three cues are answered, the fourth times out, and the first cue of the second game
      // times out too.
      if (file == "miss.wav" && !hits_per_game.empty())
        hits_per_game.pop_front();
      if (kAnswerKeys.count(file) && !hits_per_game.empty() &&
          hits_per_game.front() > 0) {
        // Counted when the cue starts, before its key arrives 0.05 s later. At 0 the entry stays
        // in front and no key is pressed, so the cue times out.
        --hits_per_game.front();
        rig.host.PressKeyAfter(0.05, kAnswerKeys.at(file));
      }
    };
  }

  // Setup answers: no instructions, the synthesizer question when
  // `speech` is given, voice cues, the level digit, ready.
  void ScriptSetup(const char* level, std::optional<Answer> speech = {}) {
    // The order follows the setup dialogs. Pass `speech` only when the run will ask the
    // synthesizer question: an answer too many is left over and fails the check in RunToEnd.
    rig.host.AnswerMessage(Answer::No);
    if (speech) rig.host.AnswerMessage(*speech);
    rig.host.AnswerText("v");
    rig.host.AnswerText(level);
    rig.host.AnswerMessage(Answer::Yes);
  }

  // Loads the window and runs until EndProgram.
  void RunToEnd() {
    bool ended = false;
    // Run does not return, so a run that ends properly leaves Load through the exception the
    // simulated EndProgram throws. Catching it here keeps the rig alive for the test's checks.
    try {
      rig.form.Load();
    } catch (const SimProgramEnded&) {
      ended = true;
    }
    // A failed assertion leaves only this function; the calling test goes on with its own checks.
    ASSERT_TRUE(ended);
    EXPECT_EQ(rig.host.UnusedAnswers(), 0u) << "dialogs the run never showed";
  }

  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const SimDialog& d : rig.host.dialogs()) prompts.push_back(d.prompt);
    return prompts;
  }
  // Finds a dialog by its exact prompt; `nth` counts from 0 and goes down only on a match, since
  // the prompt is compared first. Without a match the test fails, and the first dialog is returned
  // so that the caller still has something to refer to.
  const SimDialog& Dialog(const std::string& prompt, int nth = 0) const {
    for (const SimDialog& d : rig.host.dialogs())
      if (d.prompt == prompt && nth-- == 0) return d;
    ADD_FAILURE() << "no dialog \"" << prompt << "\"";
    return rig.host.dialogs().front();
  }
  // The files whose play started in [from, to).
  std::vector<std::string> SoundsBetween(double from, double to) const {
    // The start is included and the end is not, so two neighbouring spans never both count a sound
    // that starts on their border.
    std::vector<std::string> files;
    for (const SimSound& s : rig.host.Sounds())
      if (s.play >= from && s.play < to) files.push_back(s.file);
    return files;
  }
  int Count(const std::vector<std::string>& files, const std::string& file) {
    return static_cast<int>(std::count(files.begin(), files.end(), file));
  }

  // Must stay declared before `flow`, which is built from references to the services, form and
  // player inside it.
  SimRig rig;
  MainFlow flow{rig.services, rig.form, rig.player};
  std::deque<int> hits_per_game;
};

// Every run against the memory store and against the disk.
class MainFlowTest : public ::testing::TestWithParam<StoreKind>,
                     public RunRig {
 protected:
  MainFlowTest() : RunRig(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Stores, MainFlowTest,
                         EveryStore(), StoreKindName());

std::vector<std::string> Repeat(const std::string& file, int times) {
  return std::vector<std::string>(times, file);
}

TEST_P(MainFlowTest, FirstRunInAnEmptyDirectory) {
  rig.host.AnswerMessage(Answer::Yes);  // read the instructions
  rig.host.AnswerMessage(Answer::No);   // not again
  rig.host.AnswerMessage(Answer::No);   // synthesizer on a device of its own
  rig.host.AnswerText("v");
  rig.host.AnswerText("1");
  rig.host.AnswerMessage(Answer::Yes);
  rig.host.AnswerMessage(Answer::No);  // no more
  // One game with no cue answered: its first cue times out and the score stays 0.
  hits_per_game = {0};
  RunToEnd();

  EXPECT_TRUE(rig.host.window_shown());
  const std::vector<SimDialog>& d = rig.host.dialogs();
  ASSERT_EQ(d.size(), 7u);
  EXPECT_EQ(d[0].prompt, kInstructionsQuestion);
  EXPECT_EQ(d[0].buttons, Buttons::YesNo);
  EXPECT_EQ(d[1].prompt.substr(0, 18), "     Instructions\n");
  EXPECT_EQ(d[2].prompt, kSoundCardQuestion);
  EXPECT_EQ(d[2].buttons, Buttons::YesNoDefaultNo);
  EXPECT_EQ(d[3].prompt, kCueStyleQuestion);
  EXPECT_EQ(d[4].prompt, kLevelQuestion);
  EXPECT_EQ(d[5].prompt, kReadyQuestion);
  EXPECT_EQ(d[5].buttons, Buttons::YesNo);
  // With both the score and the record at 0 the report leaves out the record lines. The two spaces
  // before the 0 are the prompt's own and the one NumberText puts in front of a number.
  EXPECT_EQ(d[6].prompt, "Your score is  0\n\nWould you like to play again");
  EXPECT_EQ(d[6].buttons, Buttons::YesNoCancel);
  for (const SimDialog& dialog : d) EXPECT_EQ(dialog.title, " ");

  // Pre-roll before the opening sound, which plays its full length.
  std::vector<std::string> start_up = Repeat("space.wav", 5);
  start_up.push_back("ts.wav");
  EXPECT_EQ(SoundsBetween(0, d[0].time), start_up);
  // Index 5 comes right after the five pre-roll sounds. No key is pressed, so the sound closes
  // only after its whole 22.8 seconds.
  const SimSound ts = rig.host.Sounds()[5];
  EXPECT_NEAR(ts.close - ts.play, 22.8, 1e-6);
  // The synthesizer is separate: the game starts without a pre-roll.
  const std::vector<std::string> game = SoundsBetween(d[5].time, d[6].time);
  // The start sound, one cue and the miss. A score of 0 adds no count-out sounds.
  ASSERT_EQ(game.size(), 3u);
  EXPECT_EQ(game[0], "start.wav");
  EXPECT_EQ(game[2], "miss.wav");
  EXPECT_EQ(rig.store.Read("zubit.cfg"), " 1 \r\n");
  // A score of 0 is never a new record, even where no record file exists yet.
  EXPECT_FALSE(rig.store.Exists("zubit.fl1"));
  EXPECT_EQ(rig.host.log().back().what, "end program");
}

TEST_P(MainFlowTest, SeparateSynthesizerHasNoPreRollAnywhere) {
  rig.store.Write("zubit.cfg", " 1 \r\n");
  ScriptSetup("2");
  // The first game's 3 is a record because the store has none. The second game scores 0, so no
  // other name is asked for.
  rig.host.AnswerText("Ann");
  rig.host.AnswerMessage(Answer::Cancel);  // hear it again
  rig.host.AnswerMessage(Answer::Yes);     // play again
  ScriptSetup("2");
  rig.host.AnswerMessage(Answer::No);
  hits_per_game = {3, 0};
  RunToEnd();
  // Covers the places that could have a pre-roll: the start-up, both games and the report repeated
  // after Cancel.
  EXPECT_EQ(Count(rig.host.SoundFiles(), "space.wav"), 0);
  EXPECT_EQ(rig.host.SoundFiles().front(), "ts.wav");
  EXPECT_EQ(rig.store.Read("zubit.cfg"), " 1 \r\n") << "not asked, not written";
  EXPECT_EQ(Prompts()[0], kInstructionsQuestion);
  EXPECT_EQ(Prompts()[1], kCueStyleQuestion);
}

TEST_P(MainFlowTest,
       SoundCardSynthesizerHasAPreRollAtStartUpBeforeGamesAndRepeats) {
  rig.store.Write("zubit.cfg", " 2 \r\n");
  ScriptSetup("1");
  rig.host.AnswerText("Ann");
  rig.host.AnswerMessage(Answer::Cancel);  // repeated report
  rig.host.AnswerMessage(Answer::Yes);
  ScriptSetup("1");
  rig.host.AnswerMessage(Answer::No);
  // The first game sets the record with 2; the second stays below it with 1, so only one name is
  // needed.
  hits_per_game = {2, 1};
  RunToEnd();

  const SimDialog& first_ready = Dialog(kReadyQuestion, 0);
  const SimDialog& second_ready = Dialog(kReadyQuestion, 1);
  const SimDialog& name = Dialog(
      "Your score of  2 is the new record for the expert level\n"
      "Please enter your name\n");
  // This exact prompt appears alone only after a new record. The repeated report carries the same
  // question at the end of a longer text, so the two are not confused.
  const SimDialog& again = Dialog(kPlayAgain);
  const std::string repeat_prompt =
      "Your score is  2\nThe record score for the expert level is  2\n"
      "By Ann\nOn 03-07-2026\n\nWould you like to play again";
  const SimDialog& repeat = Dialog(repeat_prompt);

  std::vector<std::string> start_up = Repeat("space.wav", 5);
  start_up.push_back("ts.wav");
  EXPECT_EQ(SoundsBetween(0, Dialog(kInstructionsQuestion).time), start_up);
  // Before each game.
  for (const SimDialog* ready : {&first_ready, &second_ready}) {
    // The span runs on to the end of the run, so only its first six sounds are compared: five of
    // pre-roll, then the start sound.
    const std::vector<std::string> game = SoundsBetween(ready->time, 1e9);
    ASSERT_GE(game.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(game.begin(), game.begin() + 6), [] {
      std::vector<std::string> v = Repeat("space.wav", 5);
      v.push_back("start.wav");
      return v;
    }());
  }
  // The first report has none, the repeated one has.
  const std::vector<std::string> first_game_and_report =
      SoundsBetween(first_ready.time, name.time);
  // The span holds both the game and the first count-out. A pre-roll in that report as well would
  // make it ten.
  EXPECT_EQ(Count(first_game_and_report, "space.wav"), 5)
      << "only the game's own pre-roll";
  EXPECT_EQ(first_game_and_report.back(), "one.wav");
  std::vector<std::string> repeated = Repeat("space.wav", 5);
  repeated.push_back("one.wav");
  repeated.push_back("one.wav");
  // Between the bare question and the repeated report come the pre-roll, as the score has now been
  // heard once, and the count-out of 2 as two units.
  EXPECT_EQ(SoundsBetween(again.time, repeat.time), repeated);
  EXPECT_EQ(repeat.buttons, Buttons::YesNoCancel);
}

TEST_P(MainFlowTest, KeyDuringTheOpeningSoundCutsItShort) {
  rig.store.Write("zubit.cfg", " 1 \r\n");
  // The setting leaves out the pre-roll, so the opening sound is the first one and starts at 0;
  // the key comes 3 seconds into it.
  rig.host.PressKey(3.0, kKeyReturn);
  ScriptSetup("3");
  rig.host.AnswerMessage(Answer::No);
  hits_per_game = {0};
  RunToEnd();
  const SimSound ts = rig.host.Sounds()[0];
  EXPECT_EQ(ts.file, "ts.wav");
  EXPECT_DOUBLE_EQ(ts.close, 3.0);
  EXPECT_DOUBLE_EQ(rig.host.dialogs()[0].time, 3.0) << "setup opens at once";
}

TEST_P(MainFlowTest, CancelRepeatsTheReportWithTheNewRecordAsTheRecord) {
  rig.store.Write("zubit.cfg", " 1 \r\n");
  ScriptSetup("1");
  rig.host.AnswerText("Ann, \"the\" Zubber");
  rig.host.AnswerMessage(Answer::Cancel);
  rig.host.AnswerMessage(Answer::Cancel);
  rig.host.AnswerMessage(Answer::No);
  // The first report stores 23 as the record. The repeats then read back a record equal to the
  // score, and an equal score is no new record, so they ask for no name and store nothing.
  hits_per_game = {23};
  RunToEnd();
  const std::string record_prompt =
      "Your score is  23\nThe record score for the expert level is  23\n"
      "By Ann, \"the\" Zubber\nOn 03-07-2026\n\nWould you like to play again";
  const std::vector<std::string> prompts = Prompts();
  ASSERT_GE(prompts.size(), 4u);
  // Only the last four dialogs matter here: the name, the bare question, and one full report for
  // each Cancel. The name's comma and quotes must come back from the file unchanged.
  EXPECT_EQ(std::vector<std::string>(prompts.end() - 4, prompts.end()),
            (std::vector<std::string>{
                "Your score of  23 is the new record for the expert level\n"
                "Please enter your name\n",
                kPlayAgain, record_prompt, record_prompt}));
  // Each report counts the score out again: two tens and three ones.
  std::vector<std::string> count_out = Repeat("twisted.wav", 2);
  for (int i = 0; i < 3; ++i) count_out.push_back("one.wav");
  const SimDialog& again = Dialog(kPlayAgain);
  const SimDialog& first_repeat = Dialog(record_prompt, 0);
  const SimDialog& second_repeat = Dialog(record_prompt, 1);
  EXPECT_EQ(SoundsBetween(again.time, first_repeat.time), count_out);
  EXPECT_EQ(SoundsBetween(first_repeat.time, second_repeat.time), count_out);
  EXPECT_EQ(rig.store.Read("zubit.fl1"),
            "Ann, \"the\" Zubber\r\n 23 \r\n03-07-2026\r\n");
}

// A whole game that sets no new record: the report shows the level's
// record, counts the score out after the miss (none for 0), and the record
// files stay as they were.
TEST_P(MainFlowTest, AGameWithoutANewRecordReportsTheOldOneAndStoresNothing) {
  // The first case equals the record, which does not beat it: 100 is counted out as ten tens and
  // no units. The second scores 0 against a record of 7, so the record lines still appear, as they
  // are left out only when both are 0.
  struct Case {
    const char* what;
    const char* level;
    const char* file;
    const char* record;
    int hits;
    const char* prompt;
    std::vector<std::string> count_out;
  } cases[] = {
      {"a hundred, as many as the record", "3", "zubit.fl3",
       "Bob\r\n 100 \r\n12-24-2025\r\n", 100,
       "Your score is  100\nThe record score for the beginner level is  100\n"
       "By Bob\nOn 12-24-2025\n\nWould you like to play again",
       Repeat("twisted.wav", 10)},
      {"zero, below the record", "2", "zubit.fl2",
       "Bob, \"B\"\r\n 7 \r\n12-24-2025\r\n", 0,
       "Your score is  0\nThe record score for the regular level is  7\n"
       "By Bob, \"B\"\nOn 12-24-2025\n\nWould you like to play again",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own store, host and state, so it builds a rig of its own and leaves the
    // fixture's unused.
    RunRig run(GetParam());
    run.rig.store.Write("zubit.cfg", " 1 \r\n");
    run.rig.store.Write(c.file, c.record);
    run.ScriptSetup(c.level);
    run.rig.host.AnswerMessage(Answer::No);
    run.hits_per_game = {c.hits};
    run.RunToEnd();
    EXPECT_EQ(run.rig.host.dialogs().back().prompt, c.prompt);
    const std::vector<std::string> files = run.rig.host.SoundFiles();
    const auto miss = std::find(files.begin(), files.end(), "miss.wav");
    ASSERT_NE(miss, files.end());
    // Everything after the miss is compared, so a stray sound after the count-out fails as well.
    EXPECT_EQ(std::vector<std::string>(miss + 1, files.end()), c.count_out);
    EXPECT_EQ(run.rig.store.Read(c.file), c.record);
    for (const char* other : {"zubit.fl1", "zubit.fl2", "zubit.fl3"})
      if (std::string(other) != c.file) {
        EXPECT_FALSE(run.rig.store.Exists(other)) << other;
      }
  }
}

TEST_P(MainFlowTest, YesLeadsThroughTheWholeSetupAgainWithTheScoreAtZero) {
  rig.store.Write("zubit.cfg", " 1 \r\n");
  rig.store.Write("zubit.fl2", "Bob\r\n 50 \r\n12-24-2025\r\n");
  ScriptSetup("2");
  rig.host.AnswerMessage(Answer::Yes);
  ScriptSetup("2");
  rig.host.AnswerMessage(Answer::No);
  // Both games stay under the record of 50, so each round shows five dialogs, four of setup and
  // one report, and the second round starts at index 5.
  hits_per_game = {12, 4};
  RunToEnd();
  const std::vector<std::string> prompts = Prompts();
  ASSERT_EQ(prompts.size(), 10u);
  EXPECT_EQ(prompts[5], kInstructionsQuestion);
  EXPECT_EQ(rig.host.dialogs()[5].buttons, Buttons::YesNoDefaultNo);
  EXPECT_EQ(prompts[6], kCueStyleQuestion);
  EXPECT_EQ(prompts[7], kLevelQuestion);
  EXPECT_EQ(prompts[8], kReadyQuestion);
  EXPECT_EQ(prompts[4].substr(0, 18), "Your score is  12\n");
  EXPECT_EQ(prompts[9].substr(0, 17), "Your score is  4\n");
  // The second game counted from 0, or this would be 16. The score is still there after the run
  // because EndProgram leaves the loop before the reset.
  EXPECT_EQ(flow.state().Score, 4);
  // MainFlow does not reset this count between games. Begun again with the second game, it could
  // be no more than 4.
  EXPECT_EQ(flow.state().HitsSinceSpeedUp, 6) << "carried across the games";
}

TEST_P(MainFlowTest, NoEndsTheRunWithNothingMorePlayedOrStored) {
  rig.store.Write("zubit.cfg", " 1 \r\n");
  ScriptSetup("1");
  rig.host.AnswerText("Ann");
  rig.host.AnswerMessage(Answer::No);
  hits_per_game = {2};
  RunToEnd();
  const std::vector<SimLogEntry>& log = rig.host.log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 1].what, "end program");
  EXPECT_EQ(log[log.size() - 2].what, "message box");
  // Read from the end, the log shows the order: the record is stored first, then the play-again
  // question is asked, and No ends the run with nothing in between.
  EXPECT_EQ(log[log.size() - 3].what, "replace zubit.fl1");
  EXPECT_EQ(rig.store.Read("zubit.fl1"), "Ann\r\n 2 \r\n03-07-2026\r\n");
}

// The game's list of sounds, which start-up gets ready, is every sound a
// run plays and no other: two games, of voice and of tone cues, one past a
// break, with a pre-roll and a count-out.
TEST_P(MainFlowTest, PlaysEverySoundOfTheGamesListAndNoOther) {
  rig.store.Write("zubit.cfg", " 2 \r\n");  // the synthesizer on the sound card
  // A record of 200 is above both scores, 101 and 30, so no report asks for a name.
  rig.store.Write("zubit.fl3", "Bob\r\n 200 \r\n12-24-2025\r\n");
  ScriptSetup("3");
  rig.host.AnswerMessage(Answer::Yes);  // play again
  rig.host.AnswerMessage(Answer::No);
  rig.host.AnswerText("t");
  rig.host.AnswerText("3");
  rig.host.AnswerMessage(Answer::Yes);
  rig.host.AnswerMessage(Answer::No);
  // A score of 101 is counted out as ten tens and one unit, so both count-out sounds are heard.
  hits_per_game = {101, 30};
  RunToEnd();
  const std::vector<std::string> files = rig.host.SoundFiles();
  const std::set<std::string> played(files.begin(), files.end());
  const std::vector<std::string> files_listed = GameSoundFiles();
  const std::set<std::string> listed(files_listed.begin(), files_listed.end());
  // Compared as sets, so a listed sound that is never played fails just as an unlisted one that
  // is. The sizes below then catch a repeated entry, which a set would hide.
  EXPECT_EQ(played, listed);
  EXPECT_EQ(files_listed.size(), listed.size()) << "a file listed twice";
}

TEST_P(MainFlowTest, DamagedSettingsFileAsksAgainAndIsRewritten) {
  // `pre_roll` tells what start-up made of the file, `asked` whether setup put the question again.
  // They can differ: -1 gets no pre-roll but is asked, while 5 gets neither and its file stays as
  // it is.
  struct Case {
    const char* contents;
    bool pre_roll;
    bool asked;
  } cases[] = {{"", true, true},
               {"garbage", true, true},
               {" 0 \r\n", true, true},
               {"-1\r\n", false, true},
               {" 5 \r\n", false, false},
               // Too large for the setting: no answer, on every build,
               // never one of the two that 32 bits would cut it to.
               {" 4294967298 \r\n", true, true},
               {" 4294967297 \r\n", true, true},
               {" 2147483648 \r\n", true, true}};
  for (const Case& c : cases) {
    RunRig run(GetParam());
    run.rig.store.Write("zubit.cfg", c.contents);
    // Yes is queued only where the question will come; in the other case it would be left over and
    // fail the run.
    run.ScriptSetup("1", c.asked ? std::optional(Answer::Yes) : std::nullopt);
    run.rig.host.AnswerMessage(Answer::No);
    run.hits_per_game = {0};
    run.RunToEnd();
    EXPECT_EQ(run.rig.host.SoundFiles().front(),
              c.pre_roll ? "space.wav" : "ts.wav")
        << "'" << c.contents << "'";
    // Where the question was asked, the answer Yes is stored as 2 in place of the damaged
    // contents.
    EXPECT_EQ(run.rig.store.Read("zubit.cfg"), c.asked ? " 2 \r\n" : c.contents);
  }
}

}  // namespace
}  // namespace zubit
