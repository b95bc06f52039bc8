/*
 * Connects to a sound server as a libpulse client and keeps the audio of its sink monitor as
 * stereo frames, together with the time each delivery came in. The constructor runs the connection
 * to its end before returning, waiting under the loop's lock while the state callbacks wake it.
 * From then on OnRead, on the loop's thread, appends to the frames and pieces under a mutex, and
 * callers take copies through Frames() and Pieces(). ArrivalOf() joins the two by frame index.
 */
#include "testing/monitor_recorder.h"

#include <pulse/pulseaudio.h>
#include <stdlib.h>

#include <cstring>

namespace zubit {

MonitorRecorder::MonitorRecorder(const PrivateSoundServer& server,
                                 int piece_frames) {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
    error_ = "cannot start the recorder's loop";
    return;
  }
  // The loop's thread already runs, so the context and stream are touched only with this lock
  // held. Each return below must release it, or the loop's thread could not go on and Stop() could
  // not do its work.
  pa_threaded_mainloop_lock(loop_);
  // The client configuration is read here, when the context is made.
  const char* shared = getenv("PULSE_CLIENTCONFIG");
  // Copied, because the setenv below may invalidate the pointer getenv returned.
  const std::string played_config = shared ? shared : "";
  setenv("PULSE_CLIENTCONFIG", server.RecorderConfig().c_str(), 1);
  context_ =
      pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
  if (shared)
    setenv("PULSE_CLIENTCONFIG", played_config.c_str(), 1);
  else
    unsetenv("PULSE_CLIENTCONFIG");
  pa_context_set_state_callback(context_, &OnContextState, this);
  if (pa_context_connect(context_, server.Address().c_str(),
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error_ = "cannot connect the recorder";
    pa_threaded_mainloop_unlock(loop_);
    return;
  }
  // The wait gives up the lock while it sleeps, which lets the callbacks run and signal. A wake-up
  // does not say what changed, so the state is read afresh each time round; a failed or ended
  // context leaves with libpulse's reason.
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      error_ = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  const pa_sample_spec spec{PA_SAMPLE_S16LE,
                            static_cast<uint32_t>(server.Rate()),
                            PrivateSoundServer::kChannels};
  stream_ = pa_stream_new(context_, kStreamName, &spec, nullptr);
  pa_stream_set_state_callback(stream_, &OnStreamState, this);
  pa_stream_set_read_callback(stream_, &OnRead, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  // In bytes, at 2 bytes a sample: 48 frames of 2 channels ask for 192.
  attributes.fragsize = piece_frames * PrivateSoundServer::kChannels * 2;
  // No PA_STREAM_ADJUST_LATENCY: the recorder must not make the sink work
  // in smaller blocks than the played stream asks for. libpulse would take
  // both that flag and a piece as long as the played stream's latency from
  // PULSE_LATENCY_MSEC, meant for the game's stream, so the recorder
  // connects without it.
  const char* latency = getenv("PULSE_LATENCY_MSEC");
  const std::string played_latency = latency ? latency : "";
  unsetenv("PULSE_LATENCY_MSEC");
  const int connected = pa_stream_connect_record(
      stream_, server.Monitor().c_str(), &attributes, PA_STREAM_NOFLAGS);
  if (latency) setenv("PULSE_LATENCY_MSEC", played_latency.c_str(), 1);
  if (connected < 0) {
    error_ = pa_strerror(pa_context_errno(context_));
    pa_threaded_mainloop_unlock(loop_);
    return;
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) {
      error_ = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  ready_ = true;
  pa_threaded_mainloop_unlock(loop_);
}

// The loop is stopped with its lock released, since its thread needs the lock to finish. After
// that no callback can run, so the stream and context can be let go without locking. Members still
// null from a constructor that gave up early are skipped.
MonitorRecorder::~MonitorRecorder() {
  Stop();
  if (loop_ != nullptr) {
    pa_threaded_mainloop_stop(loop_);
    if (stream_ != nullptr) pa_stream_unref(stream_);
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
  }
}

void MonitorRecorder::Stop() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  if (stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY)
    pa_stream_disconnect(stream_);
  pa_threaded_mainloop_unlock(loop_);
}

// Each getter locks by itself, so more may arrive between two calls. Take Frames() first and
// Pieces() second: then every frame copied has its piece in the list.
std::vector<MonitorRecorder::Frame> MonitorRecorder::Frames() {
  std::lock_guard<std::mutex> hold(mutex_);
  return frames_;
}

std::vector<MonitorRecorder::Piece> MonitorRecorder::Pieces() {
  std::lock_guard<std::mutex> hold(mutex_);
  return pieces_;
}

// Binary search over pieces sorted by first frame. With pieces starting at 0, 48 and 96, frame 50
// moves low to 1, then high to 2, and piece 1 answers. A frame past the end gets the last piece's
// time; no pieces give the clock's zero time.
MonitorRecorder::Clock::time_point MonitorRecorder::ArrivalOf(
    const std::vector<Piece>& pieces, size_t frame) {
  // The last piece that starts at or before the frame.
  size_t low = 0;
  size_t high = pieces.size();
  while (high - low > 1) {
    const size_t middle = (low + high) / 2;
    if (pieces[middle].first_frame <= frame)
      low = middle;
    else
      high = middle;
  }
  return pieces.empty() ? Clock::time_point{} : pieces[low].arrived;
}

void MonitorRecorder::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
}

void MonitorRecorder::OnStreamState(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
}

void MonitorRecorder::OnRead(pa_stream* stream, size_t, void* self) {
  MonitorRecorder& recorder = *static_cast<MonitorRecorder*>(self);
  // Taken once, before any copying, so that the work below does not add to the arrival; pieces
  // drained in the same call share it.
  const Clock::time_point now = Clock::now();
  const void* data = nullptr;
  size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0 &&
         pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
    // Held for a whole piece, so a reader never sees a piece listed without its frames.
    std::lock_guard<std::mutex> hold(recorder.mutex_);
    recorder.pieces_.push_back({recorder.frames_.size(), now});
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // A hole in the record is silence.
    std::vector<uint8_t> zeros;
    if (from == nullptr) {
      zeros.assign(bytes, 0);
      from = zeros.data();
    }
    std::vector<uint8_t>& partial = recorder.partial_;
    partial.insert(partial.end(), from, from + bytes);
    // Bytes up to the last whole frame of 4. If 6 bytes arrive, 4 make a frame and 2 stay in
    // partial_; 6 more then give two frames, and the split one counts to the later piece.
    const size_t whole = partial.size() / sizeof(Frame) * sizeof(Frame);
    for (size_t i = 0; i < whole; i += sizeof(Frame)) {
      Frame frame;
      std::memcpy(&frame, partial.data() + i, sizeof frame);
      recorder.frames_.push_back(frame);
    }
    partial.erase(partial.begin(), partial.begin() + whole);
    // Without the drop, the next peek would return this same piece again.
    pa_stream_drop(stream);
  }
}

}  // namespace zubit
