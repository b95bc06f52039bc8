#include "platform/start_sounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_host.h"

namespace zubit {
namespace {

std::vector<std::string> Log(const SimHost& host) {
  std::vector<std::string> lines;
  for (const SimLogEntry& entry : host.log()) lines.push_back(entry.what);
  return lines;
}

const std::vector<std::string> kNames = {"ts.wav", "space.wav", "miss.wav"};

// The opening sound is got ready before anything else, the others only
// once it plays, each once; a later Open or Play prepares nothing more.
TEST(StartSounds, TheFirstSoundFirstTheRestOnceItPlays) {
  struct Case {
    const char* what;
    bool to_end;
    std::vector<std::string> log;
  } cases[] = {
      {"started", false,
       {"prepare ts.wav", "open ts.wav", "play", "prepare space.wav",
        "prepare miss.wav", "close", "open miss.wav", "play", "close"}},
      // A play to its end returns once the sound is over: the rest first.
      {"played to its end", true,
       {"prepare ts.wav", "open ts.wav", "prepare space.wav",
        "prepare miss.wav", "play (to end)", "close", "open miss.wav",
        "play", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimHost host;
    StartSounds device(host.device(), kNames);
    EXPECT_EQ(Log(host), (std::vector<std::string>{"prepare ts.wav"}));
    EXPECT_TRUE(device.Open("ts.wav"));
    device.Play(c.to_end);
    device.Close();
    EXPECT_TRUE(device.Open("miss.wav"));
    device.Play(false);
    device.Close();
    EXPECT_EQ(Log(host), c.log);
  }
}

// Another sound opened before the opening sound ever plays (a pre-roll of
// spaces, or an opening sound that is missing) gets the rest ready first,
// so that it and every later one are read once, at the start.
TEST(StartSounds, AnotherSoundOpenedFirstHasTheRestReadBeforeIt) {
  SimHost host;
  StartSounds device(host.device(), kNames);
  EXPECT_TRUE(device.Open("space.wav"));
  device.Play(false);
  device.Close();
  EXPECT_TRUE(device.Open("ts.wav"));
  device.Play(false);
  EXPECT_EQ(Log(host),
            (std::vector<std::string>{
                "prepare ts.wav", "prepare space.wav", "prepare miss.wav",
                "open space.wav", "play", "close", "open ts.wav", "play"}));
}

TEST(StartSounds, NoNamesPreparesNothing) {
  SimHost host;
  StartSounds device(host.device(), {});
  EXPECT_TRUE(device.Open("ts.wav"));
  device.Play(false);
  EXPECT_EQ(Log(host), (std::vector<std::string>{"open ts.wav", "play"}));
}

}  // namespace
}  // namespace zubit
