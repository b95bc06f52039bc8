// The delay the SDL device reports for its output beside the delay its
// sink shows, through a private sound server: for the tests that hold the
// device to its word and the bench that lists both.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/sdl_device.h"
#include "testing/private_sound_server.h"

namespace zubit {

// A null sink with no stream renders far ahead (up to 2 s) and holds a new
// stream back until it has played that out; a sound card's sink rewinds
// instead. Waits until the device's stream runs at its own pace; false if
// it never does.
bool WaitForStream(SdlDevice& device);

struct HeardDelays {
  std::string error;   // set when the server or the stream could not run
  std::string driver;  // SDL's driver as it ran
  // For each cue: the delay the device reported right after its play, and
  // the time from its play to its first frame at the sink's monitor (when
  // the recorder's piece holding it arrived, less the frames after it in
  // that piece), in seconds; none for a cue the sink never played.
  std::vector<std::optional<double>> reported;
  std::vector<std::optional<double>> measured;
  // Whether the server logged the game's stream running dry between the
  // cue's play and a tenth of a second later: a cue that reaches the sink
  // later than any figure at its play could tell (-1 where the server did
  // not answer).
  std::vector<int> ran_dry;
};

// Plays `cues` cues at a game's pace through a fresh server of `kind`
// (with `headset_milliseconds`, its default sink holds that long, as a
// Bluetooth headset does; its null sink, and PipeWire's graph, at
// `sink_rate`), by the route the game takes there, beside `busy_threads`
// busy threads. At most 300 cues.
HeardDelays MeasureHeardDelays(
    PrivateSoundServer::Kind kind, int headset_milliseconds, int cues,
    int busy_threads, int sink_rate = PrivateSoundServer::kRate);

}  // namespace zubit
