// A PipeWire sink that holds what it plays, and says how long, as a
// Bluetooth headset's node does. It is two streams of one client, as
// PipeWire's own virtual sinks are (module-loopback): a capture stream of
// media class Audio/Sink, which the session manager takes for a sink (the
// default, or a stream's named target) and links streams to, and a playback
// stream into the sink that is heard (TARGET). Both are given the same
// node.link-group, so that PipeWire runs them in the cycles of one driver,
// the heard sink's.
//
// Every frame the capture stream takes in a cycle is kept under its place
// on the graph's clock (spa_io_position's clock.position, which both
// streams share); the playback stream hands out, for each frame it plays,
// the one kept HOLD_MS of frames before it, or silence. So each frame
// reaches the heard sink exactly the hold later than it would have
// straight from its stream, whichever stream PipeWire runs first in a
// cycle.
//
// It publishes the hold as PipeWire has a node publish its latency: the
// playback stream is told (its Latency parameter of direction input) how
// far the heard sink is from its ports; the capture stream's ports are
// given that plus the hold, and PipeWire hands an input port's Latency on
// to every output port linked to it, so a stream playing into this sink is
// told the hold and what lies beyond it, as it is told a headset's.
//
//   zubit_delay_sink NAME TARGET HOLD_MS RATE POSITION...
//
// NAME is the sink's node name (its playback stream is NAME.output),
// TARGET the node name of the sink it plays into, RATE the graph's rate
// (the hold is counted in frames at it), the POSITIONs the channels' (FL
// FR, or MONO). It ends at SIGINT or SIGTERM.
#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/audio/type-info.h>
#include <spa/param/latency-utils.h>
#include <spa/pod/builder.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Sink {
  pw_main_loop* loop = nullptr;
  pw_stream* capture = nullptr;
  pw_stream* playback = nullptr;
  spa_hook capture_listener{};
  spa_hook playback_listener{};
  // The graph's clock as each stream is given it.
  spa_io_position* capture_position = nullptr;
  spa_io_position* playback_position = nullptr;
  uint32_t channels = 0;
  uint64_t hold_frames = 0;
  uint64_t hold_ns = 0;
  // The frames kept, interleaved, each slot with the clock position its
  // frame was taken at (UINT64_MAX: none). Both streams run on the
  // client's one data thread, never at once.
  std::vector<float> kept;
  std::vector<uint64_t> kept_at;
};

size_t SlotOf(const Sink& sink, uint64_t position) {
  return static_cast<size_t>(position % sink.kept_at.size());
}

// On the data thread, once a cycle: the frames taken in, kept under their
// place on the clock.
void OnCaptureProcess(void* data) {
  Sink& sink = *static_cast<Sink*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(sink.capture);
  if (buffer == nullptr) return;
  spa_data& d = buffer->buffer->datas[0];
  if (d.data != nullptr && d.chunk != nullptr &&
      sink.capture_position != nullptr) {
    const uint32_t stride = sink.channels * sizeof(float);
    const uint32_t offset = d.chunk->offset % d.maxsize;
    const uint32_t size = SPA_MIN(d.chunk->size, d.maxsize - offset);
    const auto* in =
        reinterpret_cast<const float*>(static_cast<uint8_t*>(d.data) + offset);
    const uint64_t first = sink.capture_position->clock.position;
    for (uint32_t i = 0; i < size / stride; ++i) {
      const size_t slot = SlotOf(sink, first + i);
      std::memcpy(&sink.kept[slot * sink.channels], in + i * sink.channels,
                  stride);
      sink.kept_at[slot] = first + i;
    }
  }
  pw_stream_queue_buffer(sink.capture, buffer);
}

// On the data thread, once a cycle: each frame played is the one kept the
// hold before its place on the clock, or silence.
void OnPlaybackProcess(void* data) {
  Sink& sink = *static_cast<Sink*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(sink.playback);
  if (buffer == nullptr) return;
  spa_data& d = buffer->buffer->datas[0];
  if (d.data == nullptr || sink.playback_position == nullptr) {
    pw_stream_queue_buffer(sink.playback, buffer);
    return;
  }
  const uint32_t stride = sink.channels * sizeof(float);
  uint32_t frames = d.maxsize / stride;
  if (buffer->requested != 0 && buffer->requested < frames)
    frames = static_cast<uint32_t>(buffer->requested);
  auto* out = static_cast<float*>(d.data);
  const uint64_t first = sink.playback_position->clock.position;
  for (uint32_t i = 0; i < frames; ++i) {
    float* frame = out + i * sink.channels;
    const uint64_t at = first + i;
    const size_t slot = SlotOf(sink, at - sink.hold_frames);
    if (at >= sink.hold_frames && sink.kept_at[slot] == at - sink.hold_frames)
      std::memcpy(frame, &sink.kept[slot * sink.channels], stride);
    else
      std::memset(frame, 0, stride);
  }
  d.chunk->offset = 0;
  d.chunk->stride = static_cast<int32_t>(stride);
  d.chunk->size = frames * stride;
  pw_stream_queue_buffer(sink.playback, buffer);
}

void OnCaptureIo(void* data, uint32_t id, void* area, uint32_t size) {
  if (id == SPA_IO_Position)
    static_cast<Sink*>(data)->capture_position =
        size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area)
                                        : nullptr;
}

void OnPlaybackIo(void* data, uint32_t id, void* area, uint32_t size) {
  if (id == SPA_IO_Position)
    static_cast<Sink*>(data)->playback_position =
        size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area)
                                        : nullptr;
}

// Gives `stream` the Latency `info` with the hold added.
void PublishWithHold(const Sink& sink, pw_stream* stream,
                     spa_latency_info info) {
  info.min_ns += sink.hold_ns;
  info.max_ns += sink.hold_ns;
  uint8_t buffer[512];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[] = {
      spa_latency_build(&builder, SPA_PARAM_Latency, &info)};
  pw_stream_update_params(stream, params, 1);
}

// The latency downstream, from the heard sink, told to the playback
// stream, goes on to the capture stream's ports with the hold; the latency
// upstream told to the capture stream goes on to the playback stream's.
void OnPlaybackParam(void* data, uint32_t id, const spa_pod* param) {
  const Sink& sink = *static_cast<Sink*>(data);
  spa_latency_info info;
  if (id == SPA_PARAM_Latency && param != nullptr &&
      spa_latency_parse(param, &info) >= 0 &&
      info.direction == SPA_DIRECTION_INPUT)
    PublishWithHold(sink, sink.capture, info);
}

void OnCaptureParam(void* data, uint32_t id, const spa_pod* param) {
  const Sink& sink = *static_cast<Sink*>(data);
  spa_latency_info info;
  if (id == SPA_PARAM_Latency && param != nullptr &&
      spa_latency_parse(param, &info) >= 0 &&
      info.direction == SPA_DIRECTION_OUTPUT)
    PublishWithHold(sink, sink.playback, info);
}

void OnSignal(void* data, int) {
  pw_main_loop_quit(static_cast<Sink*>(data)->loop);
}

int Usage() {
  std::fprintf(stderr, "usage: zubit_delay_sink NAME TARGET HOLD_MS RATE "
                       "POSITION...\n");
  return 2;
}

// Connects `stream` for the channels at the graph's rate, interleaved
// 32-bit floats, its frames handled on the data thread.
int Connect(pw_stream* stream, spa_direction direction,
            spa_audio_info_raw format) {
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[] = {
      spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
  return pw_stream_connect(
      stream, static_cast<pw_direction>(direction), PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                   PW_STREAM_FLAG_MAP_BUFFERS |
                                   PW_STREAM_FLAG_RT_PROCESS),
      params, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc - 5 > static_cast<int>(SPA_AUDIO_MAX_CHANNELS))
    return Usage();
  const std::string name = argv[1];
  const std::string target = argv[2];
  const long hold_ms = std::strtol(argv[3], nullptr, 10);
  const long rate = std::strtol(argv[4], nullptr, 10);
  if (hold_ms <= 0 || rate <= 0) return Usage();

  Sink sink;
  sink.channels = static_cast<uint32_t>(argc - 5);
  sink.hold_frames = static_cast<uint64_t>(hold_ms * rate / 1000);
  sink.hold_ns = sink.hold_frames * SPA_NSEC_PER_SEC /
                 static_cast<uint64_t>(rate);
  spa_audio_info_raw format{};
  format.format = SPA_AUDIO_FORMAT_F32;
  format.rate = static_cast<uint32_t>(rate);
  format.channels = sink.channels;
  std::string positions;
  for (uint32_t c = 0; c < sink.channels; ++c) {
    format.position[c] =
        spa_debug_type_find_type_short(spa_type_audio_channel, argv[5 + c]);
    if (format.position[c] == SPA_ID_INVALID) return Usage();
    positions += (c == 0 ? "" : ",") + std::string(argv[5 + c]);
  }
  // Room for the hold and two of the graph's longest cycles.
  const size_t slots = static_cast<size_t>(sink.hold_frames) + 2 * 8192;
  sink.kept.assign(slots * sink.channels, 0.0f);
  sink.kept_at.assign(slots, UINT64_MAX);

  pw_init(&argc, &argv);
  sink.loop = pw_main_loop_new(nullptr);
  pw_loop* loop = pw_main_loop_get_loop(sink.loop);
  pw_loop_add_signal(loop, SIGINT, OnSignal, &sink);
  pw_loop_add_signal(loop, SIGTERM, OnSignal, &sink);
  pw_context* context = pw_context_new(loop, nullptr, 0);
  pw_core* core = context == nullptr
                      ? nullptr
                      : pw_context_connect(context, nullptr, 0);
  if (core == nullptr) {
    std::fprintf(stderr, "zubit_delay_sink: no PipeWire\n");
    return 1;
  }

  const std::string description =
      name + " (holds " + std::to_string(hold_ms) + " ms)";
  const std::string position_list = "[ " + positions + " ]";
  sink.capture = pw_stream_new(
      core, name.c_str(),
      pw_properties_new(PW_KEY_MEDIA_CLASS, "Audio/Sink", PW_KEY_NODE_NAME,
                        name.c_str(), PW_KEY_NODE_DESCRIPTION,
                        description.c_str(), PW_KEY_NODE_LINK_GROUP,
                        name.c_str(), SPA_KEY_AUDIO_POSITION,
                        position_list.c_str(), nullptr));
  const std::string output = name + ".output";
  sink.playback = pw_stream_new(
      core, output.c_str(),
      pw_properties_new(PW_KEY_MEDIA_CLASS, "Stream/Output/Audio",
                        PW_KEY_NODE_NAME, output.c_str(),
                        PW_KEY_NODE_DESCRIPTION, description.c_str(),
                        PW_KEY_NODE_LINK_GROUP, name.c_str(),
                        PW_KEY_TARGET_OBJECT, target.c_str(),
                        PW_KEY_NODE_DONT_RECONNECT, "true",
                        PW_KEY_STREAM_DONT_REMIX, "true",
                        SPA_KEY_AUDIO_POSITION, position_list.c_str(),
                        nullptr));
  if (sink.capture == nullptr || sink.playback == nullptr) {
    std::fprintf(stderr, "zubit_delay_sink: no streams\n");
    return 1;
  }
  static const pw_stream_events capture_events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.io_changed = OnCaptureIo;
    e.param_changed = OnCaptureParam;
    e.process = OnCaptureProcess;
    return e;
  }();
  static const pw_stream_events playback_events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.io_changed = OnPlaybackIo;
    e.param_changed = OnPlaybackParam;
    e.process = OnPlaybackProcess;
    return e;
  }();
  pw_stream_add_listener(sink.capture, &sink.capture_listener,
                         &capture_events, &sink);
  pw_stream_add_listener(sink.playback, &sink.playback_listener,
                         &playback_events, &sink);
  if (Connect(sink.capture, SPA_DIRECTION_INPUT, format) < 0 ||
      Connect(sink.playback, SPA_DIRECTION_OUTPUT, format) < 0) {
    std::fprintf(stderr, "zubit_delay_sink: cannot connect\n");
    return 1;
  }
  // Until PipeWire tells what lies beyond, the sink's ports carry the hold.
  PublishWithHold(sink, sink.capture, SPA_LATENCY_INFO(SPA_DIRECTION_INPUT));
  PublishWithHold(sink, sink.playback,
                  SPA_LATENCY_INFO(SPA_DIRECTION_OUTPUT));
  pw_main_loop_run(sink.loop);

  pw_stream_destroy(sink.capture);
  pw_stream_destroy(sink.playback);
  pw_core_disconnect(core);
  pw_context_destroy(context);
  pw_main_loop_destroy(sink.loop);
  pw_deinit();
  return 0;
}
