// The multimedia control MMControl1 over SDL2's audio subsystem.
//
// One output stream is opened when the control is made and stays open for
// the whole run, so that no sound pays for opening an operating-system
// stream. "open" loads the WAV file named by FileName from the working
// directory and converts it to the stream's format; "play" hands it to the
// stream and returns at once; "close" silences it at once and releases it.
// A file that cannot be loaded, or a machine with no sound device, leaves
// silence and nothing else: the game never learns of it.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zubit {

class SdlControl : public MMControl {
 public:
  using Clock = std::chrono::steady_clock;

  // The output stream.
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  static constexpr SDL_AudioFormat kFormat = AUDIO_S16SYS;
  // 256 frames at 48 kHz: the callback hands over 5.3 ms at a time, which
  // bounds how late a sound can start or go on after "close".
  static constexpr int kBufferFrames = 256;
  static constexpr const char* kDeviceType = "waveaudio";
  static constexpr const char* kAppName = "zubit";
  // The one line on stderr when there is no sound, with SDL's reason.
  static constexpr const char* kNoDeviceMessage =
      "zubit: no sound device (%s); the game goes on in silence\n";
  // Loaded first on Linux, to keep its own messages off stderr.
  static constexpr const char* kAlsaLibrary = "libasound.so.2";
  // How much longer than twice its length a waiting "play" may take.
  static constexpr std::chrono::seconds kWaitSlack{1};

  // When the stream's callback last handed sound over, for measuring.
  struct Handover {
    // The first buffer holding samples of the sound started by the last
    // "play"; unset until then.
    Clock::time_point first_sound;
    // The first buffer of silence after the last "close" of a playing sound;
    // unset until then.
    Clock::time_point first_silence;
  };

  // Opens the output stream; with no sound device, writes one line to
  // stderr and goes on in silence.
  SdlControl();
  ~SdlControl() override;
  SdlControl(const SdlControl&) = delete;
  SdlControl& operator=(const SdlControl&) = delete;

  void SetVisible(bool value) override;
  void SetProperty52(bool value) override;
  void SetNotify(bool value) override;
  void SetWait(bool value) override;
  void SetShareable(bool value) override;
  void SetDeviceType(const std::string& value) override;
  void SetFileName(const std::string& value) override;
  void SetCommand(const std::string& value) override;

  // False when no output stream could be opened.
  bool HasDevice() const { return device_ != 0; }
  // The stream's format as obtained; its buffer in frames.
  const SDL_AudioSpec& StreamFormat() const { return obtained_; }
  // True while an "open" has loaded a sound that "close" has not released.
  bool SoundLoaded() const { return !sound_.empty(); }
  Handover LastHandover();

 private:
  // What the callback plays. Written by the game thread only while it holds
  // the device's lock; read by the callback, which SDL runs under that lock.
  struct Playing {
    const Uint8* samples = nullptr;
    size_t length = 0;    // bytes
    size_t position = 0;  // bytes handed over so far
    bool stamp_sound = false;
    bool stamp_silence = false;
    Handover handover;
  };

  static void SDLCALL FillBuffer(void* self, Uint8* stream, int length);

  void Open();
  void Play(bool wait);
  void WaitForEnd();
  std::chrono::duration<double> SoundDuration() const;
  void Stop();
  void Close();
  // Reads and converts the file; empty on any failure.
  std::vector<Uint8> Load(const std::string& name) const;
  bool DeviceTypeIsWave() const;

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  bool wait_ = false;
  std::string device_type_;
  std::string file_name_;
  std::vector<Uint8> sound_;  // in the stream's format
  Playing playing_;
};

}  // namespace zubit
