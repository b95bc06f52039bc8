// How far behind the game's stream a PulseAudio server says it is, read
// through libpulse's introspection: the sink input's buffer plus its
// sink's latency, where the sink's and its port's latency offsets appear (a
// Bluetooth headset's delay among them). PipeWire's PulseAudio service
// (pipewire-pulse 0.3.65) answers 0 for both, whoever's the stream, so
// there the figure stays unknown (pipewire_latency.h asks PipeWire itself).
//
// The stream is SDL's, so it is found by its identity on the server: this
// process's id and the stream's name. A context of its own runs on a thread
// of its own; it asks again when the server tells of a change to the
// stream, its sink or a card, and whenever Refresh asks it to, and keeps
// the latest answer. The figure drifts by a few milliseconds a second as
// the sink's blocks and the stream's writes fall in and out of step, so the
// device asks at each sound's open and reads the answer at its play, a
// round trip later.
//
// The answer that finds the stream, as it connects, is not kept as its
// figure: a sink that had rendered far ahead before the stream came (a
// null sink's two-second block, a sink just woken) says so then, and says
// less a moment later, so that figure would stand wrong for a play whose
// own answer is late. The stream's first figure answers its first open.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sdl/server_latency.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_sink_input_info;
struct pa_server_info;

namespace zubit {

class PulseLatency : public ServerLatency {
 public:
  // Connects to the server libpulse finds for this process (PULSE_SERVER,
  // or the user's own), never starting one, and looks for the sink input
  // of this process named `stream_name`.
  explicit PulseLatency(std::string stream_name);
  ~PulseLatency() override;
  PulseLatency(const PulseLatency&) = delete;
  PulseLatency& operator=(const PulseLatency&) = delete;

  // How long Seconds waits for the answer to the last Refresh; past it,
  // the answer before stands. A local server answers in well under a
  // millisecond.
  static constexpr std::chrono::milliseconds kAnswerWait{5};
  // How long Seconds waits while no figure has come at all: the first
  // play's figure is the only one there is for it.
  static constexpr std::chrono::milliseconds kFirstAnswerWait{100};

  // Asks the server again, without waiting for the answer.
  void Refresh() override;
  // The stream's buffer and its sink's latency, in seconds, as answered to
  // the last Refresh (waiting up to kAnswerWait for it, or kFirstAnswerWait
  // for the first), or else before; empty until a Refresh is answered, and
  // when there is no server or it lost the stream.
  std::optional<double> Seconds() override;

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnServer(pa_context* context, const pa_server_info* info,
                       void* self);
  static void OnEvent(pa_context* context, unsigned int event,
                      uint32_t index, void* self);
  static void OnSinkInput(pa_context* context, const pa_sink_input_info* info,
                          int last, void* self);
  // As OnSinkInput, but keeps only the stream's index.
  static void OnFoundSinkInput(pa_context* context,
                               const pa_sink_input_info* info, int last,
                               void* self);
  // Runs on the loop's thread, or with its lock held. An answer is kept as
  // the figure where `keep_figure`, else only finds the stream.
  void Ask(bool keep_figure);
  // Both answers' work: finds the stream and, where `keep_figure`, keeps
  // its figure.
  void Take(const pa_sink_input_info* info, int last, bool keep_figure);
  // Counts an answer and wakes a Seconds waiting for it.
  void Answered();
  // The stream is lost: nothing is known, and no answer is to come.
  void Forget();
  bool IsOurs(const pa_sink_input_info& info) const;
  // Whether a figure has been kept since the stream was last found.
  bool HasFigure() const;

  const std::string stream_name_;
  const std::string process_id_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  // On the loop's thread, or under its lock:
  bool ready_ = false;
  uint32_t index_ = UINT32_MAX;  // the stream's sink input, once found
  // Questions put to the server and answers it gave (in the order asked),
  // and the question a Seconds waits for; guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable answer_;
  unsigned long long asks_ = 0;
  unsigned long long answers_ = 0;
  unsigned long long awaited_ = 0;
  // Microseconds, or -1 for none.
  std::atomic<int64_t> microseconds_{-1};
};

}  // namespace zubit
