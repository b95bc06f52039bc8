// How far behind the game's stream PipeWire says it is, for a stream SDL's
// PipeWire driver owns: the delay PipeWire gives the stream's output ports
// in their Latency parameter (the latency from the port to the graph's
// edge, a sound card's or a Bluetooth headset's node included), which is
// the `delay` that the stream's own pw_stream_get_time_n adds up. PipeWire
// propagates it from the sink's ports to every port linked to them, and
// sends it again whenever it changes (another sink, another quantum, a
// headset's codec), so it is read from those events and kept; nothing is
// asked at a play.
//
// The stream is SDL's, so it is found by its identity in the graph: the
// node named `stream_name` of a client that PipeWire knows as this process
// (its "pipewire.sec.pid", which the server takes from the socket). A
// connection of its own runs on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/sdl/server_latency.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_proxy;
struct spa_dict;
struct spa_pod;

namespace zubit {

class PipeWireLatency : public ServerLatency {
 public:
  // Connects to the PipeWire server libpipewire finds for this process
  // (PIPEWIRE_REMOTE, PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR) and looks for
  // the node of this process named `stream_name`. `quantum_frames` is the
  // graph's cycle the stream runs at, in frames at `rate`, for a delay
  // given in cycles; `rate` is the graph's rate, for one given in frames.
  PipeWireLatency(std::string stream_name, int quantum_frames, int rate);
  ~PipeWireLatency() override;

  // Nothing to ask: PipeWire tells of every change.
  void Refresh() override {}
  // The delay from the stream's ports to the graph's edge, in seconds, as
  // PipeWire last told it; empty until the stream's ports are found and
  // told, and once the stream is gone or the server.
  std::optional<double> Seconds() override;

 private:
  struct Port;
  static void OnGlobal(void* self, uint32_t id, uint32_t permissions,
                       const char* type, uint32_t version,
                       const spa_dict* props);
  static void OnGlobalRemove(void* self, uint32_t id);
  static void OnPortParam(void* port, int seq, uint32_t id, uint32_t index,
                          uint32_t next, const spa_pod* param);
  static void OnCoreError(void* self, uint32_t id, int seq, int res,
                          const char* message);
  // Runs on the loop's thread: finds the stream's node among the globals
  // announced and binds its output ports.
  void Resolve();
  // Runs on the loop's thread: the figure from the ports' latest delays.
  void Publish();

  const std::string stream_name_;
  const std::string process_id_;
  const int quantum_frames_;
  const int rate_;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  // The listeners' storage (spa_hook), kept opaque here.
  struct Hooks;
  Hooks* hooks_ = nullptr;
  // On the loop's thread only:
  std::set<uint32_t> our_clients_;
  std::map<uint32_t, uint32_t> named_nodes_;   // node -> its client
  std::map<uint32_t, uint32_t> output_ports_;  // port -> its node
  uint32_t node_ = UINT32_MAX;
  std::map<uint32_t, Port*> ports_;  // the node's output ports, by id
  // Microseconds, or -1 for none.
  std::atomic<int64_t> microseconds_{-1};
};

}  // namespace zubit
