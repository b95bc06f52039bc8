// Which way the game's sound reaches the desktop's sound server, chosen once
// at start and told to SDL and the server's client libraries through the
// environment, which they read when the stream opens.
//
// Where a PipeWire server runs, the game plays through the route that
// measured best there (bench/README.md, "The routes through PipeWire");
// elsewhere SDL picks its driver as it always has, and a PulseAudio server
// is asked for the latency the bench chose. A variable the player has set is never changed.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zubit {

// Reads one environment variable: its value, or null when it is not set.
using ReadVariable = std::function<const char*(const char*)>;

// Where libpipewire looks for the server's socket: PIPEWIRE_REMOTE (a name,
// or a path when it starts with '/'; "pipewire-0" when unset) in
// PIPEWIRE_RUNTIME_DIR, or else XDG_RUNTIME_DIR. Empty when there is no
// folder to look in.
std::string PipeWireSocketPath(const ReadVariable& variable);

// Whether a PipeWire server takes clients here: its socket exists (a file
// left by a server that died is taken for one, and the driver list below
// falls back to PulseAudio then).
bool PipeWireRuns(const ReadVariable& variable);

// The variables to set, name and value, in the order set, given the
// environment and whether PipeWire runs; none that is set already.
std::vector<std::pair<std::string, std::string>> ChooseSoundEnvironment(
    const ReadVariable& variable, bool pipewire_runs);

// Sets what ChooseSoundEnvironment chooses for this process's environment:
// the Linux game's SetUpSoundEnvironment (platform/desktop.h), before any
// thread starts.
void ApplySoundEnvironment();

}  // namespace zubit
