#include "sound/cue_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/sim_rig.h"

namespace zubit {
namespace {

std::vector<std::string> Commands(const SimHost& host) {
  std::vector<std::string> commands;
  for (const SimLogEntry& entry : host.log())
    if (entry.what.find("wait until") == std::string::npos &&
        entry.what.find("pause until") == std::string::npos)
      commands.push_back(entry.what);
  return commands;
}

// The set-up leaves the control as the game needs it: hidden, no
// notifications, the wave device, not shared. Its Wait is taken by the
// first "open", so no "play" waits for the end of its sound.
TEST(CuePlayerTest, SetsUpTheDeviceAndNoPlayWaits) {
  SimRig rig;
  rig.player.SetUpDevice();
  const MMControl& control = rig.mm_control1;
  // The properties that change nothing the player hears, each off.
  const struct {
    const char* name;
    bool value;
  } no_effect[] = {{"Visible", control.Visible()},
                   {"Property52", control.Property52()},
                   {"Notify", control.Notify()},
                   {"Shareable", control.Shareable()}};
  for (const auto& property : no_effect)
    EXPECT_FALSE(property.value) << property.name;
  EXPECT_EQ(control.DeviceType(), "waveaudio");
  EXPECT_TRUE(control.Wait());
  rig.player.PlayAndPause("one", 0.33);
  EXPECT_FALSE(control.Wait());
  rig.player.PlayAndPause("one", 0.33);
  EXPECT_EQ(Commands(rig.host),
            (std::vector<std::string>{"open one.wav", "play", "close",
                                      "open one.wav", "play", "close"}));
}

TEST(CuePlayerTest, KeyEndsASoundFollowedByAKeyWait) {
  SimRig rig;
  rig.host.PressKey(0.3, kKeyLetterA);
  rig.player.PlayAndWaitForKey("ts", 22.8);
  const std::vector<SimSound> sounds = rig.host.Sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].file, "ts.wav");
  EXPECT_DOUBLE_EQ(sounds[0].close, 0.3);
}

TEST(CuePlayerTest, DeadlineIsReadAfterPlayHasReturned) {
  SimRig rig;
  rig.host.device().command_seconds = 0.01;  // each command takes 10 ms
  rig.player.PlayAndWaitForKey("start", 2.1);
  const SimSound sound = rig.host.Sounds()[0];
  // play returned at 0.02 (open and play take 10 ms each); close is
  // logged 10 ms after the wait ended.
  EXPECT_NEAR(sound.close - 0.01 - sound.play, 2.1, 1e-6);
}

TEST(CuePlayerTest, PreRollIsFiveHalfSecondSpacesThatTakeNoKeys) {
  SimRig rig;
  rig.host.PressKey(0.2, kKeyRight);
  rig.host.PressKey(1.7, kKeyDown);
  rig.player.PreRoll();
  const std::vector<SimSound> sounds = rig.host.Sounds();
  ASSERT_EQ(sounds.size(), 5u);
  for (const SimSound& s : sounds) {
    EXPECT_EQ(s.file, "space.wav");
    EXPECT_NEAR(s.close - s.play, 0.5, 1e-6);
  }
  EXPECT_GE(rig.host.now(), 2.5);
  EXPECT_EQ(rig.host.QueuedKeys(), 2u);
  EXPECT_EQ(rig.form.PressedKey, "");
}

}  // namespace
}  // namespace zubit
