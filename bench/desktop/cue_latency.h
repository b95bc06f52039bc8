// How soon the SDL control's stream carries a sound after "play", and
// silence after "close".
#pragma once

#include <string>
#include <vector>

namespace zubit {

struct CueLatency {
  std::string driver;  // empty when no stream could be opened
  int sample_rate = 0;
  int buffer_frames = 0;
  // Seconds from the command to the first buffer the callback handed over
  // with the sound in it, or without it.
  std::vector<double> start;
  std::vector<double> stop;
  // Processor seconds per second the process spends while the stream plays
  // silence and nothing else runs.
  double idle_load = 0;
};

// Plays a tone `repetitions` times, each closed after a random hold, in a
// temporary working directory.
CueLatency MeasureCueLatency(int repetitions);

}  // namespace zubit
