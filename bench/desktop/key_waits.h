// KeyWait and Pause on the desktop host and on the terminal host, measured
// beside the plain busy polls they replace, in the same process and on the
// same window or terminal.
#pragma once

#include <string>
#include <vector>

namespace zubit {

struct WaitFigures {
  // Processor seconds per second of waiting, over waits as long as the
  // game's.
  std::vector<double> load;
  // Over short waits: processor seconds each took, and the seconds past its
  // deadline at which it returned.
  std::vector<double> cost;
  std::vector<double> overshoot;
};

struct KeyFigures {
  // Seconds from a key sent to the display to KeyWait's return with it.
  std::vector<double> latency;
  // The part of it until the host's pump handed the key to Form1.
  std::vector<double> to_key_down;
  // From the key sent to the display server's reply to the sender's next
  // request, which it answers once it has passed the key on: the server's
  // share, with one trip back to the sender. On a terminal: the write of
  // the key's bytes to the pseudo-terminal.
  std::vector<double> to_server;
  int lost = 0;  // keys that never reached the slot before the deadline
};

struct WaitBench {
  std::string error;  // why nothing was measured, or empty
  WaitFigures key_wait, spin_key_wait, pause, spin_pause;
  KeyFigures key, spin_key;
};

struct WaitCounts {
  int game_waits;   // of each wait, for its processor time
  int short_waits;  // of each wait, for its overshoot
  int keys;         // for each KeyWait
};

// Opens the desktop host on the display named by DISPLAY.
WaitBench MeasureWaits(const WaitCounts& counts);
// Opens the terminal host on a pseudo-terminal of its own, the keys written
// to its master side as a terminal emulator writes them.
WaitBench MeasureTerminalWaits(const WaitCounts& counts);

}  // namespace zubit
