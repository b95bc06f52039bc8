// Where the game plays. The program works in its working directory: its
// setting and its records are files there. Run from an installation, where
// the installed sounds lie beside the program, it plays in the player's own
// game folder, $XDG_DATA_HOME/zubit, made on the first start, and takes from
// the installation every sound that folder does not hold. Run from anywhere
// else (a folder prepared with the game and its sounds, a build tree) it
// plays in the folder it was started in.
//
// Each system has a file of its own. On POSIX (game_folder-posix.cpp) the
// game folder is as above. On Windows (game_folder-win32.cpp) the unpacked
// zip is the game folder: EnterGameFolder enters the folder of zubit.exe,
// whatever folder a shortcut started it in. In the browser
// (game_folder-web.cpp) there is no folder to enter: the files are the
// page's storage, the sounds are in the page. EnterGameFolder and
// HoldGameFolder are every system's; the other three are POSIX only.
#pragma once

#include <string>

namespace zubit {

struct GameFolder {
  std::string sounds;  // the installed sounds, empty when not installed
  std::string error;   // why the game folder could not be entered, or empty
};

// For the running program: finds its installation through /proc/self/exe
// and, when it runs from one, makes the player's game folder and enters it;
// then holds the folder it plays in (HoldGameFolder).
GameFolder EnterGameFolder();

// Holds the game folder `folder` (UTF-8) for this process until it ends, so
// that a second game started there (a double-click twice) can neither store
// a record over this one's nor clear away its write in progress. False,
// with why in `error`, when a running game holds it already. The hold goes
// with the process however it ends, so no killed game keeps a folder; one
// where no hold can be taken at all (a file system without locks) is played
// in without.
bool HoldGameFolder(const std::string& folder, std::string* error);

// Why a game cannot start where another holds the place it plays in:
// `where` is that place, "the folder /home/ann/zubit" on the desktop.
std::string AnotherGameRuns(const std::string& where);

// The installed sounds beside `program`, the absolute path of the program;
// empty when no such folder exists there.
std::string InstalledSounds(const std::string& program);

// The player's game folder from the values of XDG_DATA_HOME and HOME, either
// of which may be null: $XDG_DATA_HOME/zubit when that is an absolute path,
// else $HOME/.local/share/zubit; empty when HOME is not absolute either.
std::string PlayerGameFolder(const char* data_home, const char* home);

// Makes the folder `path` and each missing folder above it, with mode 0700
// as the XDG base directory rules ask. On failure, says why in `error`.
bool MakeFolders(const std::string& path, std::string* error);

}  // namespace zubit
