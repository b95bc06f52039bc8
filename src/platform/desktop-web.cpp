// The system in the browser: the page's Form1 and dialogs, the sound
// device over Web Audio, and the files in the page's localStorage.
#include "platform/desktop.h"
#include "platform/web/web_files.h"
#include "platform/web/web_host.h"
#include "platform/web/web_sound.h"

namespace zubit {

// Web Audio needs nothing from the environment.
void SetUpSoundEnvironment() {}

// The page always has its region and dialogs.
std::unique_ptr<Host> OpenDesktopHost(std::string* /*why_not*/) {
  return WebHost::Open();
}

// A page has no terminal: the game plays in the page.
std::unique_ptr<Host> OpenTerminalHost(std::string* why_not) {
  *why_not = "the browser has no terminal";
  return nullptr;
}

bool StandardErrorIsTheTerminal() { return false; }

std::unique_ptr<SoundDevice> MakeSoundDevice() {
  return std::make_unique<WebSoundDevice>();
}

// The page has no threads.
StartSounds::First OpeningSoundPreparation() {
  return StartSounds::First::kNow;
}

std::unique_ptr<FileStore> OpenFileStore() {
  return std::make_unique<WebFiles>();
}

}  // namespace zubit
