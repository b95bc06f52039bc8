/*
 * Checks how the sound variables are chosen, where the PipeWire socket is looked for, and what
 * ends up in the process. Most tests read their variables from plain maps through From, so the
 * real environment plays no part in their tables. The socket tests put a real listening socket in
 * a test directory. The last test changes the process's own variables, so it saves them first and
 * lets destructors put them back.
 */
#include "platform/sdl/sound_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "testing/test_directory.h"

namespace zubit {
namespace {

using Variables = std::map<std::string, std::string>;
using Settings = std::vector<std::pair<std::string, std::string>>;

// The reader refers to the map and its pointers lead into the map's strings, so the map must
// outlive both. An absent name gives null and a name set to "" gives an empty string, which lets
// the tables keep the two cases apart.
ReadVariable From(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

TEST(SoundEnvironmentTest, ChoosesByTheServerAndKeepsThePlayersOwn) {
  const Settings kPipeWire = {{"SDL_AUDIODRIVER", "pipewire,pulseaudio"}};
  const Settings kLatency = {{"PULSE_LATENCY_MSEC", "20"}};
  struct Case {
    const char* what;
    Variables set;
    bool pipewire_runs;
    // Compared as an ordered list, so the driver has to come before the latency when both are
    // chosen.
    Settings chosen;
  };
  const Case kCases[] = {
      {"PulseAudio or none: SDL picks, the server is asked for 20 ms",
       {},
       false,
       kLatency},
      {"PipeWire: the native driver first, then PulseAudio's",
       {},
       true,
       {kPipeWire[0], kLatency[0]}},
      {"the player's driver", {{"SDL_AUDIODRIVER", "alsa"}}, true, kLatency},
      {"the player's latency",
       {{"PULSE_LATENCY_MSEC", "60"}},
       true,
       kPipeWire},
      {"both the player's",
       {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_LATENCY_MSEC", "60"}},
       true,
       {}},
      {"an empty variable is not set, as SDL and libpulse read it",
       {{"SDL_AUDIODRIVER", ""}, {"PULSE_LATENCY_MSEC", ""}},
       true,
       {kPipeWire[0], kLatency[0]}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseSoundEnvironment(From(c.set), c.pipewire_runs), c.chosen);
  }
}

// Folder and name are settled separately: PIPEWIRE_RUNTIME_DIR goes before XDG_RUNTIME_DIR, and
// PIPEWIRE_REMOTE replaces the name pipewire-0. So /x with "other" gives /x/other, while an
// absolute remote such as /s/sock is the whole path and needs no folder. With neither a folder nor
// an absolute remote the path is empty.
TEST(SoundEnvironmentTest, LooksForTheSocketWhereLibpipewireDoes) {
  struct Case {
    Variables set;
    const char* path;
  };
  const Case kCases[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000/pipewire-0"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"PIPEWIRE_RUNTIME_DIR", "/p"}},
       "/p/pipewire-0"},
      {{{"XDG_RUNTIME_DIR", "/x"}, {"PIPEWIRE_REMOTE", "other"}}, "/x/other"},
      {{{"XDG_RUNTIME_DIR", "/x"}, {"PIPEWIRE_REMOTE", "/s/sock"}}, "/s/sock"},
      {{{"PIPEWIRE_REMOTE", "/s/sock"}}, "/s/sock"},
      {{{"XDG_RUNTIME_DIR", ""}}, ""},
      {{}, ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(PipeWireSocketPath(From(c.set)), c.path);
}

// A listening Unix socket at `path`, as a server's.
class Socket {
 public:
  // A failure at any step does not throw but shows in Bound(), which a test has to assert before
  // it relies on the socket.
  explicit Socket(const std::string& path)
      : descriptor_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the zeroed array, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = descriptor_ >= 0 &&
             bind(descriptor_, reinterpret_cast<sockaddr*>(&address),
                  sizeof address) == 0 &&
             listen(descriptor_, 1) == 0;
  }
  ~Socket() {
    // Closing does not remove the socket's name from the folder.
    if (descriptor_ >= 0) close(descriptor_);
  }
  bool Bound() const { return bound_; }

 private:
  int descriptor_;
  bool bound_ = false;
};

TEST(SoundEnvironmentTest, PipeWireRunsWhereItsSocketIs) {
  TestDirectory directory;
  const Variables in_folder = {{"XDG_RUNTIME_DIR", directory.path()}};
  EXPECT_FALSE(PipeWireRuns(From(in_folder))) << "no socket";
  directory.Write("pipewire-0", "");
  EXPECT_FALSE(PipeWireRuns(From(in_folder))) << "a plain file";
  const Socket socket(directory.PathOf("other"));
  ASSERT_TRUE(socket.Bound());
  // The default name still leads to the plain file written above; the listening socket is reached
  // only once PIPEWIRE_REMOTE names it.
  EXPECT_FALSE(PipeWireRuns(From(in_folder))) << "another name";
  Variables named = in_folder;
  named["PIPEWIRE_REMOTE"] = "other";
  EXPECT_TRUE(PipeWireRuns(From(named)));
}

// The process's own environment, put back afterwards.
class SavedVariable {
 public:
  // The value is copied, because a later setenv may invalidate what getenv returned. The name is
  // kept as a pointer and must outlive the object, as a literal does.
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    // A variable that was set but empty is put back as empty; only one that was absent is removed.
    if (value_)
      setenv(name_, value_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(SoundEnvironmentTest, SetsTheProcessEnvironment) {
  TestDirectory directory;
  const Socket socket(directory.PathOf("pipewire-0"));
  ASSERT_TRUE(socket.Bound());
  // Must come before the first change below, or the test's own values would be the ones restored.
  SavedVariable saved[] = {
      SavedVariable("SDL_AUDIODRIVER"), SavedVariable("PULSE_LATENCY_MSEC"),
      SavedVariable("PIPEWIRE_REMOTE"), SavedVariable("PIPEWIRE_RUNTIME_DIR")};
  // A remote left over from the session would change the socket's name, and its runtime folder
  // could lead to a real server; these two lines pin the lookup to the test's socket.
  unsetenv("PIPEWIRE_REMOTE");
  setenv("PIPEWIRE_RUNTIME_DIR", directory.path().c_str(), 1);
  // One variable of each sort: the empty driver counts as unset and is filled in, while the
  // latency of 60 is the player's and has to survive.
  setenv("SDL_AUDIODRIVER", "", 1);
  setenv("PULSE_LATENCY_MSEC", "60", 1);
  ApplySoundEnvironment();
  EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "pipewire,pulseaudio");
  EXPECT_STREQ(getenv("PULSE_LATENCY_MSEC"), "60");
}

}  // namespace
}  // namespace zubit
