// Two games started in one folder at once, as two real processes: the
// second says so and ends, and the first's records are never torn, lost or
// cleared away mid-write.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/disk_files.h"
#include "platform/game_folder.h"
#include "storage/stored_files.h"
#include "testing/test_directory.h"
#include "testing/test_process.h"

namespace zubit {
namespace {

// The child's part: the variable holds the test's folder, a blank and the
// player's name. The game folder is "game" in the test's folder; what a
// child has to say goes beside it.
constexpr char kChildVariable[] = "ZUBIT_TEST_GAME_IN_FOLDER";
constexpr int kWrites = 200;
constexpr auto kGiveUp = std::chrono::seconds(60);
enum ChildStatus : int {
  kPlayed = 0,
  kRefused = 2,
  kNotStored = 3,
  kNotItsOwn = 4,
  kNeverLetGo = 5,
};

// The record `player` stores at its `write`th game, made long enough that
// two writes at once overlap.
std::string RecordOf(const std::string& player, int write) {
  return player + "\r\n " + std::to_string(write) + " \r\n" +
         std::string(16384, player[0]) + "\r\n";
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool WaitForFile(const std::filesystem::path& path) {
  const auto end = std::chrono::steady_clock::now() + kGiveUp;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What a game does with the folder from its start: holds it, clears what
// killed writes left, then stores its record again and again, each time
// finding its own record whole in its place.
int PlayAGame(const std::string& setting) {
  const std::filesystem::path root = setting.substr(0, setting.rfind(' '));
  const std::string player = setting.substr(setting.rfind(' ') + 1);
  const std::string folder = (root / "game").string();
  std::string error;
  const bool held = HoldGameFolder(folder, &error);
  std::ofstream(root / (player + ".said"), std::ios::binary)
      << (held ? "held" : error);
  if (!held) return kRefused;
  DiskFiles files(folder);
  files.RemoveTemporaries(StoredFileNames());
  if (!WaitForFile(root / "go")) return kNeverLetGo;
  for (int write = 0; write < kWrites; ++write) {
    const std::string record = RecordOf(player, write);
    if (files.Replace("zubit.fl1", record) != FileResult::Stored)
      return kNotStored;
    if (ReadWhole(root / "game" / "zubit.fl1") != record) return kNotItsOwn;
  }
  return kPlayed;
}

// A child started by the test below plays here, before any test runs.
[[maybe_unused]] const bool child =
    TestProcess::RunAsChildIfAsked(kChildVariable, PlayAGame);

TEST(GameFolderHold, ASecondGameInTheFolderSaysSoAndNeverTouchesTheRecords) {
  TestDirectory root;
  const std::filesystem::path game = std::filesystem::path(root.path()) / "game";
  std::filesystem::create_directory(game);
  root.Write("game/zubit.fl1", RecordOf("Old", 1));

  TestProcess ann(kChildVariable, root.path() + " Ann");
  TestProcess bob(kChildVariable, root.path() + " Bob");
  ASSERT_TRUE(ann.started() && bob.started());
  const std::filesystem::path said = root.path();
  ASSERT_TRUE(WaitForFile(said / "Ann.said") && WaitForFile(said / "Bob.said"));
  // Both have started; both may write from now on.
  root.Write("go", "");
  const int ann_status = ann.Wait();
  const int bob_status = bob.Wait();

  // One played every game; the other said why it did not and ended.
  ASSERT_TRUE((ann_status == kPlayed && bob_status == kRefused) ||
              (ann_status == kRefused && bob_status == kPlayed))
      << "Ann ended with " << ann_status << ", Bob with " << bob_status;
  const bool ann_played = ann_status == kPlayed;
  const std::string winner = ann_played ? "Ann" : "Bob";
  const std::string refused = root.Read(ann_played ? "Bob.said" : "Ann.said");
  EXPECT_TRUE(refused.starts_with(
      "another game is already running in the folder "))
      << refused;
  EXPECT_EQ(root.Read("game/zubit.fl1"), RecordOf(winner, kWrites - 1));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game),
                          std::filesystem::directory_iterator()),
            1)
      << "a temporary file was left";

  // The hold went with the game: the next one plays there.
  std::filesystem::remove(said / "Ann.said");
  TestProcess next(kChildVariable, root.path() + " Ann");
  EXPECT_EQ(next.Wait(), kPlayed);
}

}  // namespace
}  // namespace zubit
