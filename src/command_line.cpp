/*
 * Turns the argument list into either an exit status or a go-ahead to start, then settles whether
 * play is in the terminal or a window. RunCommandLine fills the StartOptions that PlaysInTerminal
 * later reads, so it has to run first. Streams and display values come in as parameters; nothing
 * here reads the environment itself.
 */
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

With no graphical display (neither DISPLAY nor WAYLAND_DISPLAY set), or
with --terminal, the game plays in the terminal it was started in, for a
console screen reader (Speakup, Fenrir) or a terminal over SSH: every
question is lines of text, answered with Y, N or C, Enter for the answer
in capitals ([Y/n]); Ctrl+C ends the game.

Keys: right arrow twist it, left arrow pull it, down arrow zub it; any key
ends the opening sound.

Files: zubit.cfg (the synthesizer setting) and zubit.fl1, zubit.fl2 and
zubit.fl3 (the expert, regular and beginner records). Installed, the game
keeps them in $XDG_DATA_HOME/zubit (by default ~/.local/share/zubit);
otherwise in the folder it runs in. More in zubit(6).

Options: --help (this text), --version, --terminal (play in the terminal
even where a display is).
)";

constexpr char kHelpOption[] = "--help";
constexpr char kVersionOption[] = "--version";
constexpr char kTerminalOption[] = "--terminal";

// An empty value counts as unset, just like null; the null test must come first because the second
// reads the string.
bool IsSet(const char* variable) {
  return variable != nullptr && variable[0] != '\0';
}

}  // namespace

// `options` must not be null: it is reset before parsing, so values from an earlier call do not
// linger.
std::optional<int> RunCommandLine(int argc, const char* const* argv,
                                  std::FILE* out, std::FILE* err,
                                  StartOptions* options) {
  *options = StartOptions();
  // Every argument must be known; the first of --help and --version
  // answers, and the game starts when neither is given.
  const char* answered = nullptr;
  for (int i = 1; i < argc; ++i) {
    // As a std::string, == compares characters rather than pointers.
    const std::string argument = argv[i];
    if (argument == kTerminalOption) {
      options->terminal = true;
    } else if (argument == kHelpOption || argument == kVersionOption) {
      // Only remembered, not printed yet, because a later unknown argument must still win: "--help
      // extra" writes nothing to `out` and returns 2.
      if (answered == nullptr) answered = argv[i];
    } else {
      std::fprintf(err, "%s: unknown argument \"%s\" (try %s %s)\n",
                   kProgramName, argument.c_str(), kProgramName, kHelpOption);
      return 2;
    }
  }
  if (answered == nullptr) return std::nullopt;
  if (std::string(answered) == kVersionOption) {
    std::fprintf(out, "%s %s\n", kProgramName, kVersion);
  } else {
    // No newline in the format, since kHelp ends with its own.
    std::fprintf(out, "%s %s%s", kProgramName, kVersion, kHelp);
  }
  // Output may sit in the stream's buffer, so a full disk can show up only at the flush; that
  // gives 1.
  return std::fflush(out) == 0 ? 0 : 1;
}

bool PlaysInTerminal(const StartOptions& options, const char* display,
                     const char* wayland_display) {
  return options.terminal || (!IsSet(display) && !IsSet(wayland_display));
}

}  // namespace zubit
