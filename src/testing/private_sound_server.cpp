#include "testing/private_sound_server.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace zubit {

namespace {

using Clock = std::chrono::steady_clock;

// The daemon's own startup script: one null sink in the stream's format, so
// that nothing is resampled or remixed, and the native protocol on a socket
// in the daemon's folder.
std::string StartupScript(const std::string& socket) {
  return std::string("load-module module-null-sink sink_name=") +
         PrivateSoundServer::kSinkName +
         " format=s16le rate=" + std::to_string(PrivateSoundServer::kRate) +
         " channels=" + std::to_string(PrivateSoundServer::kChannels) +
         "\nload-module module-native-protocol-unix auth-anonymous=1 "
         "socket=" +
         socket + "\nset-default-sink " + PrivateSoundServer::kSinkName + "\n";
}

constexpr const char* kStartedLine = "Daemon startup complete.";

}  // namespace

PrivateSoundServer::PrivateSoundServer() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zubit-pulse-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make the daemon's folder";
    return;
  }
  folder_ = pattern;
  Start();
}

PrivateSoundServer::~PrivateSoundServer() {
  if (daemon_ > 0) {
    EndServerProgram(daemon_);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string PrivateSoundServer::PathOf(const std::string& name) const {
  return folder_ + "/" + name;
}

std::string PrivateSoundServer::RecorderConfig() const {
  return PathOf("recorder.conf");
}

std::string PrivateSoundServer::Address() const {
  return "unix:" + PathOf("native");
}

void PrivateSoundServer::Start() {
  for (const char* sub : {"runtime", "config", "state"})
    std::filesystem::create_directories(PathOf(sub));
  std::ofstream(PathOf("server.pa")) << StartupScript(PathOf("native"));
  std::ofstream(PathOf("client.conf")) << "autospawn = no\n";
  // The recorder takes the sink's blocks by copy: PulseAudio 16 fails to
  // hand a client blocks of its shared memfd pool ("non-registered memfd
  // ID") and falls back to pushing them through the socket, which holds up
  // the played streams.
  std::ofstream(PathOf("recorder.conf"))
      << "autospawn = no\nenable-memfd = no\n";

  // The daemon's environment: this one, with every folder it might read or
  // write moved into its own.
  std::vector<std::string> variables = {
      "HOME=" + folder_,
      "XDG_RUNTIME_DIR=" + PathOf("runtime"),
      "PULSE_RUNTIME_PATH=" + PathOf("runtime"),
      "XDG_CONFIG_HOME=" + PathOf("config"),
      "PULSE_STATE_PATH=" + PathOf("state"),
      "PULSE_CLIENTCONFIG=" + PathOf("client.conf"),
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view line(*entry);
    bool moved = false;
    for (const std::string& ours : variables)
      moved = moved || line.substr(0, line.find('=') + 1) ==
                           std::string_view(ours).substr(0, ours.find('=') + 1);
    if (!moved && !line.starts_with("PULSE_SERVER="))
      variables.emplace_back(line);
  }

  const std::string script = PathOf("server.pa");
  const std::string log = PathOf("log.txt");
  std::vector<std::string> arguments = {"pulseaudio",
                                        "-n",
                                        "--daemonize=no",
                                        "--exit-idle-time=-1",
                                        "--use-pid-file=no",
                                        "--system=no",
                                        "-F",
                                        script,
                                        "--log-level=debug",
                                        "--log-target=stderr",
                                        "--log-time=1"};
  // The log on stderr, which C leaves unbuffered: every line is in the
  // file as soon as the daemon writes it.
  daemon_ = SpawnServerProgram(arguments, variables, log,
                               /*output_to_null=*/true);
  if (daemon_ < 0) {
    error_ = "cannot fork";
    return;
  }

  const auto limit = Clock::now() + kStartLimit;
  while (Clock::now() < limit) {
    int status = 0;
    if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? "pulseaudio is not installed"
                   : "pulseaudio stopped: " + Log();
      return;
    }
    if (Log().find(kStartedLine) != std::string::npos &&
        std::filesystem::exists(PathOf("native"))) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = "pulseaudio did not start in time: " + Log();
}

void PrivateSoundServer::UseInThisProcess() const {
  setenv("PULSE_SERVER", Address().c_str(), 1);
  setenv("PULSE_CLIENTCONFIG", PathOf("client.conf").c_str(), 1);
  setenv("PULSE_COOKIE", PathOf("cookie").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
}

std::string PrivateSoundServer::Log() const {
  return ReadWholeFile(PathOf("log.txt"));
}

int PrivateSoundServer::Underruns(const std::string& stream) const {
  // protocol-native.c: "Implicit underrun of 'name'" when the sink found
  // the stream empty, "Actual underrun of 'name'" when a rewind did.
  const std::string log = Log();
  const std::string mark = "underrun of '" + stream + "'";
  int count = 0;
  for (size_t at = log.find(mark); at != std::string::npos;
       at = log.find(mark, at + 1))
    ++count;
  return count;
}

MonitorRecorder::MonitorRecorder(const SoundServer& server, int piece_frames) {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
    error_ = "cannot start the recorder's loop";
    return;
  }
  pa_threaded_mainloop_lock(loop_);
  // The client configuration is read here, when the context is made.
  const char* shared = getenv("PULSE_CLIENTCONFIG");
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
  const pa_sample_spec spec{PA_SAMPLE_S16LE, SoundServer::kRate,
                            SoundServer::kChannels};
  stream_ = pa_stream_new(context_, kStreamName, &spec, nullptr);
  pa_stream_set_state_callback(stream_, &OnStreamState, this);
  pa_stream_set_read_callback(stream_, &OnRead, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.fragsize = piece_frames * SoundServer::kChannels * 2;
  const std::string monitor = std::string(SoundServer::kSinkName) + ".monitor";
  // No PA_STREAM_ADJUST_LATENCY: the recorder must not make the sink work
  // in smaller blocks than the played stream asks for. libpulse would take
  // both that flag and a piece as long as the played stream's latency from
  // PULSE_LATENCY_MSEC, meant for the game's stream, so the recorder
  // connects without it.
  const char* latency = getenv("PULSE_LATENCY_MSEC");
  const std::string played_latency = latency ? latency : "";
  unsetenv("PULSE_LATENCY_MSEC");
  const int connected = pa_stream_connect_record(
      stream_, monitor.c_str(), &attributes, PA_STREAM_NOFLAGS);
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

std::vector<MonitorRecorder::Frame> MonitorRecorder::Frames() {
  std::lock_guard<std::mutex> hold(mutex_);
  return frames_;
}

std::vector<MonitorRecorder::Piece> MonitorRecorder::Pieces() {
  std::lock_guard<std::mutex> hold(mutex_);
  return pieces_;
}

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
  const Clock::time_point now = Clock::now();
  const void* data = nullptr;
  size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0 &&
         pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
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
    const size_t whole = partial.size() / sizeof(Frame) * sizeof(Frame);
    for (size_t i = 0; i < whole; i += sizeof(Frame)) {
      Frame frame;
      std::memcpy(&frame, partial.data() + i, sizeof frame);
      recorder.frames_.push_back(frame);
    }
    partial.erase(partial.begin(), partial.begin() + whole);
    pa_stream_drop(stream);
  }
}

}  // namespace zubit
