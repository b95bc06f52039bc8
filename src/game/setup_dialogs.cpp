/*
 * Asks the player the questions that come before a game and leaves the answers in the shared run
 * state. RunSetup drives the private steps in a fixed order and starts over from the instructions
 * until the player says they are ready. The speech-output answer also goes to the settings file,
 * while the cue style and level stay in memory and are overwritten by a later pass.
 */
#include "game/setup_dialogs.h"

namespace zubit {

namespace {

constexpr const char* kTitle = " ";

constexpr const char* kInstructionsLines[] = {
    "     Instructions",
    "You will first be asked to enter",
    "V for voice or T for tone",
    "I recommend that you try voice first",
    "Next you will be asked to enter the number for the difficulty level",
    "Now it is time to start playing so",
    "As soon as you hear twist it press the right arrow key",
    "as soon as you hear pull it press the left arrow key",
    "as soon as you hear zub it press the down arrow key",
    "The amount of time that you have to press",
    "the correct key will decrease as you play",
    "At 100 you will get a break but be ready to continue",
    "To play you need to have the PC cursor on",
    "Do you want to read the instructions again",
};

constexpr const char* kReadInstructionsPrompt =
    "Zub-it By Marrowby  Would you like to read the instructions?";
constexpr const char* kSoundCardPrompt =
    "Are you using the sound card for your synthesizer";
constexpr const char* kCueStylePrompt = "Enter V for voice or T for tone";
constexpr const char* kLevelPromptFirstLine =
    "1 = expert 2 = regular 3 = beginner";
constexpr const char* kLevelPromptSecondLine = "enter the difficulty level";
constexpr const char* kReadyPrompt = "Are you ready to start";
// Text, not a number, because it takes the same path as a typed digit and ends up in LevelDigit.
constexpr const char* kEmptyLevelAnswer = "3";

}  // namespace

// Keeps references, so the four objects must outlive this one.
SetupDialogs::SetupDialogs(RunState& state, RuntimeServices& services,
                           SettingsFile& settings, RecordFile& records)
    : state_(state),
      services_(services),
      settings_(settings),
      records_(records) {}

std::string SetupDialogs::InstructionsText() {
  std::string text;
  for (const char* line : kInstructionsLines) {
    text += line;
    text += LineBreak;
  }
  return text;
}

void SetupDialogs::RunSetup() {
  do {
    AskInstructions();
    // Asked at most once across the passes: AskSpeechOutput leaves 1 or 2, and both count as
    // answered.
    if (!SpeechOutputAnswered(state_.SpeechOutput)) AskSpeechOutput();
    AskCueStyle();
    AskLevel();
  } while (services_.MessageBox(kReadyPrompt, Buttons::YesNo, kTitle) !=
           Answer::Yes);
}

void SetupDialogs::AskInstructions() {
  // A player who has set a record before has read them.
  const Buttons buttons =
      records_.AnyExists() ? Buttons::YesNoDefaultNo : Buttons::YesNo;
  Answer answer =
      services_.MessageBox(kReadInstructionsPrompt, buttons, kTitle);
  // The text's last line is itself the question, so one box both shows the instructions and asks
  // about reading them again.
  while (answer == Answer::Yes)
    answer = services_.MessageBox(InstructionsText(), Buttons::YesNo, kTitle);
}

void SetupDialogs::AskSpeechOutput() {
  const Answer answer =
      services_.MessageBox(kSoundCardPrompt, Buttons::YesNoDefaultNo, kTitle);
  state_.SpeechOutput =
      answer == Answer::Yes ? SpeechOutput::SoundCard : SpeechOutput::Separate;
  // Written at once, before the cue-style question, so the answer is stored even if setup goes no
  // further.
  settings_.Write(static_cast<std::int64_t>(state_.SpeechOutput));
}

void SetupDialogs::AskCueStyle() {
  for (;;) {
    const std::string answer =
        RuntimeServices::LowerCase(services_.AskText(kCueStylePrompt, kTitle));
    // The whole answer must match, so "voice" asks again. An empty answer, which Cancel also
    // gives, chooses voice.
    if (answer == "v" || answer.empty()) {
      state_.CueStyle = CueStyle::Voice;
      return;
    }
    if (answer == "t") {
      state_.CueStyle = CueStyle::Tone;
      return;
    }
  }
}

void SetupDialogs::AskLevel() {
  const std::string prompt =
      std::string(kLevelPromptFirstLine) + LineBreak + kLevelPromptSecondLine;
  for (;;) {
    const std::string answer = services_.AskText(prompt, kTitle);
    // Only the first character counts: "21" gives "2" and so Regular, while " 1" gives a space and
    // asks again.
    const std::string digit = answer.empty()
                                  ? kEmptyLevelAnswer
                                  : RuntimeServices::FirstCharacter(answer);
    const std::int64_t number = RuntimeServices::NumberValue(digit);
    // The range matches the enumerators of Level, so the cast below yields a named level; 0 and 4
    // ask again.
    if (number >= 1 && number <= 3) {
      state_.Level = static_cast<Level>(number);
      state_.LevelDigit = digit;
      state_.LevelName = zubit::LevelName(state_.Level);
      return;
    }
  }
}

}  // namespace zubit
