// The system the game runs on, chosen when the program is built: what the
// program's entry opens, from one file for each system. On Linux
// (desktop-linux.cpp) the GTK window, or the terminal, with the SDL sound
// device and the working directory's files on the disk; on Windows
// (desktop-win32.cpp) the Win32 window with the MCI device and the disk;
// in the browser (desktop-web.cpp) the page, with Web Audio and the page's
// localStorage.
#pragma once

#include <memory>
#include <string>

#include "platform/file_store.h"
#include "platform/host.h"
#include "platform/start_sounds.h"

namespace zubit {

// Sets the environment the sound device reads when its stream opens (the
// SDL driver and the sound server's latency on Linux; nothing on Windows
// or in the browser), keeping every variable the player has set. Called
// first, before any thread starts: setenv is not safe beside threads that
// read it.
void SetUpSoundEnvironment();

// Opens the window system and creates Form1, hidden. Nothing when the
// window cannot be made, with the host's own reason in `why_not`.
std::unique_ptr<Host> OpenDesktopHost(std::string* why_not);

// The terminal the program was started in, its standard input and output,
// as the host: the window is the terminal's keyboard, the dialogs are lines
// of text (terminal/terminal_host.h). Nothing, with the reason, when they
// are not a terminal or the build has no terminal host.
std::unique_ptr<Host> OpenTerminalHost(std::string* why_not);

// Whether standard error goes to the terminal standard output is (where
// the game plays in the terminal, a line there is read with the game's
// own, so that a box need not say it again). False where no terminal host
// is.
bool StandardErrorIsTheTerminal();

// The system's sound device.
std::unique_ptr<SoundDevice> MakeSoundDevice();

// How the game's opening sound is got ready at the start (StartSounds):
// aside, on a thread of its own while the window opens, where the system's
// device may read and convert a sound beside the program's other threads
// (the SDL device on Linux); now elsewhere.
StartSounds::First OpeningSoundPreparation();

// The system's stored files: the working directory's on the disk, or the
// page's localStorage in the browser.
std::unique_ptr<FileStore> OpenFileStore();

}  // namespace zubit
