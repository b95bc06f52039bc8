/*
 * Checks how the game's folders are found and made. The functions take paths and variable values
 * as arguments, so the tests pass their own and leave the real environment alone. Those that need
 * real folders build them in a TestDirectory, while the choice of the player's folder is tested on
 * strings only.
 */
#include "platform/game_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/test_directory.h"

namespace zubit {
namespace {

// Gives 0 when the path cannot be read, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return 0;
  // Drops the file type bits, so a folder made with 0700 compares equal to 0700.
  return status.st_mode & 07777;
}

TEST(GameFolder, TheInstalledSoundsLieBesideTheInstalledProgramOnly) {
  TestDirectory root;
  // An installation: the program in games/, its sounds in share/games/.
  std::filesystem::create_directories(root.PathOf("usr/games"));
  std::filesystem::create_directories(
      root.PathOf("usr/share/games/zubit/sounds"));
  root.Write("usr/games/zubit", "");
  // A build tree and a game folder prepared by hand: no sounds beside them.
  std::filesystem::create_directories(root.PathOf("build/test"));
  std::filesystem::create_directories(root.PathOf("game"));
  // A file where the sounds folder would be is not one.
  std::filesystem::create_directories(root.PathOf("odd/games"));
  std::filesystem::create_directories(root.PathOf("odd/share/games/zubit"));
  root.Write("odd/share/games/zubit/sounds", "");

  // The expected path has no ".." in it: the result is normalized before it is returned.
  EXPECT_EQ(InstalledSounds(root.PathOf("usr/games/zubit")),
            root.PathOf("usr/share/games/zubit/sounds"));
  EXPECT_EQ(InstalledSounds(root.PathOf("build/test/zubit")), "");
  EXPECT_EQ(InstalledSounds(root.PathOf("game/zubit")), "");
  // The path exists here but is a file, so this case fails if the check is only for existence.
  EXPECT_EQ(InstalledSounds(root.PathOf("odd/games/zubit")), "");
}

// An empty variable counts as unset, since its first character is not a slash, and a trailing
// slash does not double: "/data/" still gives "/data/zubit".
TEST(GameFolder, ThePlayersFolderFollowsTheXdgRules) {
  struct Case {
    const char* data_home;
    const char* home;
    std::string folder;
  } cases[] = {
      {"/data", "/home/ann", "/data/zubit"},
      {"/data/", "/home/ann", "/data/zubit"},
      {nullptr, "/home/ann", "/home/ann/.local/share/zubit"},
      {nullptr, "/home/ann/", "/home/ann/.local/share/zubit"},
      {"", "/home/ann", "/home/ann/.local/share/zubit"},
      // A relative XDG_DATA_HOME is invalid: the default holds.
      {"data", "/home/ann", "/home/ann/.local/share/zubit"},
      {"/data", nullptr, "/data/zubit"},
      // Nowhere absolute to play: the caller says so.
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"data", "home", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayerGameFolder(c.data_home, c.home), c.folder)
        << (c.data_home ? c.data_home : "(unset)") << " "
        << (c.home ? c.home : "(unset)");
  }
}

TEST(GameFolder, MakesTheMissingFoldersPrivateAndKeepsThoseThatExist) {
  TestDirectory root;
  std::filesystem::create_directories(root.PathOf("home"));
  // Set outright so that the umask does not decide it, and different from 0700 so that a changed
  // mode would show.
  chmod(root.PathOf("home").c_str(), 0755);
  const std::string folder = root.PathOf("home/.local/share/zubit");
  std::string error;
  ASSERT_TRUE(MakeFolders(folder, &error)) << error;
  EXPECT_EQ(ModeOf(root.PathOf("home/.local")), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(root.PathOf("home")), 0755u);

  // The second start finds everything in place.
  root.Write("home/.local/share/zubit/zubit.fl1", "Ann\r\n 3 \r\n");
  // With the trailing slash the last piece is the whole path ending in "/", which MakeFolders
  // skips, having already handled the same folder without it.
  ASSERT_TRUE(MakeFolders(folder + "/", &error)) << error;
  EXPECT_EQ(root.Read("home/.local/share/zubit/zubit.fl1"), "Ann\r\n 3 \r\n");
}

TEST(GameFolder, AFileInTheWayIsNamed) {
  TestDirectory root;
  root.Write("share", "not a folder");
  std::string error;
  // mkdir on "share" fails with EEXIST and the path is no folder, so the walk ends there, and the
  // error names "share" rather than the folder asked for.
  EXPECT_FALSE(MakeFolders(root.PathOf("share/zubit"), &error));
  EXPECT_EQ(error, "cannot make the folder " + root.PathOf("share") +
                       ": a file has its name");
}

}  // namespace
}  // namespace zubit
