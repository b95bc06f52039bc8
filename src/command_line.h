// The program's command line. The game itself takes no arguments; --help and
// --version answer without opening a window, so they work on any terminal,
// and --terminal plays in the terminal instead of a window.
#pragma once

#include <cstdio>
#include <optional>

namespace zubit {

struct StartOptions {
  bool terminal = false;  // --terminal
};

// Handles the arguments. Gives nothing when the game is to start, with what
// the arguments asked of it in `options`; otherwise prints the answer to
// `out` (or the complaint to `err`) and gives the exit status: 0 for --help
// and --version, 2 for an argument the program does not know.
std::optional<int> RunCommandLine(int argc, const char* const* argv,
                                  std::FILE* out, std::FILE* err,
                                  StartOptions* options);

// Whether the game is to play in the terminal it was started in: when
// --terminal asks it, or when there is no graphical display to open a
// window on (neither `display` nor `wayland_display`, the variables
// DISPLAY and WAYLAND_DISPLAY, is set). The window stays the game's
// wherever a display is.
bool PlaysInTerminal(const StartOptions& options, const char* display,
                     const char* wayland_display);

}  // namespace zubit
