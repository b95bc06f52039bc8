// What a sound server says of how far behind the game's stream is, kept by
// a reader of the server's own (pulse_latency.h, pipewire_latency.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace zubit {

class ServerLatency {
 public:
  virtual ~ServerLatency() = default;
  // Asks the server again where it must be asked, without waiting.
  virtual void Refresh() = 0;
  // The server's delay for the stream, in seconds; empty where it has not
  // told it (or cannot).
  virtual std::optional<double> Seconds() = 0;
};

// The reader for the stream `stream_name` that SDL plays through its driver
// `driver`, whose callback hands over `buffer_frames` at a time at `rate`:
// PipeWire's own for SDL's PipeWire driver, PulseAudio's for its PulseAudio
// driver (which on a PipeWire server cannot tell); none for any other
// driver (ALSA's device belongs to SDL, dummy and disk play nowhere), whose
// delay the device cannot know.
std::unique_ptr<ServerLatency> ServerLatencyFor(const std::string& driver,
                                                const std::string& stream_name,
                                                int buffer_frames, int rate);

}  // namespace zubit
