#include "platform/sdl/sdl_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/wav_format.h"

namespace zubit {

namespace {

// A sum of samples, held to the 16-bit range.
Sint16 Clamped(int value) {
  return static_cast<Sint16>(
      std::clamp<int>(value, std::numeric_limits<Sint16>::min(),
                      std::numeric_limits<Sint16>::max()));
}

// Closes the file it holds.
struct FileHandle {
  int descriptor = -1;
  ~FileHandle() {
    if (descriptor >= 0) ::close(descriptor);
  }
};

#if defined(__linux__)
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes every failed probe of a card to stderr itself, eight lines for
// a machine with none. Its messages are turned off before SDL loads it (the
// library stays loaded, so SDL gets the same one), so that start-up says
// "no sound" in the one line below.
void QuietAlsa() {
  void* alsa = SDL_LoadObject(SdlDevice::kAlsaLibrary);
  if (alsa == nullptr) return;
  using Handler =
      void (*)(const char*, int, const char*, int, const char*, ...);
  auto set_handler = reinterpret_cast<int (*)(Handler)>(
      SDL_LoadFunction(alsa, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) set_handler(&IgnoreAlsaMessage);
}

// The name the kernel keeps ("comm") for the process or thread at `path`
// (/proc/self, /proc/self/task/<id>); "" when it cannot be read.
std::string ThreadName(const std::string& path) {
  char name[32] = {};
  FileHandle file{::open((path + "/comm").c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.descriptor < 0) return "";
  const ssize_t got = ::read(file.descriptor, name, sizeof(name) - 1);
  std::string_view text(name, got > 0 ? static_cast<size_t>(got) : 0);
  if (text.ends_with('\n')) text.remove_suffix(1);
  return std::string(text);
}

// The process's threads, by id.
std::set<long long> Threads() {
  std::set<long long> threads;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return threads;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') threads.insert(std::atoll(entry->d_name));
  closedir(tasks);
  return threads;
}

// Raises the thread `thread` (0 for the calling one) to real-time at
// `priority` where the system allows it, or else to the priority SDL gives
// its own audio thread.
void RaiseThread(pid_t thread, int priority) {
  sched_param parameters{};
  parameters.sched_priority = priority;
  if (sched_setscheduler(thread, SCHED_FIFO, &parameters) == 0) return;
  SDL_LinuxSetThreadPriorityAndPolicy(thread == 0 ? gettid() : thread,
                                      SDL_THREAD_PRIORITY_TIME_CRITICAL,
                                      SCHED_OTHER);
}

// SDL 2.26's PipeWire driver runs the stream on threads made when the
// stream opens: libpipewire's own, which PipeWire wakes every cycle and
// which must answer within it, and SDL's, which runs the callback. They
// start at the normal priority, where a busy process on the machine holds
// them past the cycle (PipeWire's own clients run theirs real-time, as SDL
// runs its own audio thread time-critical for its other drivers). They are
// raised as the stream opens. They are told apart by name: SDL's is
// "SDLAudioP" and its device's number, libpipewire's keep the process's
// own; any other thread born meanwhile (a GLib worker, say) has a name of
// its own and keeps its priority.
bool IsStreamThread(const std::string& name, const std::string& process) {
  return name.starts_with(SdlDevice::kAudioThreadPrefix) || name == process;
}

void RaisePipeWireThreads(const std::set<long long>& before) {
  const std::string process = ThreadName("/proc/self");
  for (const long long thread : Threads()) {
    if (before.count(thread) != 0) continue;
    if (!IsStreamThread(
            ThreadName("/proc/self/task/" + std::to_string(thread)), process))
      continue;
    RaiseThread(static_cast<pid_t>(thread), SdlDevice::kPipeWireThreadPriority);
  }
}
#endif

}  // namespace

SdlDevice::SdlDevice(int buffer_frames) {
#if defined(__linux__)
  QuietAlsa();
#endif
  // The game owns the terminal's signals; SDL must not turn Ctrl-C into an
  // event nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kAppName);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kStreamName);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
  // The driver and the server's latency come from the environment, which
  // SetUpSoundEnvironment set before any thread started.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, kNoDeviceMessage, SDL_GetError());
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = kFormat;
  wanted.channels = kChannels;
  wanted.samples =
      static_cast<Uint16>(buffer_frames > 0 ? buffer_frames
                          : std::string_view(SDL_GetCurrentAudioDriver()) ==
                                  "pipewire"
                              ? kPipeWireBufferFrames
                              : kBufferFrames);
  wanted.callback = &SdlDevice::FillBuffer;
  wanted.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware takes, so the
  // sounds are converted once, on Open, to this one format.
#if defined(__linux__)
  const std::set<long long> threads_before = Threads();
#endif
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained_, 0);
  if (device_ == 0) {
    std::fprintf(stderr, kNoDeviceMessage, SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    obtained_ = SDL_AudioSpec{};
    return;
  }
#if defined(__linux__)
  if (std::string_view(SDL_GetCurrentAudioDriver()) == "pipewire")
    RaisePipeWireThreads(threads_before);
  // SDL's PulseAudio driver runs the stream on one thread, SDL's own: it
  // runs the callback and, on a plain libpulse mainloop of its own, writes
  // to the stream whenever the server asks for more. The server keeps 15
  // ms queued and asks every 5 ms, so that thread held up past 15 ms by a
  // busy machine is a gap the player hears. SDL sets that thread's
  // priority itself as the thread starts, which can come after the open
  // returns (a raise from here was undone), so the callback raises its own
  // thread the first time it runs.
  raise_callback_thread_ =
      std::string_view(SDL_GetCurrentAudioDriver()) == "pulseaudio";
#endif
  server_latency_ = ServerLatencyFor(SDL_GetCurrentAudioDriver(), kStreamName,
                                     obtained_.samples, obtained_.freq);
  SDL_PauseAudioDevice(device_, 0);
}

SdlDevice::~SdlDevice() {
  server_latency_.reset();
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

size_t SdlDevice::HandedFrames() {
  if (device_ == 0) return 0;
  SDL_LockAudioDevice(device_);
  const size_t frames = playing_.handed_frames;
  SDL_UnlockAudioDevice(device_);
  return frames;
}

SdlDevice::Handover SdlDevice::LastHandover() {
  if (device_ == 0) return {};
  SDL_LockAudioDevice(device_);
  const Handover handover = playing_.handover;
  SDL_UnlockAudioDevice(device_);
  return handover;
}

bool SdlDevice::Open(const std::string& name) {
  // One sound at a time: a second open replaces the first.
  Close();
  if (device_ == 0) return false;
  // The server's figure, fresh for the play that follows (its answer comes
  // within milliseconds; until then the last one stands).
  if (server_latency_ != nullptr) server_latency_->Refresh();
  sound_ = Find(name);
  return sound_ != nullptr;
}

void SdlDevice::Prepare(const std::string& name) {
  if (device_ == 0 || cache_bytes_ >= kCacheBytes) return;
  Find(name);
}

void SdlDevice::Play(bool to_end) {
  if (device_ == 0 || sound_ == nullptr) return;
  SDL_LockAudioDevice(device_);
  playing_.samples = sound_->data();
  playing_.length = sound_->size();
  playing_.position = 0;
  playing_.stamp_sound = true;
  playing_.stamp_silence = false;
  playing_.handover = Handover{};
  SDL_UnlockAudioDevice(device_);
  if (to_end) WaitForEnd();
}

void SdlDevice::WaitForEnd() {
  // A Play to its end returns when the callback has handed the whole sound
  // over, or when the stream has stopped (a device unplugged) or taken far
  // longer than the sound.
  const auto period = std::chrono::duration<double>(
      static_cast<double>(obtained_.samples) / obtained_.freq);
  const auto limit = Clock::now() + 2 * SoundDuration() + kWaitSlack;
  for (;;) {
    SDL_LockAudioDevice(device_);
    const bool done = playing_.position >= playing_.length;
    SDL_UnlockAudioDevice(device_);
    if (done || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING ||
        Clock::now() > limit)
      return;
    std::this_thread::sleep_for(period);
  }
}

std::chrono::duration<double> SdlDevice::SoundDuration() const {
  return std::chrono::duration<double>(static_cast<double>(sound_->size()) /
                                       kChannels / obtained_.freq);
}

void SdlDevice::Stop() {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  Playing& playing = playing_;
  if (playing.samples != nullptr) {
    // The next kFadeFrames frames, falling linearly from full to nothing,
    // on top of what is left of an earlier fade. A sound that ended by
    // itself leaves nothing to fade.
    Sint16 fade[kFadeFrames * kChannels] = {};
    const size_t left_fade = playing.fade_length - playing.fade_position;
    std::memcpy(fade, playing.fade + playing.fade_position,
                left_fade * sizeof(Sint16));
    const size_t left_sound = playing.length - playing.position;
    const size_t length = std::min<size_t>(kFadeFrames * kChannels, left_sound);
    const Sint16* from = playing.samples + playing.position;
    for (size_t i = 0; i < length; ++i) {
      const int gain = kFadeFrames - static_cast<int>(i / kChannels);
      fade[i] = Clamped(fade[i] + from[i] * gain / (kFadeFrames + 1));
    }
    std::memcpy(playing.fade, fade, sizeof fade);
    playing.fade_length = std::max(left_fade, length);
    playing.fade_position = 0;
    playing.stamp_silence = true;
    playing.handover.first_silence = Clock::time_point{};
  }
  playing.samples = nullptr;
  playing.length = 0;
  playing.position = 0;
  SDL_UnlockAudioDevice(device_);
}

void SdlDevice::Close() {
  Stop();
  // The callback no longer sees the samples (the fade is a copy); the cache
  // keeps them for the next Open.
  sound_.reset();
}

std::shared_ptr<const SdlDevice::Samples> SdlDevice::Find(
    const std::string& name) {
  // The file is opened at every Open (the way a player's tools, and our
  // end-to-end tests, see which sound plays) and read only when it is new
  // or changed. Only a plain file: a pipe or a device named like a sound
  // would block.
  FileHandle file{::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat status {};
  if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    Forget(name);
    return nullptr;
  }
  const FileStamp stamp{status.st_dev, status.st_ino, status.st_size,
                        status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  const auto kept = cache_.find(name);
  if (kept != cache_.end() && kept->second.stamp == stamp) {
    kept->second.last_used = ++uses_;
    return kept->second.samples;
  }
  // A file that changed, or that is new. One that cannot be played is not
  // kept, so it is tried again at every Open and stays silent.
  Forget(name);
  auto samples = std::make_shared<const Samples>(Load(file.descriptor));
  if (samples->empty()) return nullptr;
  Keep(name, stamp, samples);
  return samples;
}

void SdlDevice::Keep(const std::string& name, const FileStamp& stamp,
                      std::shared_ptr<const Samples> samples) {
  cache_bytes_ += samples->size() * sizeof(Sint16);
  cache_[name] = CachedSound{stamp, std::move(samples), ++uses_};
  // The least recently used go first; the newest always stays. A sound
  // still playing keeps its samples until its Close.
  while (cache_bytes_ > kCacheBytes && cache_.size() > 1) {
    auto oldest = cache_.begin();
    for (auto i = cache_.begin(); i != cache_.end(); ++i) {
      if (i->second.last_used < oldest->second.last_used) oldest = i;
    }
    Forget(oldest->first);
  }
}

void SdlDevice::Forget(const std::string& name) {
  const auto kept = cache_.find(name);
  if (kept == cache_.end()) return;
  cache_bytes_ -= kept->second.samples->size() * sizeof(Sint16);
  cache_.erase(kept);
}

SdlDevice::Samples SdlDevice::Load(int file) {
  ++load_count_;
  // Room for the whole file from the start, so that a large sound is not
  // copied into fresh pages again and again as the buffer grows.
  std::vector<Uint8> bytes;
  struct stat status {};
  if (fstat(file, &status) == 0 && status.st_size > 0)
    bytes.reserve(static_cast<size_t>(
        std::min<uint64_t>(static_cast<uint64_t>(status.st_size),
                           WavLimits::kFileBytes)));
  Uint8 block[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    if (bytes.size() + got > WavLimits::kFileBytes) return {};
    bytes.insert(bytes.end(), block, block + got);
  }
  // Only what every device plays, as the shared rule reads it; its
  // samples go to the converter as they lie in the file, whole frames only,
  // so the file is parsed once. (SDL's loader would take more, and takes a
  // chunk's length on trust, allocating it before it finds the file short.)
  const std::string_view contents(
      reinterpret_cast<const char*>(bytes.data()), bytes.size());
  WavFormat format;
  if (WavProblem(contents, &format) != nullptr) return {};
  const uint64_t frame =
      static_cast<uint64_t>(format.channels) * format.bits / 8;
  const uint64_t available =
      bytes.size() - std::min<uint64_t>(format.data_offset, bytes.size());
  const size_t length = static_cast<size_t>(
      std::min(format.data_bytes, available) / frame * frame);
  if (length == 0) return {};
  const Uint8* data = bytes.data() + format.data_offset;
  SDL_AudioSpec source{};
  source.freq = format.sample_rate;
  source.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  source.channels = static_cast<Uint8>(format.channels);
  // The game's own sounds: 16-bit mono at the stream's rate and in its byte
  // order. Each sample is the frame on both channels, written straight into
  // the vector: SDL's converter would copy the sound into a buffer four
  // times its size, take it through floats and back in three passes
  // (rounding some samples by one) and copy it out again: 5 ms for the
  // opening sound's 23 s, where this takes 2.
  if (source.channels == 1 && obtained_.channels == 2 &&
      source.format == obtained_.format && source.freq == obtained_.freq) {
    const size_t frames = length / sizeof(Sint16);
    Samples samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
      Sint16 sample;
      std::memcpy(&sample, data + i * sizeof(Sint16), sizeof sample);
      samples[2 * i] = sample;
      samples[2 * i + 1] = sample;
    }
    return samples;
  }
  // Any other: a one-shot conversion of the whole sound. (SDL_AudioStream would do
  // too, but its flush keeps the resampler's last 512 source frames back,
  // which cuts the end off every resampled sound.)
  SDL_AudioCVT cvt;
  const int built =
      SDL_BuildAudioCVT(&cvt, source.format, source.channels, source.freq,
                        obtained_.format, obtained_.channels, obtained_.freq);
  if (built < 0) return {};
  // Whole frames only.
  const size_t frame_bytes = kChannels * sizeof(Sint16);
  // The samples are copied straight into their vector, not into one
  // cleared first.
  if (built == 0) {
    const auto* first = reinterpret_cast<const Sint16*>(data);
    return Samples(first, first + length / frame_bytes * kChannels);
  }
  // SDL converts in place, in a buffer len_mult times the sound (sized for
  // its worst case, eight to sixteen times); only the sound is copied in
  // and only what the conversion wrote is read, so the rest is left
  // uncleared, and untouched pages cost nothing.
  cvt.len = static_cast<int>(length);
  const std::unique_ptr<Uint8[]> converted(
      new Uint8[static_cast<size_t>(cvt.len) * cvt.len_mult]);
  std::memcpy(converted.get(), data, length);
  cvt.buf = converted.get();
  if (SDL_ConvertAudio(&cvt) != 0 || cvt.len_cvt <= 0) return {};
  const auto* first = reinterpret_cast<const Sint16*>(converted.get());
  return Samples(first, first + static_cast<size_t>(cvt.len_cvt) /
                                    frame_bytes * kChannels);
}

// Runs on SDL's audio thread with the device's lock held: copies and stamps
// only (and, the first time through PulseAudio, raises its own thread),
// never blocks and never allocates.
void SDLCALL SdlDevice::FillBuffer(void* self, Uint8* stream, int length) {
  SdlDevice& control = *static_cast<SdlDevice*>(self);
#if defined(__linux__)
  if (control.raise_callback_thread_) {
    control.raise_callback_thread_ = false;
    RaiseThread(0, kPulseAudioThreadPriority);
  }
#endif
  Playing& playing = control.playing_;
  Sint16* out = reinterpret_cast<Sint16*>(stream);
  const size_t wanted = static_cast<size_t>(length) / sizeof(Sint16);
  size_t copied = 0;
  if (playing.samples != nullptr) {
    copied = std::min(wanted, playing.length - playing.position);
    std::memcpy(out, playing.samples + playing.position,
                copied * sizeof(Sint16));
    playing.position += copied;
  }
  std::memset(out + copied, 0, (wanted - copied) * sizeof(Sint16));
  const size_t faded =
      std::min(wanted, playing.fade_length - playing.fade_position);
  for (size_t i = 0; i < faded; ++i)
    out[i] = Clamped(out[i] + playing.fade[playing.fade_position + i]);
  playing.fade_position += faded;
  if (copied > 0 && playing.stamp_sound) {
    playing.stamp_sound = false;
    playing.handover.first_sound = Clock::now();
  }
  if (copied == 0 && playing.fade_position == playing.fade_length &&
      playing.stamp_silence) {
    playing.stamp_silence = false;
    playing.handover.first_silence = Clock::now();
  }
  playing.handed_frames += wanted / kChannels;
}

// SDL's own buffer (a play waits up to one for the callback that hands it
// over), plus what the server says of the stream from that callback on;
// none where the server cannot tell (or there is none), so that a cue's
// window counts from its play.
std::optional<double> SdlDevice::OutputDelay() {
  if (device_ == 0 || server_latency_ == nullptr) return std::nullopt;
  const std::optional<double> server = server_latency_->Seconds();
  if (!server) return std::nullopt;
  return *server + static_cast<double>(obtained_.samples) / obtained_.freq;
}

}  // namespace zubit
