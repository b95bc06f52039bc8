/*
 * Drives the setup questions on a simulated host: a test queues the player's answers, calls
 * RunSetup, then checks the run state, the dialogs shown and the settings file. SetupRig holds the
 * simulated system and the objects under test, and a new one is made for each table case, so no
 * answers or files carry over. Answers must be queued in the order the questions come, since
 * RunSetup takes them as it asks.
 */
#include "game/setup_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_rig.h"

namespace zubit {
namespace {

const char kInstructionsQuestion[] =
    "Zub-it By Marrowby  Would you like to read the instructions?";
// The two prompt lines as the player gets them, joined by one line break with none at the end.
const char kLevelQuestion[] =
    "1 = expert 2 = regular 3 = beginner\nenter the difficulty level";

// A typed answer, or nothing for Cancel.
using Typed = std::optional<std::string>;

// The setup on a simulated host of its own.
struct SetupRig {
  // `speech_output` as the settings file may hold it: any number.
  SetupRig(int speech_output = 0) {
    // The enum has int beneath it, so the cast keeps numbers without a name, such as -3 or 7.
    state.SpeechOutput = static_cast<SpeechOutput>(speech_output);
  }

  void Type(const Typed& answer) {
    if (answer)
      sim.host.AnswerText(*answer);
    else
      sim.host.CancelText();
  }
  void Type(const std::vector<Typed>& answers) {
    for (const Typed& answer : answers) Type(answer);
  }
  // Answers a whole pass: no instructions, separate synthesizer when asked,
  // the given cue-style and level answers, ready.
  void ScriptPass(const std::vector<Typed>& cue_style,
                  const std::vector<Typed>& level, Answer ready = Answer::Yes) {
    sim.host.AnswerMessage(Answer::No);
    // Looks at the state when the pass is scripted, not when it runs. Two passes scripted ahead on
    // an unanswered rig would queue a second No for a question that is asked once; a rig made with
    // 1 avoids this.
    if (!SpeechOutputAnswered(state.SpeechOutput))
      sim.host.AnswerMessage(Answer::No);
    Type(cue_style);
    Type(level);
    sim.host.AnswerMessage(ready);
  }
  int TimesAsked(const std::string& prompt) const {
    int asked = 0;
    // The comparison adds 1 for a matching prompt and 0 for another.
    for (const SimDialog& d : sim.host.dialogs()) asked += d.prompt == prompt;
    return asked;
  }
  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const SimDialog& d : sim.host.dialogs()) prompts.push_back(d.prompt);
    return prompts;
  }

  // Declaration order matters: members are built from top to bottom, and the last three are built
  // from sim and state.
  SimRig sim;
  RunState state;
  SettingsFile settings{sim.services};
  RecordFile records{sim.services};
  SetupDialogs setup{state, sim.services, settings, records};
};

const char kCueStyleQuestion[] = "Enter V for voice or T for tone";
const char kSoundCardQuestion[] =
    "Are you using the sound card for your synthesizer";

// The last answer in a case is the one accepted, and those before it must each bring the question
// back. The final case rejects "voice", "x" and " t", so the question is seen four times.
TEST(SetupDialogsTest, CueStyleAnswers) {
  struct Case {
    std::vector<Typed> answers;
    CueStyle style;
  } cases[] = {
      {{"V"}, CueStyle::Voice},
      {{"v"}, CueStyle::Voice},
      {{""}, CueStyle::Voice},
      {{std::nullopt}, CueStyle::Voice},
      {{"T"}, CueStyle::Tone},
      {{"t"}, CueStyle::Tone},
      {{"voice", "x", " t", "t"}, CueStyle::Tone},
  };
  for (const Case& c : cases) {
    // Starting at 1, Separate, keeps the sound-card question out of the pass.
    SetupRig rig(1);
    rig.ScriptPass(c.answers, {"1"});
    rig.setup.RunSetup();
    const std::string label = c.answers.front().value_or("(cancel)");
    EXPECT_EQ(rig.state.CueStyle, c.style) << label;
    EXPECT_EQ(rig.TimesAsked(kCueStyleQuestion),
              static_cast<int>(c.answers.size()))
        << label;
    // Nothing left in the queue shows that the setup asked as many questions as were scripted.
    EXPECT_EQ(rig.sim.host.UnusedAnswers(), 0u) << label;
  }
}

// Checks that level, digit and name agree, including when the digit was not typed: an empty answer
// and Cancel both store "3". In the final case four answers fail, " 1" among them because its
// first character is a space, and the fifth gives Expert.
TEST(SetupDialogsTest, LevelAnswers) {
  struct Case {
    std::vector<Typed> answers;
    Level level;
    const char* digit;
    const char* name;
  } cases[] = {
      {{"1"}, Level::Expert, "1", "expert"},
      {{"2"}, Level::Regular, "2", "regular"},
      {{"21"}, Level::Regular, "2", "regular"},
      {{"3"}, Level::Beginner, "3", "beginner"},
      {{""}, Level::Beginner, "3", "beginner"},
      {{std::nullopt}, Level::Beginner, "3", "beginner"},
      {{"x", " 1", "0", "4", "1"}, Level::Expert, "1", "expert"},
  };
  for (const Case& c : cases) {
    SetupRig rig(1);
    rig.ScriptPass({"v"}, c.answers);
    rig.setup.RunSetup();
    const std::string label = c.answers.front().value_or("(cancel)");
    EXPECT_EQ(rig.state.Level, c.level) << label;
    EXPECT_EQ(rig.state.LevelDigit, c.digit) << label;
    EXPECT_EQ(rig.state.LevelName, c.name) << label;
    EXPECT_EQ(rig.TimesAsked(kLevelQuestion),
              static_cast<int>(c.answers.size()))
        << label;
  }
}

TEST(SetupDialogsTest,
     InstructionsRepeatWhileYesAndDefaultToNoOnceARecordExists) {
  SetupRig rig;
  SimHost& host = rig.sim.host;
  host.AnswerMessage(Answer::Yes);  // read them
  host.AnswerMessage(Answer::Yes);  // read them again
  host.AnswerMessage(Answer::No);
  host.AnswerMessage(Answer::No);  // synthesizer separate
  host.AnswerText("v");
  host.AnswerText("2");
  host.AnswerMessage(Answer::Yes);
  rig.setup.RunSetup();
  const std::vector<SimDialog>& d = host.dialogs();
  // In order: the instructions question, the text twice, the sound card, the cue style, the level
  // and the ready question.
  ASSERT_EQ(d.size(), 7u);
  EXPECT_EQ(d[0].prompt, kInstructionsQuestion);
  EXPECT_EQ(d[0].buttons, Buttons::YesNo) << "no record: Yes is the default";
  for (int i : {1, 2}) {
    EXPECT_EQ(d[i].prompt, SetupDialogs::InstructionsText());
    EXPECT_EQ(d[i].buttons, Buttons::YesNo);
  }
  for (const SimDialog& dialog : d) EXPECT_EQ(dialog.title, " ");

  // A record file now exists, so the second run on the same rig should offer No as the default.
  rig.sim.store.Write("zubit.fl2", "Ann\r\n 5 \r\n01-01-2026\r\n");
  // The first run left SpeechOutput at Separate, so this pass queues no sound-card answer.
  rig.ScriptPass({"v"}, {"1"});
  rig.setup.RunSetup();
  // The first run showed dialogs 0 to 6, so 7 opens the second.
  EXPECT_EQ(host.dialogs()[7].prompt, kInstructionsQuestion);
  EXPECT_EQ(host.dialogs()[7].buttons, Buttons::YesNoDefaultNo);
}

TEST(SetupDialogsTest, InstructionsAreFourteenLinesEachEndedByALineBreak) {
  const std::string text = SetupDialogs::InstructionsText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
  // Five spaces, twelve letters and the line break make 18 characters.
  EXPECT_EQ(text.substr(0, 18), "     Instructions\n");
  EXPECT_TRUE(
      text.ends_with("To play you need to have the PC cursor on\n"
                     "Do you want to read the instructions again\n"));
}

// Zero and negative numbers count as unanswered, so 0 and -3 are asked and replaced by 1 or 2. Any
// number above 0 is left alone, even 7, which has no name.
TEST(SetupDialogsTest, SynthesizerQuestionOnlyWhileNotAnsweredAndStoredAtOnce) {
  struct Case {
    int speech_output;
    Answer answer;
    bool asked;
    int result;
    const char* file;  // nullptr: not written
  } cases[] = {
      {0, Answer::Yes, true, 2, " 2 \r\n"}, {0, Answer::No, true, 1, " 1 \r\n"},
      {-3, Answer::No, true, 1, " 1 \r\n"}, {1, Answer::Yes, false, 1, nullptr},
      {2, Answer::No, false, 2, nullptr},   {7, Answer::No, false, 7, nullptr},
  };
  for (const Case& c : cases) {
    SetupRig rig(c.speech_output);
    SimHost& host = rig.sim.host;
    host.AnswerMessage(Answer::No);
    if (c.asked) host.AnswerMessage(c.answer);
    rig.Type({"v", "1"});
    host.AnswerMessage(Answer::Yes);
    // The file is written before the next question opens.
    std::optional<std::string> file_at_next_question;
    // Takes a copy of the file as the cue-style question opens. A write made any later would leave
    // the copy empty and fail the comparison below, though the file would exist by the end.
    host.on_dialog = [&](const SimDialog& d) {
      if (d.prompt == kCueStyleQuestion && rig.sim.store.Exists("zubit.cfg"))
        file_at_next_question = rig.sim.store.Read("zubit.cfg");
    };
    rig.setup.RunSetup();
    EXPECT_EQ(static_cast<int>(rig.state.SpeechOutput), c.result)
        << c.speech_output;
    EXPECT_EQ(rig.TimesAsked(kSoundCardQuestion), c.asked ? 1 : 0);
    if (c.asked) {
      // Dialog 0 is the declined instructions question, so the sound-card question is dialog 1.
      EXPECT_EQ(host.dialogs()[1].buttons, Buttons::YesNoDefaultNo);
    }
    if (c.file) {
      EXPECT_EQ(file_at_next_question, c.file);
    } else {
      // When the question is skipped, no file may be created, not even one repeating the number
      // already held.
      EXPECT_FALSE(rig.sim.store.Exists("zubit.cfg"));
    }
  }
}

// The first pass chooses tone and expert but ends in No; the second chooses voice and beginner,
// and only its answers may remain.
TEST(SetupDialogsTest, NotReadyRepeatsTheWholePass) {
  SetupRig rig(1);
  rig.ScriptPass({"t"}, {"1"}, Answer::No);
  rig.ScriptPass({"v"}, {"3"});
  rig.setup.RunSetup();
  EXPECT_EQ(rig.Prompts(),
            (std::vector<std::string>{
                kInstructionsQuestion, kCueStyleQuestion, kLevelQuestion,
                "Are you ready to start", kInstructionsQuestion,
                kCueStyleQuestion, kLevelQuestion, "Are you ready to start"}));
  // Dialog 3 is the first pass's ready question, where Yes is the default.
  EXPECT_EQ(rig.sim.host.dialogs()[3].buttons, Buttons::YesNo);
  EXPECT_EQ(rig.state.CueStyle, CueStyle::Voice);
  EXPECT_EQ(rig.state.Level, Level::Beginner);
}

}  // namespace
}  // namespace zubit
