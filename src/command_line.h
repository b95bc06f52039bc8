// The program's command line. The game itself takes no arguments; --help and
// --version answer without opening a window, so they work on any terminal.
#pragma once

#include <cstdio>
#include <optional>

namespace zubit {

// Handles the arguments. Gives nothing when there are none and the game is
// to start; otherwise prints the answer to `out` (or the complaint to `err`)
// and gives the exit status: 0 for --help and --version, 2 for an argument
// the program does not know.
std::optional<int> RunCommandLine(int argc, const char* const* argv,
                                  std::FILE* out, std::FILE* err);

}  // namespace zubit
