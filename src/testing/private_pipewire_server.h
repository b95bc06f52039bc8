// PipeWire of our own with a null sink, as a Debian or GNOME desktop plays
// the game's sound: the PipeWire daemon, its session manager (WirePlumber,
// which links streams to the default sink) and its PulseAudio server
// (pipewire-pulse), which the game's SDL stream and the monitor recorder
// talk to.
//
// Everything lives in a temporary folder of its own: the runtime folder
// with PipeWire's socket, the PulseAudio socket, the configuration, the
// state WirePlumber keeps, the logs, and a D-Bus session bus of its own,
// which WirePlumber needs; the user's buses and servers are never touched.
// pipewire-pulse logs its protocol at debug level, which is where it tells
// of a playback stream it found short of data ("underrun"); PipeWire itself
// logs its nodes at info level, which is where it names a native client's
// node that missed a cycle ("client too slow!").
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "testing/sound_server.h"

namespace zubit {

class PrivatePipeWireServer : public SoundServer {
 public:
  // How long each program may take to start on a loaded machine.
  static constexpr std::chrono::seconds kStartLimit{30};
  // How long pactl may take to answer one question.
  static constexpr std::chrono::seconds kAnswerLimit{5};

  // Starts the bus, PipeWire, WirePlumber and pipewire-pulse, and waits
  // until the null sink is the default sink of the PulseAudio server.
  // `properties` are added to PipeWire's own context properties
  // ("default.clock.min-quantum = 64"), as a desktop's configuration may.
  explicit PrivatePipeWireServer(const std::string& properties = "");
  // Ends them, the last started first, and removes the folder.
  ~PrivatePipeWireServer() override;
  PrivatePipeWireServer(const PrivatePipeWireServer&) = delete;
  PrivatePipeWireServer& operator=(const PrivatePipeWireServer&) = delete;

  bool Ready() const override { return ready_; }
  const std::string& Error() const override { return error_; }
  std::string Address() const override;
  std::string RecorderConfig() const override;
  // Points libpulse at pipewire-pulse and libpipewire at the PipeWire
  // socket; SDL's driver is left to choose (SDL_AUDIODRIVER unset).
  void UseInThisProcess() const override;
  // What pipewire-pulse and PipeWire have logged so far.
  std::string Log() const override;
  // Both servers' counts. pipewire-pulse names only the client in its log,
  // so every playback stream of `application` counts: a run of cycles that
  // found the stream short of data at one read position is one underrun.
  // PipeWire names a node that missed a cycle, which leaves the sink
  // without its part of that cycle: SDL's native stream is a node named
  // `stream`, pipewire-pulse's node for a client is named `application`.
  // PipeWire logs at most one such cycle in 2 s, so that count is a least
  // count.
  int Underruns(const std::string& application,
                const std::string& stream) const override;

 private:
  std::string PathOf(const std::string& name) const;
  void Start();
  // Runs `arguments` with the folder's environment (and `extra`), its
  // stdout and stderr into "<program>.log" in the folder; -1 and error_
  // set when it cannot.
  pid_t Spawn(const std::vector<std::string>& arguments,
              const std::vector<std::string>& extra);
  // Spawns a program that runs until the server ends.
  bool StartProgram(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extra);
  // Waits until `ready` holds, while every program started lives.
  bool WaitFor(const char* what, const std::function<bool()>& ready);
  // Whether pactl finds the null sink the default sink.
  bool SinkIsDefault();

  std::string folder_;
  std::string properties_;
  std::vector<std::string> environment_;
  struct Program {
    pid_t pid;
    std::string name;
  };
  std::vector<Program> programs_;  // in the order started
  bool ready_ = false;
  std::string error_;
};

}  // namespace zubit
