// The program's entry: answers --help and --version, opens the desktop or
// the terminal, enters the game folder and opens its stored files, creates
// Form1 and the sound control over the system's sound device, and delivers
// Form1's Load event, which runs the whole game.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "game/main_flow.h"
#include "platform/desktop.h"
#include "platform/game_folder.h"
#include "platform/sound_folders.h"
#include "platform/start_sounds.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "sound/game_sounds.h"
#include "sound/mm_control.h"
#include "storage/stored_files.h"
#include "ui/form1.h"

namespace {

constexpr char kNoTerminal[] = "zubit: cannot play in the terminal: %s\n";
constexpr char kWindowToTerminal[] =
    "zubit: cannot open a window (%s); playing in the terminal\n";
// Said in a box as well as on stderr: started from a menu, the player has
// no terminal, and the screen reader reads the box.
constexpr char kNoGameFolder[] = "zubit cannot start: ";
// The title of every box of the game.
constexpr char kTitle[] = " ";

}  // namespace

int main(int argc, char** argv) {
  zubit::StartOptions options;
  if (std::optional<int> status =
          zubit::RunCommandLine(argc, argv, stdout, stderr, &options))
    return *status;
  // Before the window system or the terminal starts a thread.
  zubit::SetUpSoundEnvironment();
  // The terminal when it is asked for, or when there is no display and the
  // game was started in one; otherwise the window.
  std::string why_not;
  std::unique_ptr<zubit::Host> host;
  bool in_terminal = false;
  const bool terminal_first = zubit::PlaysInTerminal(
      options, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (terminal_first) {
    host = zubit::OpenTerminalHost(&why_not);
    in_terminal = host != nullptr;
    if (!host && options.terminal) {
      std::fprintf(stderr, kNoTerminal, why_not.c_str());
      return 1;
    }
  }
  if (!host) host = zubit::OpenDesktopHost(&why_not);
  if (!host && !terminal_first) {
    // A display that cannot be opened (a DISPLAY left over from another
    // session, over SSH): the terminal the game was started in, if any.
    std::string no_terminal;
    host = zubit::OpenTerminalHost(&no_terminal);
    in_terminal = host != nullptr;
    if (host) std::fprintf(stderr, kWindowToTerminal, why_not.c_str());
  }
  if (!host) {
    std::fputs(("zubit: cannot open a window: " + why_not + "\n").c_str(),
               stderr);
    return 1;
  }
  const zubit::GameFolder folder = zubit::EnterGameFolder();
  if (!folder.error.empty()) {
    // Once: on the game's own terminal the box is on the same screen.
    if (!in_terminal || !zubit::StandardErrorIsTheTerminal())
      std::fprintf(stderr, "zubit: %s\n", folder.error.c_str());
    host->MessageBox(kNoGameFolder + folder.error + ".", zubit::Buttons::Ok,
                     kTitle);
    return 1;
  }
  std::unique_ptr<zubit::FileStore> files = zubit::OpenFileStore();
  // What a write killed outright left: the files beside it count.
  files->RemoveTemporaries(zubit::StoredFileNames());
  std::unique_ptr<zubit::SoundDevice> system_device = zubit::MakeSoundDevice();
  zubit::SoundFolders folders(*system_device, folder.sounds);
  // Every sound the game plays read and converted at the start, so that
  // none starts late the first time it plays (the break's, above all, which
  // comes after a pause); the opening sound now, the rest while it plays;
  // no other file of the folders is read. In a window, where the system
  // allows, the opening sound is got ready aside while Form1 is made and
  // shown (the terminal has nothing to wait for meanwhile). The environment
  // is set by now: the sound's and the window system's own changes came
  // before any thread.
  zubit::StartSounds device(folders, zubit::GameSoundFiles(),
                            in_terminal ? zubit::StartSounds::First::kNow
                                        : zubit::OpeningSoundPreparation());
  zubit::MMControl mm_control1(device);
  zubit::RuntimeServices services(*host, *files);
  zubit::Form1 form(services);
  zubit::CuePlayer player(mm_control1, services, form);
  zubit::MainFlow flow(services, form, player);
  form.SetLoadHandler([&flow] { flow.Run(); });
  // The flow ends the process itself and never comes back here.
  form.Load();
  return 0;
}
