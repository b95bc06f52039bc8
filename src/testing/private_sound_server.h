// A private sound server with a null sink, for the tests and the bench that
// hear the game's sound as a desktop's server plays it: a PulseAudio daemon
// that logs at debug level (where it tells of a stream that ran dry) and
// runs at a desktop's real-time priority, or PipeWire with WirePlumber and
// pipewire-pulse. The servers are the Python tests' own
// (tests/zubit_testing: private_pulse.py, private_pipewire.py), run for this
// process by serve_sound_server.py in a child process, so that how they are
// set up and how their logs are read is written once. The child ends the
// server when this object ends, or when this process dies and the pipe to
// it closes.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace zubit {

class PrivateSoundServer {
 public:
  enum class Kind { kPulseAudio, kPipeWire };
  // The null sink's format, which the server is asked for: the game's
  // stream's (SdlDevice's), so that nothing is resampled or remixed.
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;

  // Starts the server and waits until it takes clients; Ready() tells
  // whether it does, Error() why not. `properties` are added to PipeWire's
  // own context properties ("default.clock.min-quantum = 64"), as a
  // desktop's configuration may. With `headset_milliseconds`, the default
  // sink holds what it plays that long before the null sink plays it, as a
  // Bluetooth headset does (PulseAudio: a tunnel sink; PipeWire: the tests'
  // own delay sink, tests/delay_sink, which says what it holds). `rate`
  // is the null sink's, and PipeWire's graph's.
  explicit PrivateSoundServer(Kind kind, const std::string& properties = "",
                              int headset_milliseconds = 0,
                              int rate = kRate);
  // Ends the server and removes its folder.
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool Ready() const { return ready_; }
  // The null sink's rate, which a recorder of its monitor takes.
  int Rate() const { return rate_; }
  const std::string& Error() const { return error_; }
  // "unix:" and the PulseAudio socket's path.
  const std::string& Address() const { return address_; }
  // The client configuration a recorder of the sink's monitor uses.
  const std::string& RecorderConfig() const { return recorder_config_; }
  // The name of the sink's monitor.
  const std::string& Monitor() const { return monitor_; }
  // Points this process's sound clients at the server (libpulse with no
  // autospawn, libpipewire, SDL's driver), and leaves the latencies a
  // stream asks for unset, for the test to choose.
  void UseInThisProcess() const;
  // What the server has logged so far.
  std::string Log() const;
  // Stops the server's daemon where it is, as a machine too busy to run it
  // does, and lets it go on; false where the server cannot be held (only
  // the PulseAudio daemon can) or does not answer.
  bool Hold() const;
  bool Release() const;
  // How many times the server logged that the stream `stream` of the
  // client `application` ran dry (tests/zubit_testing says how each server
  // tells it); -1 when the server does not answer.
  int Underruns(const std::string& application,
                const std::string& stream) const;

 private:
  // Reads what the child has written into buffer_; false at its end.
  bool ReadMore() const;
  // One field of the child's answer: its name and value; an empty name
  // when the child ended or wrote something else.
  std::pair<std::string, std::string> ReadField() const;
  // Writes one request and reads the answer's field `name`.
  std::string Ask(const std::string& request, const std::string& name) const;

  pid_t child_ = -1;
  int channel_ = -1;  // the child's standard input and output
  mutable std::string buffer_;  // read from the child, not yet taken
  bool ready_ = false;
  int rate_ = kRate;
  std::string error_;
  std::string address_;
  std::string recorder_config_;
  std::string monitor_;
  std::vector<std::pair<std::string, std::string>> set_;
  std::vector<std::string> unset_;
};

}  // namespace zubit
