// How far behind the game's stream PipeWire says it is, for a stream SDL's
// PipeWire driver owns, as pw_stream_get_time_n adds it up for the first
// frame of a buffer the stream has just queued: the buffers queued in the
// stream (`queued`) plus the delay from the stream's ports to the graph's
// edge (`delay`).
//
// `delay` is what PipeWire gives the stream's output ports in their
// Latency parameter: the sink's own, a sound card's or a Bluetooth
// headset's (their nodes give one cycle, what their device holds ahead,
// plus its headroom or codec delay), and 0 for a null sink. PipeWire
// propagates it from the sink's ports to every port linked to them, and
// sends it again whenever it changes (another sink, another quantum, a
// headset's codec), so it is read from those events and kept; nothing is
// asked at a play.
//
// `queued` is the stream's own buffer, which Latency never holds: SDL's
// driver runs the stream without PW_STREAM_FLAG_RT_PROCESS, so PipeWire
// asks it for a buffer on the stream's own thread only once the graph has
// taken the last one and none is left queued, and the buffer SDL fills
// then waits in the stream's queue until the graph takes it at a later
// cycle. That is one of SDL's buffers at every play (SDL leaves
// pw_buffer.size unset, so SDL's own stream would read 0 there, but the
// buffer waits all the same).
//
// Where the graph runs at another rate than the stream's (Debian's PipeWire
// runs at 48 kHz, the game's stream is 44.1 kHz), the stream's own
// resampler stands between SDL and the graph: it holds up to a cycle of
// what SDL hands it, and asks SDL for a buffer one or two cycles apart, so
// one cycle more is counted. The graph's rate is the one the sink the
// stream is linked to runs at (its Format), read as it is told.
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
  // the node of this process named `stream_name`. `buffer_frames` is the
  // buffer SDL queues at each of PipeWire's requests, in frames at `rate`;
  // it is also the cycle SDL asks the graph for (the node's latency), by
  // which a delay given in cycles is counted, and `rate` counts one given
  // in frames.
  PipeWireLatency(std::string stream_name, int buffer_frames, int rate);
  ~PipeWireLatency() override;

  // Nothing to ask: PipeWire tells of every change.
  void Refresh() override {}
  // The stream's queued buffer plus the delay from its ports to the
  // graph's edge, in seconds, as PipeWire last told it; empty until the
  // stream's ports are found and told, and once the stream is gone or the
  // server.
  std::optional<double> Seconds() override;

 private:
  struct Port;
  struct Sink;
  static void OnGlobal(void* self, uint32_t id, uint32_t permissions,
                       const char* type, uint32_t version,
                       const spa_dict* props);
  static void OnGlobalRemove(void* self, uint32_t id);
  static void OnPortParam(void* port, int seq, uint32_t id, uint32_t index,
                          uint32_t next, const spa_pod* param);
  static void OnSinkParam(void* sink, int seq, uint32_t id, uint32_t index,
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
  // The buffer queued in the stream at a play.
  const double queued_seconds_;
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
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> links_;  // -> out, in
  std::map<uint32_t, Sink*> sinks_;  // the nodes the stream is linked to
  // Microseconds, or -1 for none.
  std::atomic<int64_t> microseconds_{-1};
};

}  // namespace zubit
