// The sound device over SDL2's audio subsystem.
//
// One output stream is opened when the device is made and stays open for
// the whole run, so that no sound pays for opening an operating-system
// stream. Open takes the WAV file it is given (from the working directory,
// or a path) converted to the stream's format: loaded and converted the
// first time, then kept, and loaded again only when the file on disk
// changes. Play hands it to the stream and returns at once; Close fades it
// out within a few milliseconds and releases it. A file that is no playable
// WAV file (wav_format.h), or a machine with no sound device, leaves
// silence and nothing else: the game never learns of it.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/sdl/server_latency.h"

namespace zubit {

class SdlDevice : public SoundDevice {
 public:
  using Clock = std::chrono::steady_clock;

  // The output stream, at the rate of the game's own sounds: they are then
  // converted from mono to stereo alone, in a fraction of a millisecond,
  // where resampling the opening sound to 48 kHz took 17 ms before it
  // could play; the sound server resamples the stream as it mixes, which
  // it does for a stream of any rate other than its sink's.
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;
  static constexpr SDL_AudioFormat kFormat = AUDIO_S16SYS;
  // 128 frames at 44.1 kHz: the callback hands over 2.9 ms at a time, which
  // is added to every cue's start and stop. Through a sound server, 256
  // frames put the key-to-feedback time 2 to 5 ms higher at the 99th percentile
  // and ran dry no less often (bench/README.md, "Cues through PulseAudio").
  static constexpr int kBufferFrames = 128;
  // Through SDL's PipeWire driver, which asks PipeWire for a cycle as long
  // as the buffer: 256 frames (5.8 ms). Whole games at 128 missed a cycle
  // every few seconds on a loaded machine, where at 256 the stream kept up
  // as pipewire-pulse's does (bench/README.md, "The routes through
  // PipeWire").
  static constexpr int kPipeWireBufferFrames = 256;
  // Close fades a playing sound out over this many frames (3 ms) instead
  // of cutting it, which clicks.
  static constexpr int kFadeFrames = 144;
  // The converted sounds kept at most; the game's fifteen take a few MB.
  static constexpr size_t kCacheBytes = 64 << 20;
  static constexpr const char* kAppName = "zubit";
  // The stream's name on the sound server, as mixers show it.
  static constexpr const char* kStreamName = "zubit cues";
  // The one line on stderr when there is no sound, with SDL's reason.
  static constexpr const char* kNoDeviceMessage =
      "zubit: no sound device (%s); the game goes on in silence, and "
      "any key ends the wait for the opening sound\n";
  // The real-time priority of the threads SDL's PipeWire driver runs the
  // stream on, where the system allows it: the one PipeWire gives its own
  // clients' threads (rt.prio in Debian's client-rt.conf).
  static constexpr int kPipeWireThreadPriority = 88;
  // The real-time priority of the thread SDL's PulseAudio driver runs the
  // stream on, where the system allows it: the one PulseAudio gives its own
  // threads (realtime-priority in daemon.conf), so that the server's sink,
  // which the stream feeds, is never held up by it.
  static constexpr int kPulseAudioThreadPriority = 5;
  // How SDL names the thread that runs an output device's callback.
  static constexpr const char* kAudioThreadPrefix = "SDLAudioP";
  // Loaded first on Linux, to keep its own messages off stderr.
  static constexpr const char* kAlsaLibrary = "libasound.so.2";
  // How much longer than twice its length a Play to its end may take.
  static constexpr std::chrono::seconds kWaitSlack{1};

  // When the stream's callback last handed sound over, for measuring.
  struct Handover {
    // The first buffer holding samples of the sound started by the last
    // Play; unset until then.
    Clock::time_point first_sound;
    // The first buffer of silence after the last Close of a playing sound;
    // unset until then.
    Clock::time_point first_silence;
  };

  // Opens the output stream, its callback handing over `buffer_frames` at
  // a time (when 0, kPipeWireBufferFrames through SDL's PipeWire driver and
  // kBufferFrames through any other); with no sound device, writes one line to
  // stderr and goes on in silence.
  explicit SdlDevice(int buffer_frames = 0);
  ~SdlDevice() override;
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  // Reads and converts the sound file `name` and keeps it, as its first
  // Open would, while the kept sounds are within kCacheBytes.
  void Prepare(const std::string& name) override;
  bool Open(const std::string& name) override;
  void Play(bool to_end) override;
  void Close() override;
  std::optional<double> OutputDelay() override;

  // False when no output stream could be opened.
  bool HasDevice() const { return device_ != 0; }
  // The stream's format as obtained; its buffer in frames.
  const SDL_AudioSpec& StreamFormat() const { return obtained_; }
  // True while an Open has loaded a sound that Close has not released.
  bool SoundLoaded() const { return sound_ != nullptr; }
  // How many times a file has been read and converted.
  int LoadCount() const { return load_count_; }
  // The converted sounds kept, and their bytes.
  size_t CachedSounds() const { return cache_.size(); }
  size_t CachedBytes() const { return cache_bytes_; }
  Handover LastHandover();
  // Frames the callback has handed to the stream since it was opened.
  size_t HandedFrames();

 private:
  using Samples = std::vector<Sint16>;  // interleaved, the stream's format

  // What the callback plays. Written by the game thread only while it holds
  // the device's lock; read by the callback, which SDL runs under that lock.
  struct Playing {
    const Sint16* samples = nullptr;
    size_t length = 0;    // samples
    size_t position = 0;  // samples handed over so far
    // The faded-out rest of a sound that Close ended, added to whatever
    // plays next, so that a sound started at once is not held back.
    Sint16 fade[kFadeFrames * kChannels] = {};
    size_t fade_length = 0;
    size_t fade_position = 0;
    bool stamp_sound = false;
    bool stamp_silence = false;
    Handover handover;
    size_t handed_frames = 0;  // since the stream started
  };

  // What tells one version of a file from the next.
  struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modified_seconds = 0;
    long long modified_nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };

  struct CachedSound {
    FileStamp stamp;
    std::shared_ptr<const Samples> samples;
    unsigned long long last_used = 0;
  };

  static void SDLCALL FillBuffer(void* self, Uint8* stream, int length);

  void WaitForEnd();
  std::chrono::duration<double> SoundDuration() const;
  // Silences the playing sound, fading it out.
  void Stop();
  // The converted sound of the file, from the cache while the file is
  // unchanged; null when it cannot be played.
  std::shared_ptr<const Samples> Find(const std::string& name);
  void Keep(const std::string& name, const FileStamp& stamp,
            std::shared_ptr<const Samples> samples);
  void Forget(const std::string& name);
  // Reads the open file and converts it; empty on any failure.
  Samples Load(int file);

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  std::shared_ptr<const Samples> sound_;  // opened, not yet closed
  Playing playing_;
  std::map<std::string, CachedSound> cache_;
  size_t cache_bytes_ = 0;
  unsigned long long uses_ = 0;
  int load_count_ = 0;
  // Whether the callback is to raise its thread's priority when it next
  // runs; read and cleared by the callback alone once the stream plays.
  bool raise_callback_thread_ = false;
  // What the sound server says of the stream; null where SDL's driver
  // plays to no server that can tell.
  std::unique_ptr<ServerLatency> server_latency_;
};

}  // namespace zubit
