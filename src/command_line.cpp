#include "command_line.h"

#include <string>

#include "build_config.h"

namespace zubit {

namespace {

// Follows the name and version on the first line.
constexpr char kHelp[] =
    R"( - a reaction game played by ear, with a screen reader.

The game calls "twist it", "pull it" or "zub it": answer with the right,
left or down arrow before the response window closes. Every question is a
dialog the screen reader reads; closing the window ends the game.

Keys: right arrow twist it, left arrow pull it, down arrow zub it; any key
ends the opening sound.

Files: zubit.cfg (the synthesizer setting) and zubit.fl1, zubit.fl2 and
zubit.fl3 (the expert, regular and beginner records). Installed, the game
keeps them in $XDG_DATA_HOME/zubit (by default ~/.local/share/zubit);
otherwise in the folder it runs in. More in zubit(6).

Options: --help (this text), --version.
)";

constexpr char kHelpOption[] = "--help";
constexpr char kVersionOption[] = "--version";

}  // namespace

std::optional<int> RunCommandLine(int argc, const char* const* argv,
                                  std::FILE* out, std::FILE* err) {
  if (argc <= 1) return std::nullopt;
  // Every argument must be known; the first of the known ones answers.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument != kHelpOption && argument != kVersionOption) {
      std::fprintf(err, "%s: unknown argument \"%s\" (try %s %s)\n",
                   kProgramName, argument.c_str(), kProgramName, kHelpOption);
      return 2;
    }
  }
  if (std::string(argv[1]) == kVersionOption) {
    std::fprintf(out, "%s %s\n", kProgramName, kVersion);
  } else {
    std::fprintf(out, "%s %s%s", kProgramName, kVersion, kHelp);
  }
  return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace zubit
