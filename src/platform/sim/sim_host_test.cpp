// What the simulated host itself does, which every game test relies on:
// its clock moves only when the game waits, keys wait in the queue until a
// pump, dialogs follow the script and take the keys, and the device logs
// each command at its virtual time.
#include "platform/sim/sim_host.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/virtual_keys.h"
#include "testing/host_contract.h"
#include "testing/sim_rig.h"
#include "testing/sound_device_contract.h"

namespace zubit {
namespace {

class SimHostTest : public ::testing::Test {
 protected:
  SimHostTest() {
    host.SetKeyDownHandler(
        [this](int code, int) { keys.emplace_back(host.now(), code); });
  }
  SimHost host;
  std::vector<std::pair<double, int>> keys;  // when delivered, which
};

// Keys enter the queue at their time, in order of time whatever the order
// they were scripted in, and reach the handler only at a pump; a wake that
// is no key ends a wait and reaches no one.
TEST_F(SimHostTest, KeysWaitInTheQueueUntilAPump) {
  host.PressKey(0.5, kKeyLetterA);
  host.PressKey(0.2, kKeyDown);
  host.WakeAt(0.3);
  host.PumpEvents();
  EXPECT_TRUE(keys.empty()) << "a key before its time";
  EXPECT_EQ(host.QueuedKeys(), 3u);

  host.WaitForEvent(1.0);
  EXPECT_DOUBLE_EQ(host.now(), 0.2);
  EXPECT_TRUE(keys.empty()) << "a wait dispatches nothing";
  host.WaitForEvent(1.0);
  EXPECT_DOUBLE_EQ(host.now(), 0.2) << "an event pending ends a wait at once";
  host.PumpEvents();
  host.WaitForEvent(1.0);
  EXPECT_DOUBLE_EQ(host.now(), 0.3);
  host.PumpEvents();
  host.WaitForEvent(1.0);
  EXPECT_DOUBLE_EQ(host.now(), 0.5);
  host.PumpEvents();
  EXPECT_EQ(keys, (std::vector<std::pair<double, int>>{{0.2, kKeyDown},
                                                       {0.5, kKeyLetterA}}));
  EXPECT_EQ(host.QueuedKeys(), 0u);
  EXPECT_EQ(host.pumps(), 4);

  // Nothing left: the wait runs just past its deadline.
  host.WaitForEvent(1.0);
  EXPECT_GT(host.now(), 1.0);
  EXPECT_LT(host.now(), 1.0 + 1e-9);
}

// A pause moves the clock just past its end and never back, and takes no
// key.
TEST_F(SimHostTest, SleepUntilEndsJustPastItsDeadline) {
  host.PressKey(0.1, kKeyRight);
  host.SleepUntil(0.5);
  EXPECT_GT(host.now(), 0.5);
  EXPECT_LT(host.now(), 0.5 + 1e-9);
  const double after = host.now();
  host.SleepUntil(0.2);
  EXPECT_EQ(host.now(), after);
  EXPECT_EQ(host.QueuedKeys(), 1u);
  EXPECT_TRUE(keys.empty());
}

// A dialog is open for kDialogSeconds and has the keyboard: the keys queued
// when it opens, and those pressed while it is open, go to it; a key after
// it is the window's.
TEST_F(SimHostTest, ADialogTakesTheKeysOfItsTime) {
  host.PressKey(0.0, kKeyRight);
  host.PressKey(SimHost::kDialogSeconds / 2, kKeyDown);
  host.PressKey(SimHost::kDialogSeconds + 0.5, kKeyLeft);
  host.AnswerMessage(Answer::No);
  EXPECT_EQ(host.MessageBox("?", Buttons::YesNo, " "), Answer::No);
  ASSERT_EQ(host.dialogs().size(), 1u);
  EXPECT_EQ(host.dialogs()[0].keys_taken,
            (std::vector<int>{kKeyRight, kKeyDown}));
  EXPECT_DOUBLE_EQ(host.dialogs()[0].time, 0.0);
  EXPECT_DOUBLE_EQ(host.now(), SimHost::kDialogSeconds);
  EXPECT_EQ(host.QueuedKeys(), 1u);
  host.WaitForEvent(10);
  host.PumpEvents();
  EXPECT_EQ(keys, (std::vector<std::pair<double, int>>{
                      {SimHost::kDialogSeconds + 0.5, kKeyLeft}}));
}

// The game's own script: a key queued before a message box goes to the box,
// and the key wait after it finds none.
TEST(SimRigTest, KeysQueuedWhenADialogOpensGoToTheDialog) {
  SimRig rig;
  SimHost& host = rig.host;
  host.PressKey(0.0, kKeyRight);
  host.AnswerMessage(Answer::Yes);
  rig.services.MessageBox("?", Buttons::YesNo, " ");
  ASSERT_EQ(host.dialogs().size(), 1u);
  EXPECT_EQ(host.dialogs()[0].keys_taken, std::vector<int>{kKeyRight});
  rig.form.KeyWait(host.now() + 0.5);
  EXPECT_EQ(rig.form.PressedKey, "");
}

// Dialogs take their answers from the script in order; a box with OK alone
// takes none; an answer of the wrong kind, one the box has no button for,
// or none at all is the test's mistake, and says so.
TEST_F(SimHostTest, DialogsFollowTheScript) {
  host.AnswerText("Ann");
  host.CancelText();
  host.AnswerMessage(Answer::Cancel);
  host.MessageBox("Note", Buttons::Ok, "T");
  EXPECT_EQ(host.UnusedAnswers(), 3u) << "OK alone took an answer";
  EXPECT_EQ(host.AskText("Name?", " "), "Ann");
  EXPECT_EQ(host.AskText("Name?", " "), "") << "Cancel gives nothing";
  // Cancel on a box without it: refused, and the answer is spent.
  EXPECT_THROW(host.MessageBox("Q", Buttons::YesNo, " "), SimScriptError);
  EXPECT_EQ(host.UnusedAnswers(), 0u);
  host.AnswerMessage(Answer::Cancel);
  EXPECT_EQ(host.MessageBox("Q", Buttons::YesNoCancel, " "), Answer::Cancel);
  EXPECT_THROW(host.MessageBox("Q", Buttons::YesNo, " "), SimScriptError);
  host.AnswerMessage(Answer::Yes);
  EXPECT_THROW(host.AskText("Name?", " "), SimScriptError);
  EXPECT_EQ(host.UnusedAnswers(), 1u) << "a box's answer kept for a box";

  ASSERT_EQ(host.dialogs().size(), 4u);
  EXPECT_EQ(host.dialogs()[0].kind, SimDialog::kMessage);
  EXPECT_EQ(host.dialogs()[0].title, "T");
  EXPECT_EQ(host.dialogs()[1].kind, SimDialog::kText);
  EXPECT_EQ(host.dialogs()[3].buttons, Buttons::YesNoCancel);
  EXPECT_DOUBLE_EQ(host.dialogs()[3].time, 3 * SimHost::kDialogSeconds);
}

// The device plays nothing; it logs each command at the virtual time it is
// given, each taking command_seconds, and Sounds() reads the log back.
TEST_F(SimHostTest, TheDeviceLogsEachCommandAtItsTime) {
  SimDevice& device = host.device();
  device.command_seconds = 0.01;
  std::vector<std::string> played;
  device.on_play = [&played](const std::string& file) {
    played.push_back(file);
  };
  device.Prepare("a.wav");
  EXPECT_TRUE(device.Open("a.wav"));
  device.Play(false);
  host.SleepUntil(0.5);
  device.Close();
  EXPECT_TRUE(device.Open("b.wav"));
  device.Play(true);

  const std::vector<SimSound> sounds = host.Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].file, "a.wav");
  EXPECT_DOUBLE_EQ(sounds[0].play, 0.02);
  EXPECT_NEAR(sounds[0].close, 0.51, 1e-9);
  EXPECT_EQ(sounds[1].file, "b.wav");
  EXPECT_LT(sounds[1].close, 0) << "not closed";
  EXPECT_EQ(host.SoundFiles(), (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(played, (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(host.log().front().what, "prepare a.wav");
  EXPECT_EQ(host.log().back().what, "play (to end)");
}

TEST_F(SimHostTest, EndProgramGivesTheTestControlBack) {
  EXPECT_THROW(host.EndProgram(), SimProgramEnded);
  EXPECT_EQ(host.log().back().what, "end program");
}

}  // namespace

// The device's contract (testing/sound_device_contract.h) for a device that
// plays nothing and opens any name (the game's tests name sounds that are
// not on disk): the commands in every order the contract allows, on the
// virtual clock.
class SimDeviceRig {
 public:
  static constexpr bool kPlays = false;
  static constexpr double kCutSlack = 0;
  static constexpr double kLengthSlack = 0;
  static constexpr double kCommandSlack = 1e-9;

  SoundDevice& device() { return host_.device(); }
  void Write(const std::string&, const std::string&) {}
  double Now() { return host_.now(); }
  void StartHearing() {}
  Heard StopHearing() { return {}; }

 private:
  SimHost host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, SoundDeviceContract, SimDeviceRig);
// It plays nothing to hear.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SoundDevicePlayback);

// The host's contract (testing/host_contract.h) on the virtual clock: keys
// pressed at their virtual time.
class SimHostRig {
 public:
  static constexpr double kLateSlack = 1e-9;

  SimHostRig() {
    host_.SetKeyDownHandler([this](int code, int) { keys_.push_back(code); });
    host_.ShowWindow();
  }
  Host& host() { return host_; }
  const std::vector<int>& keys() const { return keys_; }
  void Press(int code) { host_.PressKey(host_.now(), code); }
  void PressAfter(double seconds, int code) {
    host_.PressKeyAfter(seconds, code);
  }
  void Settle() {}

 private:
  SimHost host_;
  std::vector<int> keys_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, HostContract, SimHostRig);

}  // namespace zubit
