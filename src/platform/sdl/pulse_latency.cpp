/*
 * Asks a PulseAudio server how long the stream's sound waits, and keeps the last answer for
 * Seconds. Once the context is ready, OnServer subscribes to changes; from then on events and
 * Refresh send questions through Ask, and the replies end in Take. The counters asks_ and
 * answers_, guarded by mutex_, let Seconds wait for the question that Refresh sent before it. The
 * connection's own state, such as ready_ and index_, is used on the loop's thread or under the
 * loop's lock.
 */
#include "platform/sdl/pulse_latency.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace zubit {

namespace {

// The context's name, as the server's clients list shows it.
constexpr const char* kClientName = "zubit output delay";
// What PipeWire's PulseAudio service names itself ("PulseAudio (on PipeWire
// 0.3.65)").
constexpr const char* kPipeWireName = "PipeWire";

}  // namespace

// The callbacks are set before the connect and the loop's thread starts last, so no state change
// is missed and the set-up needs no lock.
PulseLatency::PulseLatency(std::string stream_name)
    : stream_name_(std::move(stream_name)),
      process_id_(std::to_string(getpid())) {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
  if (context_ == nullptr) return;
  pa_context_set_state_callback(context_, &PulseLatency::OnContextState, this);
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context* context, pa_subscription_event_type_t event,
         uint32_t index, void* self) {
        OnEvent(context, static_cast<unsigned int>(event), index, self);
      },
      this);
  // A server that is not there is not started: the device reports none.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN,
                         nullptr) < 0)
    return;
  pa_threaded_mainloop_start(loop_);
}

PulseLatency::~PulseLatency() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  if (context_ != nullptr) {
    // Disconnecting changes the context's state, which would call OnContextState on an object
    // being destroyed, so the callbacks go first.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
  // Stopping joins the loop's thread, so the lock must be released by now.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

// Sends the question and returns; the waiting is left to Seconds.
void PulseLatency::Refresh() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  if (ready_) {
    Ask(true);
    const std::lock_guard<std::mutex> lock(mutex_);
    // Still under the loop's lock, so no reply can slip in between. With 4 questions sent and 3
    // answered, Ask makes it 5, and Seconds waits until answers_ reaches 5.
    awaited_ = asks_;
  }
  pa_threaded_mainloop_unlock(loop_);
}

std::optional<double> PulseLatency::Seconds() {
  {
    // Only mutex_ is held here, and the wait releases it, so the loop's thread can deliver the
    // answer. When the time runs out, the older figure is returned, or none.
    std::unique_lock<std::mutex> lock(mutex_);
    const bool first = microseconds_.load(std::memory_order_relaxed) < 0;
    answer_.wait_for(lock, first ? kFirstAnswerWait : kAnswerWait,
                     [this] { return answers_ >= awaited_; });
  }
  const int64_t microseconds = microseconds_.load(std::memory_order_relaxed);
  if (microseconds < 0) return std::nullopt;
  return static_cast<double>(microseconds) / 1e6;
}

void PulseLatency::OnContextState(pa_context* context, void* self_pointer) {
  PulseLatency& self = *static_cast<PulseLatency*>(self_pointer);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      // Dropping the operation's reference does not cancel the request.
      if (pa_operation* asked = pa_context_get_server_info(
              context, &PulseLatency::OnServer, self_pointer))
        pa_operation_unref(asked);
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // The server went away: what it said no longer holds, and nothing it
      // was asked will be answered.
      self.ready_ = false;
      self.Forget();
      {
        // Levels the counters so that a thread in Seconds wakes now instead of at its time limit.
        const std::lock_guard<std::mutex> lock(self.mutex_);
        self.answers_ = self.asks_;
      }
      self.answer_.notify_all();
      break;
    default:
      break;
  }
}

void PulseLatency::OnServer(pa_context* context, const pa_server_info* info,
                            void* self_pointer) {
  PulseLatency& self = *static_cast<PulseLatency*>(self_pointer);
  // PipeWire's PulseAudio service (0.3.65) answers 0 for every stream's
  // buffer and sink: it cannot tell, and is not asked.
  if (info == nullptr || info->server_name == nullptr ||
      std::strstr(info->server_name, kPipeWireName) != nullptr)
    return;
  // Ask sends nothing until this is set, so it comes before the first question below.
  self.ready_ = true;
  const auto mask = static_cast<pa_subscription_mask_t>(
      PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK |
      PA_SUBSCRIPTION_MASK_CARD);
  if (pa_operation* subscribed =
          pa_context_subscribe(context, mask, nullptr, nullptr))
    pa_operation_unref(subscribed);
  // A stream that existed before the subscription raises no event of its own, so it is looked for
  // once here.
  self.Ask(false);
}

void PulseLatency::OnEvent(pa_context*, unsigned int event, uint32_t index,
                           void* self_pointer) {
  PulseLatency& self = *static_cast<PulseLatency*>(self_pointer);
  // One number packs both parts: 0x22 splits into 2, a sink input, and 0x20, its removal.
  const unsigned int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const unsigned int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
    if (index == self.index_ && type == PA_SUBSCRIPTION_EVENT_REMOVE) {
      // Without an index, the next sink input event starts a search through the whole list.
      self.Forget();
      return;
    }
    // A change to the stream (moved to another sink, say), kept where the
    // stream has had a figure, or a new stream while ours is not yet
    // found.
    if (index == self.index_) self.Ask(self.HasFigure());
    else if (self.index_ == PA_INVALID_INDEX) self.Ask(false);
    // Once our stream is found, events about other streams end here without a question.
    return;
  }
  // A sink or a card changed: a latency offset may have.
  if (self.index_ != PA_INVALID_INDEX) self.Ask(self.HasFigure());
}

// A figure of 0 counts; only a negative value means none.
bool PulseLatency::HasFigure() const {
  return microseconds_.load(std::memory_order_relaxed) >= 0;
}

// The reply carries back nothing but the object's pointer, so keep_figure is passed on by the
// choice of callback. A known index asks about one stream, an unknown one lists them all.
void PulseLatency::Ask(bool keep_figure) {
  if (!ready_ || context_ == nullptr) return;
  const pa_sink_input_info_cb_t answer =
      keep_figure ? &PulseLatency::OnSinkInput
                  : &PulseLatency::OnFoundSinkInput;
  pa_operation* asked =
      index_ != PA_INVALID_INDEX
          ? pa_context_get_sink_input_info(context_, index_, answer, this)
          : pa_context_get_sink_input_info_list(context_, answer, this);
  // A question that was not sent is not counted, since no reply would ever make up for it.
  if (asked == nullptr) return;
  pa_operation_unref(asked);
  const std::lock_guard<std::mutex> lock(mutex_);
  ++asks_;
}

void PulseLatency::Answered() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++answers_;
  }
  answer_.notify_all();
}

void PulseLatency::Forget() {
  index_ = PA_INVALID_INDEX;
  microseconds_.store(-1, std::memory_order_relaxed);
}

// A stream without a name or a process id is never taken for ours.
bool PulseLatency::IsOurs(const pa_sink_input_info& info) const {
  const char* process =
      pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
  return info.name != nullptr && stream_name_ == info.name &&
         process != nullptr && process_id_ == process;
}

void PulseLatency::OnSinkInput(pa_context*, const pa_sink_input_info* info,
                               int last, void* self_pointer) {
  static_cast<PulseLatency*>(self_pointer)->Take(info, last, true);
}

void PulseLatency::OnFoundSinkInput(pa_context*,
                                    const pa_sink_input_info* info, int last,
                                    void* self_pointer) {
  static_cast<PulseLatency*>(self_pointer)->Take(info, last, false);
}

// The library calls once per stream with last at 0, then once more with it nonzero: a list of
// three streams makes four calls but counts as one answer.
void PulseLatency::Take(const pa_sink_input_info* info, int last,
                        bool keep_figure) {
  if (last != 0) {
    // The stream asked for by its index is gone (last < 0), or the answer
    // is complete.
    if (last < 0) Forget();
    Answered();
    return;
  }
  if (info == nullptr || !IsOurs(*info)) return;
  index_ = info->index;
  // A search stores just the index. Otherwise the stream's buffer and the sink's delay are added:
  // 23000 + 40000 microseconds are read back as 0.063 s.
  if (keep_figure)
    microseconds_.store(
        static_cast<int64_t>(info->buffer_usec + info->sink_usec),
        std::memory_order_relaxed);
}

}  // namespace zubit
