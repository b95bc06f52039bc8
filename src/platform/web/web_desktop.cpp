// The desktop in the browser: the page's Form1 and dialogs, and the sound
// device over Web Audio.
#include "platform/desktop.h"
#include "platform/web/web_host.h"
#include "platform/web/web_sound.h"

namespace zubit {

// The page always has its region and dialogs.
std::unique_ptr<DesktopHost> OpenDesktopHost(std::string* /*why_not*/) {
  return WebHost::Open();
}

// Web Audio needs nothing from the environment.
void SetUpSoundEnvironment() {}

// A page has no terminal: the game plays in the page.
std::unique_ptr<DesktopHost> OpenTerminalHost(std::string* why_not) {
  *why_not = "the browser has no terminal";
  return nullptr;
}

std::unique_ptr<SoundDevice> MakeSoundDevice() {
  return std::make_unique<WebSoundDevice>();
}

}  // namespace zubit
