// The desktop the game runs on, chosen when the program is built: the GTK
// window with the SDL sound device on Linux (gtk/gtk_desktop.cpp), or the
// terminal with the same device; the Win32 window with the MCI device on
// Windows (win32/win32_desktop.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zubit {

// A host on a real desktop, with what the program's entry asks of it
// beyond the seam.
class DesktopHost : public Host {
 public:
  // Removes what a write of one of `names` left in the working directory
  // when the game was killed outright: see DiskFiles::RemoveTemporaries.
  virtual void RemoveTemporaries(const std::vector<std::string>& names) = 0;
  // Whether a line written to standard error is shown to the player with
  // the game's own (a terminal host on the terminal standard error goes
  // to), so that a box need not say the same again.
  virtual bool ShowsStandardError() const { return false; }
};

// Sets the environment the sound device reads when its stream opens (the
// SDL driver and the sound server's latency on Linux; nothing on Windows
// or in the browser), keeping every variable the player has set. Called
// first, before any thread starts: setenv is not safe beside threads that
// read it.
void SetUpSoundEnvironment();

// Opens the window system and creates Form1, hidden. Nothing when the
// window cannot be made, with the host's own reason in `why_not`.
std::unique_ptr<DesktopHost> OpenDesktopHost(std::string* why_not);

// The terminal the program was started in, its standard input and output,
// as the host: the window is the terminal's keyboard, the dialogs are lines
// of text (terminal/terminal_host.h). Nothing, with the reason, when they
// are not a terminal or the build has no terminal host.
std::unique_ptr<DesktopHost> OpenTerminalHost(std::string* why_not);

// The system's sound device.
std::unique_ptr<SoundDevice> MakeSoundDevice();

}  // namespace zubit
