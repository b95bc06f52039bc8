#include "platform/sdl/sound_environment.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace zubit {

namespace {

// What the bench chose (bench/README.md, "The routes through PipeWire").
// Where PipeWire runs: SDL's native driver, whose stream asks for a cycle
// as long as the callback's buffer (SdlDevice::kPipeWireBufferFrames),
// about half of pipewire-pulse's time to the sink; then PulseAudio's,
// should the PipeWire server not answer (a socket left by one that died). PIPEWIRE_LATENCY is left alone: SDL hands over one buffer
// a cycle, so any other cycle than the buffer's leaves gaps or a backlog.
constexpr const char* kPipeWireDrivers = "pipewire,pulseaudio";
// What a PulseAudio server (or pipewire-pulse, when the player chose SDL's
// PulseAudio driver) is asked to hold for the stream, in milliseconds,
// apart from the callback's buffer; SDL would ask for no more than the
// callback's 2.7 ms, which runs dry under the least load. 15 ms ran dry
// most often under load, 25 ms puts the feedback past 25 ms.
constexpr const char* kServerLatencyMilliseconds = "20";
// libpipewire's own default for PIPEWIRE_REMOTE.
constexpr const char* kPipeWireSocket = "pipewire-0";

bool IsSet(const ReadVariable& variable, const char* name) {
  const char* value = variable(name);
  return value != nullptr && *value != 0;
}

}  // namespace

std::string PipeWireSocketPath(const ReadVariable& variable) {
  const char* remote = variable("PIPEWIRE_REMOTE");
  const std::string name =
      remote != nullptr && *remote != 0 ? remote : kPipeWireSocket;
  if (name.front() == '/') return name;
  for (const char* folder : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"})
    if (IsSet(variable, folder)) return std::string(variable(folder)) + "/" + name;
  return "";
}

bool PipeWireRuns(const ReadVariable& variable) {
  const std::string path = PipeWireSocketPath(variable);
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 &&
         S_ISSOCK(status.st_mode);
}

std::vector<std::pair<std::string, std::string>> ChooseSoundEnvironment(
    const ReadVariable& variable, bool pipewire_runs) {
  std::vector<std::pair<std::string, std::string>> chosen;
  auto set = [&](const char* name, const char* value) {
    if (!IsSet(variable, name)) chosen.emplace_back(name, value);
  };
  // A driver the player chose is theirs, and so is its latency.
  if (pipewire_runs && !IsSet(variable, "SDL_AUDIODRIVER"))
    set("SDL_AUDIODRIVER", kPipeWireDrivers);
  set("PULSE_LATENCY_MSEC", kServerLatencyMilliseconds);
  return chosen;
}

// Only variables that are unset or empty are chosen, so an empty one is
// replaced too.
void ApplySoundEnvironment() {
  const ReadVariable variable = [](const char* name) { return getenv(name); };
  for (const auto& [name, value] :
       ChooseSoundEnvironment(variable, PipeWireRuns(variable)))
    setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace zubit
