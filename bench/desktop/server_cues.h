// The SDL control's cues as a desktop's sound server plays them: a private
// PulseAudio daemon, or PipeWire with its PulseAudio server, with a null
// sink, its monitor recorded, while a few busy threads load the processors.
#pragma once

#include <string>
#include <vector>

#include "testing/private_sound_server.h"

namespace zubit {

using ServerKind = PrivateSoundServer::Kind;

// How the game's stream reaches the server: SDL's driver, what the stream
// asks of the server, and what the server itself is set to.
struct SoundRoute {
  ServerKind kind = ServerKind::kPulseAudio;
  const char* driver = "pulseaudio";  // SDL_AUDIODRIVER
  int pulse_latency_milliseconds = 0;  // PULSE_LATENCY_MSEC; 0: unset
  // PIPEWIRE_LATENCY, in frames at 48 kHz; 0: unset, so that SDL's native
  // driver asks for its own buffer's length.
  int pipewire_latency_frames = 0;
  // PipeWire's context properties, as a desktop's configuration may set
  // them; empty: Debian's own.
  const char* server_properties = "";
  // The SDL callback's buffer, in frames; 0: the control's own. SDL's
  // native driver asks PipeWire for a cycle of this length.
  int buffer_frames = 0;

  // "pipewire, PIPEWIRE_LATENCY=64/48000" and the like.
  std::string Name() const;
};

struct ServerCues {
  std::string error;  // set when the daemon or the stream could not run
  std::string driver;  // SDL's driver as it ran
  int busy_threads = 0;
  double seconds = 0;  // of the whole run
  // Seconds from the command to the sink: the first frame of a cue after
  // "play"; the first frame of the feedback after a key ("close" of the
  // cue, "open" and "play" of the feedback); the end of the fade after
  // "close".
  std::vector<double> start;
  std::vector<double> key_to_feedback;
  std::vector<double> stop;
  // Times the server logged that the game's stream ran dry.
  int underruns = 0;
  // Frames in each piece of the monitor as it arrived: the finest step in
  // which the times above can be told.
  std::vector<double> piece_frames;
};

// Plays cue and feedback pairs for `seconds` through a fresh server, by
// `route`.
ServerCues MeasureServerCues(const SoundRoute& route, double seconds,
                             int busy_threads);

struct OpenCosts {
  std::vector<double> first;  // seconds of each sound's first "open"
  std::vector<double> again;  // of the opens after it
  double largest_first = 0;
  std::string largest_name;
};

// Opens every WAV file of the folder once, then again and again, on SDL's
// dummy driver.
OpenCosts MeasureOpenCosts(const std::string& folder, int repeats);

}  // namespace zubit
