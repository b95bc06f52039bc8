/*
 * Runs one report per case on a simulated host and checks the sounds, the dialogs and the record
 * file it leaves behind. A test builds a ReportRig with a score, writes zubit.fl1 or leaves it
 * absent, and queues the answers before it calls RunReport, since the report takes them as its
 * dialogs open. The number of dialogs tells which path was taken: one for no new record, two for a
 * stored one, three for one that could not be stored. kBobsRecord holds a score of 5, which the
 * scores here lie below, meet or beat.
 */
#include "game/game_over_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/stored_text.h"
#include "testing/report_rig.h"

namespace zubit {
namespace {

// A score of 23 gives two tens and three ones. There is no sound for a hundred: 109 is ten tens
// and nine ones, 19 sounds in all, and 0 is silent.
TEST(GameOverReportTest, CountsTheScoreOutInTensAndOnes) {
  struct Case {
    int score, tens, ones;
  } cases[] = {{0, 0, 0},  {1, 0, 1},    {9, 0, 9},   {10, 1, 0},
               {23, 2, 3}, {100, 10, 0}, {109, 10, 9}};
  for (const Case& c : cases) {
    ReportRig rig(c.score);
    // 999 is above every score in the table, so no name is asked and one queued answer is enough.
    rig.sim.store.Write("zubit.fl1", "Bob\r\n 999 \r\n01-01-2026\r\n");
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    EXPECT_EQ(rig.Played("twisted.wav", 0.5), c.tens) << c.score;
    EXPECT_EQ(rig.Played("one.wav", 0.33), c.ones) << c.score;
    // The total leaves no room for another sound, such as a pre-roll.
    EXPECT_EQ(rig.sim.host.Sounds().size(),
              static_cast<size_t>(c.tens + c.ones));
    // All tens come before the ones.
    const std::vector<std::string> files = rig.sim.host.SoundFiles();
    // The order puts a ten before a one and holds equal files to be level, so a ten after a one
    // fails, while an empty or uniform list passes.
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                               [](const std::string& a, const std::string& b) {
                                 return a == "twisted.wav" && b == "one.wav";
                               }));
  }
}

// Only a higher score beats the record, so 5 against 5 is no new one. A record of 0 is left out of
// the prompt as if there were no file.
TEST(GameOverReportTest, NoNewRecordShowsTheScoreAndTheRecord) {
  struct Case {
    int score;
    const char* record;  // nullptr: no record file
    std::string prompt;
  } cases[] = {
      {0, nullptr, "Your score is  0\n\nWould you like to play again"},
      {0, kBobsRecord,
       "Your score is  0\nThe record score for the expert level is  5\n"
       "By Bob\nOn 01-01-2026\n\nWould you like to play again"},
      {5, kBobsRecord,
       "Your score is  5\nThe record score for the expert level is  5\n"
       "By Bob\nOn 01-01-2026\n\nWould you like to play again"},
      {4, kBobsRecord,
       "Your score is  4\nThe record score for the expert level is  5\n"
       "By Bob\nOn 01-01-2026\n\nWould you like to play again"},
      {0, "Bob\r\n 0 \r\n01-01-2026\r\n",
       "Your score is  0\n\nWould you like to play again"},
  };
  for (const Case& c : cases) {
    ReportRig rig(c.score);
    if (c.record) rig.sim.store.Write("zubit.fl1", c.record);
    rig.sim.host.AnswerMessage(Answer::Cancel);
    // Cancel comes back to the caller as it is; the report does not repeat itself.
    EXPECT_EQ(rig.report.RunReport(), Answer::Cancel);
    const std::vector<SimDialog>& dialogs = rig.sim.host.dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, SimDialog::kMessage);
    EXPECT_EQ(dialogs[0].prompt, c.prompt);
    EXPECT_EQ(dialogs[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(dialogs[0].title, " ");
    // A report without a new record neither creates the file nor rewrites it.
    EXPECT_EQ(rig.sim.store.Exists("zubit.fl1"), c.record != nullptr);
    if (c.record) {
      EXPECT_EQ(rig.sim.store.Read("zubit.fl1"), c.record) << "nothing stored";
    }
  }
}

// The name is asked and the record stored first; the play-again prompt then leaves out the score,
// which the name prompt has already told.
TEST(GameOverReportTest, NewRecordAsksTheNameStoresItThenAsksToPlayAgain) {
  struct Case {
    int score;
    const char* record;
    // Cancelling the name does not give up the record: it is stored with an empty first line.
    bool cancel_name;
    const char* stored;
  } cases[] = {
      {23, nullptr, false, "Ann\r\n 23 \r\n03-07-2026\r\n"},
      {6, kBobsRecord, false, "Ann\r\n 6 \r\n03-07-2026\r\n"},
      {1, nullptr, true, "\r\n 1 \r\n03-07-2026\r\n"},
      // A record file without a number scores 0: any score replaces it.
      {1, "garbage", false, "Ann\r\n 1 \r\n03-07-2026\r\n"},
  };
  for (const Case& c : cases) {
    ReportRig rig(c.score);
    if (c.record) rig.sim.store.Write("zubit.fl1", c.record);
    if (c.cancel_name)
      rig.sim.host.CancelText();
    else
      rig.sim.host.AnswerText("Ann");
    rig.sim.host.AnswerMessage(Answer::Yes);
    EXPECT_EQ(rig.report.RunReport(), Answer::Yes);
    const std::vector<SimDialog>& dialogs = rig.sim.host.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].kind, SimDialog::kText);
    // NumberText puts a space before the number, so 23 is shown after two spaces.
    EXPECT_EQ(dialogs[0].prompt, "Your score of " +
                                     RuntimeServices::NumberText(c.score) +
                                     " is the new record for the expert level\n"
                                     "Please enter your name\n");
    EXPECT_EQ(dialogs[1].prompt, "Would you like to play again");
    EXPECT_EQ(dialogs[1].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(rig.sim.store.Read("zubit.fl1"), c.stored);
  }
}

// The pre-roll needs both the sound card and an earlier report of the same score. NotAsked gets
// none here, though it does at start-up.
TEST(GameOverReportTest, RepeatedReportHasAPreRollOnlyWithTheSoundCard) {
  struct Case {
    SpeechOutput speech_output;
    bool heard_once;
    int spaces;
  } cases[] = {{SpeechOutput::SoundCard, false, 0},
               {SpeechOutput::SoundCard, true, 5},
               {SpeechOutput::Separate, true, 0},
               {SpeechOutput::NotAsked, true, 0}};
  for (const Case& c : cases) {
    ReportRig rig(3);
    rig.state.SpeechOutput = c.speech_output;
    rig.state.ScoreHeardOnce = c.heard_once;
    rig.sim.store.Write("zubit.fl1", kBobsRecord);
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    // The report sets the flag itself, which makes the next call a repeated one.
    EXPECT_TRUE(rig.state.ScoreHeardOnce);
    EXPECT_EQ(rig.Played("space.wav", 0.5), c.spaces);
    const std::vector<std::string> files = rig.sim.host.SoundFiles();
    // The 3 is the score counted out in ones. With a pre-roll that makes 8 files, and the first
    // one.wav is at index 5.
    ASSERT_EQ(files.size(), static_cast<size_t>(c.spaces + 3));
    EXPECT_EQ(files[c.spaces], "one.wav") << "the pre-roll comes first";
  }
}

// The holder's name is shown as UTF-8 whatever the file was written in: the single byte E9 becomes
// C3 A9, bytes that are UTF-8 already stay, and a byte-order mark is dropped.
TEST(GameOverReportTest, RecordFromAnySystemIsShownAsWritten) {
  using namespace std::string_literals;
  const std::string long_name(1000, 'N');
  struct Case {
    const char* what;
    std::string file;
    std::string by;      // the holder as shown
    std::int64_t score;  // the record's score as shown
  } cases[] = {
      {"Windows-1252", "Jos\xE9 M\xFCller\r\n 12 \r\n01-01-2026\r\n",
       "Jos\xC3\xA9 M\xC3\xBCller", 12},
      {"UTF-8", "Jos\xC3\xA9 M\xC3\xBCller\r\n 12 \r\n01-01-2026\r\n",
       "Jos\xC3\xA9 M\xC3\xBCller", 12},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBFZo\xC3\xAB\r\n 12 \r\n01-01-2026\r\n", "Zo\xC3\xAB", 12},
      {"a name longer than a name can be",
       long_name + "\r\n 12 \r\n01-01-2026\r\n",
       std::string(StoredText::kMaxLineCharacters, 'N'), 12},
      // Read as it was written by a 64-bit build, on every build.
      {"a score past 32 bits", "Bob\r\n 3000000000 \r\n01-01-2026\r\n", "Bob",
       INT64_C(3000000000)},
  };
  for (const Case& c : cases) {
    // A score of 0 beats none of these records, so each case shows the stored one.
    ReportRig rig(0);
    rig.sim.store.Write("zubit.fl1", c.file);
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    ASSERT_EQ(rig.sim.host.dialogs().size(), 1u) << c.what;
    EXPECT_EQ(rig.sim.host.dialogs()[0].prompt,
              "Your score is  0\nThe record score for the expert level is " +
                  RuntimeServices::NumberText(c.score) + "\nBy " + c.by +
                  "\nOn 01-01-2026\n\nWould you like to play again")
        << c.what;
  }
}

// The page's store full, or refused the page by the browser, as the memory
// store gives them: said with its reason, the old record kept.
TEST(GameOverReportTest, AFullOrRefusedStoreIsSaidAndKeepsTheOldRecord) {
  struct Case {
    const char* what;
    bool refused;
    const char* message;
  } cases[] = {
      {"full", false, "The record could not be stored: the disk is full."},
      {"refused", true,
       "The record could not be stored: the game may not write in its "
       "folder."},
  };
  for (const Case& c : cases) {
    // 9 beats Bob's 5, so the report does try to store.
    ReportRig rig(9);
    rig.sim.store.Write("zubit.fl1", kBobsRecord);
    MemoryFiles& memory = rig.sim.store.memory();
    // A capacity equal to what is used leaves not one byte free for a longer record.
    if (c.refused)
      memory.SetRefused(true);
    else
      memory.SetCapacity(memory.used());
    // A longer record than the one there, which would pass the quota.
    rig.sim.host.AnswerText("Annabel");
    rig.sim.host.AnswerMessage(Answer::No);
    rig.report.RunReport();
    const std::vector<SimDialog>& dialogs = rig.sim.host.dialogs();
    // The name, the failure, then the play-again question: a failed store does not end the report.
    ASSERT_EQ(dialogs.size(), 3u) << c.what;
    EXPECT_EQ(dialogs[1].prompt, c.message) << c.what;
    EXPECT_EQ(dialogs[1].buttons, Buttons::Ok) << c.what;
    EXPECT_EQ(dialogs[2].prompt, "Would you like to play again") << c.what;
    EXPECT_EQ(rig.sim.store.Read("zubit.fl1"), kBobsRecord) << c.what;
  }
}

// The number is past the largest 64-bit value, about 9.2 times 10 to the 18th, and counts as 0, so
// a score of 1 replaces it.
TEST(GameOverReportTest, OverflowingScoreCountsAsZeroAndAnyScoreBeatsIt) {
  ReportRig rig(1);
  rig.sim.store.Write("zubit.fl1",
                    "Bob\r\n 99999999999999999999 \r\n01-01-2026\r\n");
  rig.sim.host.AnswerText("Ann");
  rig.sim.host.AnswerMessage(Answer::No);
  rig.report.RunReport();
  ASSERT_EQ(rig.sim.host.dialogs().size(), 2u);
  EXPECT_EQ(rig.sim.host.dialogs()[0].kind, SimDialog::kText);
  EXPECT_EQ(rig.sim.store.Read("zubit.fl1"), "Ann\r\n 1 \r\n03-07-2026\r\n");
}

}  // namespace
}  // namespace zubit
