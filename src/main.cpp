// The program's entry: opens the desktop, creates Form1 and the sound
// control, and delivers Form1's Load event, which runs the whole game.
#include <cstdio>
#include <memory>

#include "game/main_flow.h"
#include "platform/desktop.h"
#include "runtime/runtime_services.h"
#include "sound/cue_player.h"
#include "ui/form1.h"

namespace {

constexpr char kNoDisplay[] =
    "zubit: cannot open a window: no graphical desktop session (DISPLAY) is "
    "available\n";

}  // namespace

int main() {
  std::unique_ptr<zubit::Host> host = zubit::OpenDesktopHost();
  if (!host) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  std::unique_ptr<zubit::MMControl> control = zubit::MakeSoundControl();
  zubit::RuntimeServices services(*host);
  zubit::Form1 form(services);
  zubit::CuePlayer player(*control, services, form);
  zubit::MainFlow flow(services, form, player);
  form.SetLoadHandler([&flow] { flow.Run(); });
  // The flow ends the process itself and never comes back here.
  form.Load();
  return 0;
}
