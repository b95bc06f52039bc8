#include "sound/mm_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_host.h"

namespace zubit {
namespace {

struct Control {
  SimHost host;
  MMControl control{host.device()};

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const SimLogEntry& entry : host.log()) lines.push_back(entry.what);
    return lines;
  }
  // Runs each command in turn.
  void Run(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) control.SetCommand(command);
  }
};

TEST(MMControl, RunsEachCommandOnTheDevice) {
  struct Case {
    std::vector<std::string> commands;
    std::vector<std::string> device;
  } cases[] = {
      {{"open", "play", "close"}, {"open a.wav", "play", "close"}},
      // Any letter case.
      {{"Open", "PLAY", "cLoSe"}, {"open a.wav", "play", "close"}},
      // Words the control does not know, or only part of one, do nothing.
      {{"open ", "opens", "", "stop", "pause", "play it"}, {}},
      // A second open replaces the first (the device closes it).
      {{"open", "open"}, {"open a.wav", "open a.wav"}},
  };
  for (const Case& c : cases) {
    Control f;
    f.control.SetFileName("a.wav");
    f.Run(c.commands);
    EXPECT_EQ(f.Log(), c.device) << c.commands.front();
  }
}

// Wait holds for the next command only, whichever it is: a "play" waits for
// its end only when Wait was set right before it.
TEST(MMControl, WaitHoldsForTheNextCommandOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> after_wait;  // commands given after Wait
    std::string play;                     // how the last "play" was given
  } cases[] = {
      {"PlayRightAfter", {"play"}, "play (to end)"},
      {"OpenTakesIt", {"open", "play"}, "play"},
      {"AnUnknownWordTakesIt", {"stop", "play"}, "play"},
      {"CloseTakesIt", {"close", "play"}, "play"},
  };
  for (const Case& c : cases) {
    Control f;
    f.control.SetFileName("a.wav");
    f.control.SetCommand("open");
    f.control.SetWait(true);
    f.Run(c.after_wait);
    EXPECT_EQ(f.Log().back(), c.play) << c.name;
    EXPECT_FALSE(f.control.Wait()) << c.name;
  }
}

TEST(MMControl, OnlyTheWaveDeviceOpens) {
  struct Case {
    const char* type;
    bool opens;
  } cases[] = {{"waveaudio", true}, {"WaveAudio", true}, {"", true},
               {"cdaudio", false},  {"sequencer", false}, {"wave", false}};
  for (const Case& c : cases) {
    Control f;
    f.control.SetDeviceType(c.type);
    f.control.SetFileName("a.wav");
    f.control.SetCommand("open");
    // Not opened, the device is closed instead: nothing of an earlier sound
    // stays open, and the play after it plays nothing.
    EXPECT_EQ(f.Log(), std::vector<std::string>{c.opens ? "open a.wav" : "close"})
        << c.type;
  }
}

// The file name is read at "open", not when it is set.
TEST(MMControl, OpensTheFileNamedWhenOpenIsGiven) {
  Control f;
  f.control.SetFileName("a.wav");
  f.control.SetFileName("b.wav");
  f.control.SetCommand("open");
  f.control.SetFileName("c.wav");
  f.control.SetCommand("play");
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"open b.wav", "play"}));
  EXPECT_EQ(f.host.SoundFiles(), std::vector<std::string>{"b.wav"});
}

}  // namespace
}  // namespace zubit
