// A recorder of what a private sound server's null sink plays (its
// monitor), through libpulse: every frame, and when each piece of them
// reached us.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testing/private_sound_server.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace zubit {

// Records the null sink's monitor from its making to Stop(): every frame
// the sink played, and when each piece of them reached us.
class MonitorRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  struct Frame {
    int16_t left = 0;
    int16_t right = 0;
    bool Silent() const { return left == 0 && right == 0; }
  };
  // A piece as it arrived: its first frame and when.
  struct Piece {
    size_t first_frame;
    Clock::time_point arrived;
  };
  // The pieces the server is asked to send, by default 1 ms: the finer,
  // the closer a piece's arrival is to when the sink took its frames, and
  // the more work for the server. No latency is asked of the sink, which
  // keeps the pace the played stream sets.
  static constexpr int kPieceFrames = 48;
  // The recorder's client and stream, as the server's log names them.
  static constexpr const char* kClientName = "zubit recorder";
  static constexpr const char* kStreamName = "zubit monitor";

  explicit MonitorRecorder(const PrivateSoundServer& server,
                           int piece_frames = kPieceFrames);
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }

  // Ends the recording; what was recorded stays.
  void Stop();
  // Frames and pieces so far; safe to call while recording.
  std::vector<Frame> Frames();
  std::vector<Piece> Pieces();
  // When the frame reached us (the arrival of its piece).
  static Clock::time_point ArrivalOf(const std::vector<Piece>& pieces,
                                     size_t frame);

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnRead(pa_stream* stream, size_t bytes, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool ready_ = false;
  std::string error_;
  std::mutex mutex_;  // guards what follows, written on the loop's thread
  std::vector<Frame> frames_;
  std::vector<Piece> pieces_;
  std::vector<uint8_t> partial_;  // bytes of a frame split between pieces
};

}  // namespace zubit
