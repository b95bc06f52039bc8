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

TEST(CuePlayerTest, SetsUpTheDeviceInOrderAndOnlyTheFirstCommandWaits) {
  SimRig rig;
  rig.player.SetUpDevice();
  rig.player.PlayAndPause("one", 0.33);
  rig.player.PlayAndPause("one", 0.33);
  EXPECT_EQ(Commands(rig.host),
            (std::vector<std::string>{
                "Visible=False", "Property52=False", "Notify=False",
                "Wait=True", "Shareable=False", "DeviceType=waveaudio",
                "FileName=one.wav", "open one.wav (wait)", "play", "close",
                "FileName=one.wav", "open one.wav", "play", "close"}));
}

TEST(CuePlayerTest, KeyEndsASoundFollowedByAKeyWait) {
  SimRig rig;
  rig.host.PressKey(0.3, kLetterA);
  rig.player.PlayAndWaitForKey("ts", 22.8);
  const std::vector<SimSound> sounds = rig.host.Sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].file, "ts.wav");
  EXPECT_DOUBLE_EQ(sounds[0].close, 0.3);
}

TEST(CuePlayerTest, DeadlineIsReadAfterPlayHasReturned) {
  SimRig rig;
  rig.host.control().command_seconds = 0.01;  // each command takes 10 ms
  rig.player.PlayAndWaitForKey("start", 2.1);
  const SimSound sound = rig.host.Sounds()[0];
  // play returned at 0.03 (FileName costs nothing; open and play 10 ms
  // each, counted from 0.01 for the first); close comes 10 ms after the
  // wait ended.
  EXPECT_NEAR(sound.close - 0.01 - sound.play, 2.1, 1e-6);
}

TEST(CuePlayerTest, PreRollIsFiveHalfSecondSpacesThatTakeNoKeys) {
  SimRig rig;
  rig.host.PressKey(0.2, kRight);
  rig.host.PressKey(1.7, kDown);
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
