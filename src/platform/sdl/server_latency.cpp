#include "platform/sdl/server_latency.h"

#include "platform/sdl/pipewire_latency.h"
#include "platform/sdl/pulse_latency.h"

namespace zubit {

std::unique_ptr<ServerLatency> ServerLatencyFor(const std::string& driver,
                                                const std::string& stream_name,
                                                int buffer_frames, int rate) {
  // SDL's PipeWire stream asks for a cycle as long as its buffer, and
  // hands one buffer over each cycle: the graph runs at that quantum.
  if (driver == "pipewire")
    return std::make_unique<PipeWireLatency>(stream_name, buffer_frames, rate);
  if (driver == "pulseaudio") return std::make_unique<PulseLatency>(stream_name);
  return nullptr;
}

}  // namespace zubit
