/*
 * Follows the PipeWire graph over a connection of its own and boils it down to one atomic count of
 * microseconds. Registry announcements fill the maps of clients, nodes, ports and links; Resolve
 * joins them into the stream's node and binds its output ports and the sinks it plays into.
 * Parameter events then write a delay or a rate into the bound record, and Publish folds the
 * records into the count. The maps are touched on the loop's thread or under the loop's lock,
 * while Seconds reads just the atomic and never waits for either.
 */
#include "platform/sdl/pipewire_latency.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zubit {

// A spa_hook is a link in the emitter's own listener list, so it must stay at one address from the
// add_listener call until spa_hook_remove.
struct PipeWireLatency::Hooks {
  spa_hook core{};
  spa_hook registry{};
};

// One of the stream's output ports, bound to hear its Latency parameter.
struct PipeWireLatency::Port {
  // The listener's callback receives just the Port, so this is its way back to the stream's rate
  // and to Publish.
  PipeWireLatency* owner = nullptr;
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
  // The delay from the port to the graph's edge, once told.
  std::optional<double> seconds;
};

// A node the stream is linked to, bound to hear its Format.
struct PipeWireLatency::Sink {
  PipeWireLatency* owner = nullptr;
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
  // The rate it runs at, once told.
  int rate = 0;
};

namespace {

// The connection's name, as the server's clients list shows it.
constexpr const char* kClientName = "zubit output delay";

// A global may come without properties; null then stands for a missing dictionary and a missing
// key alike.
const char* Lookup(const spa_dict* props, const char* key) {
  return props == nullptr ? nullptr : spa_dict_lookup(props, key);
}

bool Is(const char* value, const char* wanted) {
  return value != nullptr && std::strcmp(value, wanted) == 0;
}

// Lets a bound port or node go: its listener, its proxy, and itself.
template <typename Bound>
void Unbind(Bound* bound) {
  // The hook leaves the proxy's listener list before the proxy is destroyed, and the record goes
  // last because both calls read from it.
  spa_hook_remove(&bound->listener);
  pw_proxy_destroy(bound->proxy);
  delete bound;
}

// Accepts a whole decimal string: "57" gives 57, while a missing, empty or partly numeric one such
// as "57x" gives SPA_ID_INVALID.
uint32_t IdOf(const char* value) {
  if (value == nullptr) return SPA_ID_INVALID;
  char* end = nullptr;
  const unsigned long id = std::strtoul(value, &end, 10);
  return end != value && *end == 0 ? static_cast<uint32_t>(id)
                                   : SPA_ID_INVALID;
}

}  // namespace

// A step that fails returns early and leaves the later pointers null; microseconds_ then keeps its
// -1, so Seconds gives empty. The queued buffer is a fixed share of the figure: 1024 frames at
// 44100 are about 23.2 ms.
PipeWireLatency::PipeWireLatency(std::string stream_name, int buffer_frames,
                                 int rate)
    : stream_name_(std::move(stream_name)),
      process_id_(std::to_string(getpid())),
      quantum_frames_(buffer_frames),
      rate_(rate),
      queued_seconds_(static_cast<double>(buffer_frames) / rate),
      hooks_(new Hooks) {
  pw_init(nullptr, nullptr);
  loop_ = pw_thread_loop_new("zubit-delay", nullptr);
  if (loop_ == nullptr) return;
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  if (context_ == nullptr) return;
  if (pw_thread_loop_start(loop_) != 0) return;
  // The loop's thread already runs here. Holding its lock keeps events from being dispatched until
  // both listeners are in place, so no early global is missed.
  pw_thread_loop_lock(loop_);
  core_ = pw_context_connect(
      context_,
      pw_properties_new(PW_KEY_APP_NAME, kClientName, nullptr), 0);
  if (core_ != nullptr) {
    // The listener keeps a pointer to this table, not a copy, so the table has to outlive the
    // constructor.
    static const pw_core_events core_events = [] {
      pw_core_events events{};
      events.version = PW_VERSION_CORE_EVENTS;
      events.error = &PipeWireLatency::OnCoreError;
      return events;
    }();
    pw_core_add_listener(core_, &hooks_->core, &core_events, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  }
  if (registry_ != nullptr) {
    static const pw_registry_events registry_events = [] {
      pw_registry_events events{};
      events.version = PW_VERSION_REGISTRY_EVENTS;
      events.global = &PipeWireLatency::OnGlobal;
      events.global_remove = &PipeWireLatency::OnGlobalRemove;
      return events;
    }();
    pw_registry_add_listener(registry_, &hooks_->registry, &registry_events,
                             this);
  }
  pw_thread_loop_unlock(loop_);
}

PipeWireLatency::~PipeWireLatency() {
  if (loop_ != nullptr) {
    // Bound proxies belong to the core's connection, so they and their hooks go under the lock and
    // before the disconnect.
    pw_thread_loop_lock(loop_);
    for (auto& [id, port] : ports_) Unbind(port);
    ports_.clear();
    for (auto& [id, sink] : sinks_) Unbind(sink);
    sinks_.clear();
    if (registry_ != nullptr) {
      spa_hook_remove(&hooks_->registry);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_ != nullptr) {
      spa_hook_remove(&hooks_->core);
      pw_core_disconnect(core_);
    }
    pw_thread_loop_unlock(loop_);
    // Stopping joins the loop's thread, which needs the lock to finish, so the lock is given up
    // first. The context uses the loop and is destroyed before it.
    pw_thread_loop_stop(loop_);
    if (context_ != nullptr) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
  }
  // Allocated before any step that can fail, so it is freed even when there is no loop.
  delete hooks_;
}

std::optional<double> PipeWireLatency::Seconds() {
  // The count guards no other data, so relaxed order is enough.
  const int64_t microseconds = microseconds_.load(std::memory_order_relaxed);
  if (microseconds < 0) return std::nullopt;
  return static_cast<double>(microseconds) / 1e6;
}

void PipeWireLatency::OnGlobal(void* self_pointer, uint32_t id, uint32_t,
                               const char* type, uint32_t,
                               const spa_dict* props) {
  PipeWireLatency& self = *static_cast<PipeWireLatency*>(self_pointer);
  // Ids are reused, so a node's ports or client may be announced before
  // it: each is kept until the three meet.
  if (Is(type, PW_TYPE_INTERFACE_Client)) {
    // The pid the server took from the client's socket.
    if (Is(Lookup(props, PW_KEY_SEC_PID), self.process_id_.c_str()))
      self.our_clients_.insert(id);
  } else if (Is(type, PW_TYPE_INTERFACE_Node)) {
    // Another program's stream may bear the same name, so the node is stored with its client and
    // Resolve picks by that.
    if (Is(Lookup(props, PW_KEY_NODE_NAME), self.stream_name_.c_str()))
      self.named_nodes_[id] = IdOf(Lookup(props, PW_KEY_CLIENT_ID));
  } else if (Is(type, PW_TYPE_INTERFACE_Port)) {
    if (Is(Lookup(props, PW_KEY_PORT_DIRECTION), "out"))
      self.output_ports_[id] = IdOf(Lookup(props, PW_KEY_NODE_ID));
  } else if (Is(type, PW_TYPE_INTERFACE_Link)) {
    self.links_[id] = {IdOf(Lookup(props, PW_KEY_LINK_OUTPUT_NODE)),
                       IdOf(Lookup(props, PW_KEY_LINK_INPUT_NODE))};
  } else {
    return;
  }
  self.Resolve();
}

// Can run again after any change: it binds what is new, drops sinks no longer linked, and leaves
// the rest as it is.
void PipeWireLatency::Resolve() {
  if (node_ == SPA_ID_INVALID) {
    // The loop does not stop at a match, so of several matching nodes the one with the highest id
    // is taken.
    for (const auto& [node, client] : named_nodes_)
      if (our_clients_.count(client) != 0) node_ = node;
    if (node_ == SPA_ID_INVALID) return;
  }
  for (const auto& [id, node] : output_ports_) {
    if (node != node_ || ports_.count(id) != 0) continue;
    auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(
        registry_, id, PW_TYPE_INTERFACE_Port, PW_VERSION_PORT, 0));
    // A port that could not be bound stays out of ports_, so the next Resolve tries it again.
    if (proxy == nullptr) continue;
    Port* port = new Port;
    port->owner = this;
    port->proxy = proxy;
    static const pw_port_events port_events = [] {
      pw_port_events events{};
      events.version = PW_VERSION_PORT_EVENTS;
      events.param = &PipeWireLatency::OnPortParam;
      return events;
    }();
    pw_port_add_listener(reinterpret_cast<pw_port*>(proxy), &port->listener,
                         &port_events, port);
    // PipeWire sends the parameter now and at every change.
    uint32_t wanted[] = {SPA_PARAM_Latency};
    pw_port_subscribe_params(reinterpret_cast<pw_port*>(proxy), wanted, 1);
    ports_[id] = port;
  }
  // The nodes the stream plays into, each bound once while linked.
  std::set<uint32_t> linked;
  // A stereo stream may have one link per channel to the same sink: two links with the ends 40 and
  // 51 give the single entry 51.
  for (const auto& [id, ends] : links_)
    if (ends.first == node_ && ends.second != SPA_ID_INVALID)
      linked.insert(ends.second);
  for (auto it = sinks_.begin(); it != sinks_.end();) {
    if (linked.count(it->first) != 0) {
      ++it;
      continue;
    }
    // A sink the stream has left must not count in Publish with its old rate.
    Unbind(it->second);
    it = sinks_.erase(it);
  }
  for (const uint32_t id : linked) {
    if (sinks_.count(id) != 0) continue;
    auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(
        registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (proxy == nullptr) continue;
    Sink* sink = new Sink;
    sink->owner = this;
    sink->proxy = proxy;
    static const pw_node_events node_events = [] {
      pw_node_events events{};
      events.version = PW_VERSION_NODE_EVENTS;
      events.param = &PipeWireLatency::OnSinkParam;
      return events;
    }();
    pw_node_add_listener(reinterpret_cast<pw_node*>(proxy), &sink->listener,
                         &node_events, sink);
    uint32_t wanted[] = {SPA_PARAM_Format};
    pw_node_subscribe_params(reinterpret_cast<pw_node*>(proxy), wanted, 1);
    sinks_[id] = sink;
  }
}

void PipeWireLatency::OnGlobalRemove(void* self_pointer, uint32_t id) {
  PipeWireLatency& self = *static_cast<PipeWireLatency*>(self_pointer);
  self.our_clients_.erase(id);
  self.named_nodes_.erase(id);
  self.output_ports_.erase(id);
  // Runs while the node is still known, so a sink whose last link has gone is unbound here.
  if (self.links_.erase(id) != 0) self.Resolve();
  const auto sink = self.sinks_.find(id);
  if (sink != self.sinks_.end()) {
    Unbind(sink->second);
    self.sinks_.erase(sink);
  }
  const auto found = self.ports_.find(id);
  if (found != self.ports_.end()) {
    Unbind(found->second);
    self.ports_.erase(found);
  }
  // The stream's node goes after its ports.
  if (id == self.node_) self.node_ = SPA_ID_INVALID;
  // Recomputes from what is left, so the removal of an unrelated global changes nothing, and the
  // loss of the node gives -1.
  self.Publish();
}

void PipeWireLatency::OnPortParam(void* port_pointer, int, uint32_t id,
                                  uint32_t, uint32_t, const spa_pod* param) {
  Port& port = *static_cast<Port*>(port_pointer);
  spa_latency_info info;
  if (id != SPA_PARAM_Latency || param == nullptr ||
      spa_latency_parse(param, &info) < 0)
    return;
  // An output port's latency downstream, to the sinks, is the one given
  // for the input direction (as pw_stream reads its own).
  if (info.direction != SPA_DIRECTION_INPUT) return;
  const PipeWireLatency& self = *port.owner;
  // Each part is a range, taken at its midpoint. With 1024 frames a cycle, a quantum of 1 to 1 and
  // a rate part of 0 to 256 frames, this is 1024 + 128 = 1152 frames, about 26.1 ms at 44100.
  const double frames =
      (info.min_quantum + info.max_quantum) / 2.0 * self.quantum_frames_ +
      (static_cast<double>(info.min_rate) + info.max_rate) / 2.0;
  const double nanoseconds =
      (static_cast<double>(info.min_ns) + static_cast<double>(info.max_ns)) /
      2.0;
  port.seconds = frames / self.rate_ + nanoseconds / 1e9;
  port.owner->Publish();
}

void PipeWireLatency::OnSinkParam(void* sink_pointer, int, uint32_t id,
                                  uint32_t, uint32_t, const spa_pod* param) {
  Sink& sink = *static_cast<Sink*>(sink_pointer);
  uint32_t media_type = 0;
  uint32_t media_subtype = 0;
  spa_audio_info_raw info{};
  // The tests run in this order because each parse needs the one before it to hold. A format that
  // is not raw audio leaves the last rate in place.
  if (id != SPA_PARAM_Format || param == nullptr ||
      spa_format_parse(param, &media_type, &media_subtype) < 0 ||
      media_type != SPA_MEDIA_TYPE_audio ||
      media_subtype != SPA_MEDIA_SUBTYPE_raw ||
      spa_format_audio_raw_parse(param, &info) < 0)
    return;
  sink.rate = static_cast<int>(info.rate);
  sink.owner->Publish();
}

// An error on a single object leaves the figure alone; a broken pipe on the core means that the
// connection itself is lost.
void PipeWireLatency::OnCoreError(void* self_pointer, uint32_t id, int,
                                  int res, const char*) {
  // The server went away: what it said no longer holds.
  if (id == PW_ID_CORE && res == -EPIPE)
    static_cast<PipeWireLatency*>(self_pointer)
        ->microseconds_.store(-1, std::memory_order_relaxed);
}

void PipeWireLatency::Publish() {
  // The longest way of any channel, behind the stream's queued buffer;
  // none until one is told.
  std::optional<double> longest;
  if (node_ != SPA_ID_INVALID)
    for (const auto& [id, port] : ports_)
      if (port->seconds) longest = std::max(longest.value_or(0), *port->seconds);
  // The cycle the stream's resampler adds, where the sink runs at another
  // rate.
  double resampled = 0;
  // A rate of 0 means that the sink's Format has not been told yet, and adds nothing until it is.
  for (const auto& [id, sink] : sinks_)
    if (sink->rate > 0 && sink->rate != rate_)
      resampled = std::max(
          resampled, static_cast<double>(quantum_frames_) / sink->rate);
  // Adding 0.5 makes the cast round to the nearest microsecond. For 1024 frames at 44100 into a
  // sink at 48000 with a port delay of 10 ms: 23.220 + 21.333 + 10 ms gives 54553.
  microseconds_.store(
      longest ? static_cast<int64_t>(
                    (queued_seconds_ + resampled + *longest) * 1e6 + 0.5)
              : -1,
      std::memory_order_relaxed);
}

}  // namespace zubit
