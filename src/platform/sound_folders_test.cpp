#include "platform/sound_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/sim_host.h"
#include "testing/test_directory.h"

namespace zubit {
namespace {

// A game folder and an installed data folder of sounds, side by side.
struct Folders {
  TestDirectory root;
  std::string game = root.PathOf("game");
  std::string sounds = root.PathOf("share/sounds");
  SimHost host;

  Folders() {
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(sounds);
  }
  void Put(const std::string& folder, const std::string& name) const {
    std::ofstream(folder + "/" + name, std::ios::binary) << "RIFF";
  }
  // A sound's full path in the data folder, joined as the system joins it.
  std::string Installed(const std::string& name) const {
    return (std::filesystem::path(sounds) / name).string();
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const SimLogEntry& entry : host.log()) lines.push_back(entry.what);
    return lines;
  }
};

// Each call reaches the device, the names located.
TEST(SoundFolders, ForwardsEachCallWithTheNameLocated) {
  Folders f;
  f.Put(f.sounds, "one.wav");
  SoundFolders device(f.host.device(), f.sounds, f.game);
  device.Prepare("one.wav");
  EXPECT_TRUE(device.Open("one.wav"));
  device.Play(true);
  device.Close();
  const std::string installed = f.Installed("one.wav");
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"prepare " + installed,
                                               "open " + installed,
                                               "play (to end)", "close"}));
}

TEST(SoundFolders, TheGameFolderComesFirstThenTheDataFolder) {
  Folders f;
  f.Put(f.game, "start.wav");
  f.Put(f.sounds, "start.wav");
  f.Put(f.sounds, "miss.wav");
  // A folder is not a sound: the installed file plays.
  std::filesystem::create_directory(f.game + "/one.wav");
  f.Put(f.sounds, "one.wav");
  // Outside the data folder, a file its parent holds.
  f.Put(f.root.PathOf("share"), "secret.wav");
  std::filesystem::create_directories(f.sounds + "/sub");
  f.Put(f.sounds + "/sub", "x.wav");

  SoundFolders device(f.host.device(), f.sounds, f.game);
  struct Case {
    std::string name;
    std::string given;
  } cases[] = {
      {"start.wav", "start.wav"},             // the game folder's own sound
      {"miss.wav", f.Installed("miss.wav")},  // only installed
      {"one.wav", f.Installed("one.wav")},
      {"ts.wav", "ts.wav"},        // nowhere: silence, as without a data folder
      {"START.WAV", "START.WAV"},  // the name as given, letter case and all
      // Never joined to the data folder.
      {"../secret.wav", "../secret.wav"},
      {"sub/x.wav", "sub/x.wav"},
      {"sub\\x.wav", "sub\\x.wav"},
      {"..", ".."},
      {".", "."},
      {"", ""},
      {"/etc/passwd", "/etc/passwd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device.Locate(c.name), c.given) << c.name;
    device.Open(c.name);
    EXPECT_EQ(f.Log().back(), "open " + c.given);
  }
}

TEST(SoundFolders, WithoutADataFolderEveryNameIsPassedAsItIs) {
  Folders f;
  f.Put(f.sounds, "miss.wav");
  SoundFolders device(f.host.device(), "", f.game);
  device.Open("miss.wav");
  EXPECT_EQ(f.Log().back(), "open miss.wav");
}

TEST(SoundFolders, FindsBareNamesInTheWorkingDirectoryByDefault) {
  // The game gives bare names and plays in its working directory.
  Folders f;
  f.Put(f.sounds, "miss.wav");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(f.game);
  SoundFolders device(f.host.device(), f.sounds);
  const std::string installed = device.Locate("miss.wav");
  f.Put(f.game, "miss.wav");
  const std::string own = device.Locate("miss.wav");
  std::filesystem::current_path(before);
  EXPECT_EQ(installed, f.Installed("miss.wav"));
  EXPECT_EQ(own, "miss.wav");
}

}  // namespace
}  // namespace zubit
