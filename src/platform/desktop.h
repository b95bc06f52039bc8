// The desktop the game runs on, chosen when the program is built: the GTK
// window with SDL sound on Linux (gtk/gtk_desktop.cpp), the Win32 window
// with MCI sound on Windows (win32/win32_desktop.cpp).
#pragma once

#include <memory>

#include "platform/host.h"

namespace zubit {

// Opens the window system and creates Form1, hidden. Nothing when there is
// no desktop to open the window on.
std::unique_ptr<Host> OpenDesktopHost();

// The multimedia control MMControl1 over the system's sound device.
std::unique_ptr<MMControl> MakeSoundControl();

}  // namespace zubit
