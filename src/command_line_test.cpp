#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "build_config.h"
#include "testing/full_stream.h"
#include "testing/test_directory.h"

namespace zubit {
namespace {

// What a stream received.
std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  return text;
}

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
  StartOptions options;
};

// The streams are files in a test directory, not tmpfile(): on Windows
// tmpfile() makes its file in the drive's root, which a user may not write.
Answer RunWith(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zubit");
  const TestDirectory directory;
  std::FILE* out = std::fopen(directory.PathOf("out").c_str(), "w+b");
  std::FILE* err = std::fopen(directory.PathOf("err").c_str(), "w+b");
  Answer run;
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "cannot open the streams in " << directory.path();
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return run;
  }
  run.status = RunCommandLine(static_cast<int>(arguments.size()),
                              arguments.data(), out, err, &run.options);
  run.out = Contents(out);
  run.err = Contents(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

const std::string kVersionLine = std::string("zubit ") + kVersion + "\n";

TEST(CommandLine, AnswersEachArgumentWithItsStatus) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<int> status;
    std::string out_starts;  // stdout starts with this ("" for nothing)
    std::string err;         // the whole of stderr
    bool terminal = false;   // the game is to play in the terminal
  } cases[] = {
      // No argument: the game starts, nothing is printed.
      {{}, std::nullopt, "", ""},
      {{"--terminal"}, std::nullopt, "", "", true},
      {{"--terminal", "--terminal"}, std::nullopt, "", "", true},
      // --help and --version answer whatever else is asked.
      {{"--terminal", "--version"}, 0, kVersionLine, ""},
      {{"--terminal", "--play"},
       2,
       "",
       "zubit: unknown argument \"--play\" (try zubit --help)\n"},
      {{"--version"}, 0, kVersionLine, ""},
      {{"--help"},
       0,
       std::string("zubit ") + kVersion + " - a reaction game",
       ""},
      // The first known argument answers.
      {{"--version", "--help"}, 0, kVersionLine, ""},
      {{"--fullscreen"},
       2,
       "",
       "zubit: unknown argument \"--fullscreen\" (try zubit --help)\n"},
      // One unknown argument spoils the lot; the complaint names it.
      {{"--help", "extra"},
       2,
       "",
       "zubit: unknown argument \"extra\" (try zubit --help)\n"},
      {{"-h"}, 2, "", "zubit: unknown argument \"-h\" (try zubit --help)\n"},
      {{""}, 2, "", "zubit: unknown argument \"\" (try zubit --help)\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const char* argument : c.arguments)
      name += std::string(argument) + " ";
    SCOPED_TRACE("arguments: " + name);
    const Answer run = RunWith(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out.substr(0, c.out_starts.size()), c.out_starts);
    if (c.out_starts.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, c.err);
    if (!run.status) {
      EXPECT_EQ(run.options.terminal, c.terminal);
    }
  }
}

TEST(CommandLine, PlaysInTheTerminalWhenAskedOrWithNoDisplay) {
  const StartOptions window;
  const StartOptions terminal{.terminal = true};
  struct Case {
    const StartOptions& options;
    const char* display;
    const char* wayland_display;
    bool in_terminal;
  } cases[] = {
      {window, ":0", nullptr, false},
      {window, nullptr, "wayland-0", false},
      {window, ":0", "wayland-0", false},
      {window, nullptr, nullptr, true},
      // A variable set to nothing names no display.
      {window, "", "", true},
      {terminal, ":0", "wayland-0", true},
      {terminal, nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("DISPLAY ") + (c.display ? c.display : "unset") +
                 ", WAYLAND_DISPLAY " +
                 (c.wayland_display ? c.wayland_display : "unset") +
                 (c.options.terminal ? ", --terminal" : ""));
    EXPECT_EQ(PlaysInTerminal(c.options, c.display, c.wayland_display),
              c.in_terminal);
  }
}

TEST(CommandLine, HelpNamesTheKeysAndWhereTheFilesAre) {
  const std::string help = RunWith({"--help"}).out;
  for (const char* part :
       {"right arrow twist it", "left arrow pull it", "down arrow zub it",
        "zubit.cfg", "zubit.fl1", "~/.local/share/zubit", "$XDG_DATA_HOME",
        "zubit(6)", "--terminal", "DISPLAY", "WAYLAND_DISPLAY", "SSH",
        "[Y/n]"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(help.back(), '\n');
  // A few lines that fit a terminal.
  size_t line_start = 0;
  for (size_t end; (end = help.find('\n', line_start)) != std::string::npos;
       line_start = end + 1) {
    EXPECT_LE(end - line_start, 80u)
        << help.substr(line_start, end - line_start);
  }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenFailsTheRun) {
  // `zubit --version > /dev/full` must not report success.
  std::FILE* full = OpenFullStream();
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  const char* arguments[] = {"zubit", "--version"};
  StartOptions options;
  EXPECT_EQ(RunCommandLine(2, arguments, full, stderr, &options), 1);
  std::fclose(full);
}

}  // namespace
}  // namespace zubit
