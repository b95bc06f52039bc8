// The SoundDevice contract (platform/host.h), as one suite of tests run
// against every device a test build can run, as leveldb's env_test runs
// against each Env: each device's test instantiates it with a rig of its
// own: SoundDeviceContract for every device, SoundDevicePlayback for one
// that plays what it opens,
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sdl, SoundDeviceContract, SdlRig);
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sdl, SoundDevicePlayback, SdlRig);
//
// A rig is a working folder with the device over it and a way to hear what
// the device plays:
//
//   SoundDevice& device();
//   void Write(const std::string& name, const std::string& bytes);
//   double Now();                   // seconds on a steady clock
//   void StartHearing();
//   Heard StopHearing();            // what was heard since StartHearing
//   static constexpr bool kPlays;   // false: the device plays nothing
//   // How much longer than from "play" to "close" a cut sound may be
//   // heard, and how far a whole one's length, and the time a command
//   // takes, may stray.
//   static constexpr double kCutSlack, kLengthSlack, kCommandSlack;
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "sound/mm_control.h"
#include "testing/damaged_wav_files.h"
#include "testing/wav_file.h"

namespace zubit {

// What was heard over a span of time, in blocks of a millisecond: a block
// is sound when a sample in it stands out from silence.
struct Heard {
  double seconds = 0;  // of blocks with sound
  double span = 0;     // from the first block with sound to the last

  // From interleaved 16-bit samples; a sample above `threshold` is sound.
  static Heard Of(const std::vector<int16_t>& samples, int rate, int channels,
                  int threshold) {
    Heard heard;
    const size_t block = std::max<size_t>(1, std::lround(rate * kBlock));
    const size_t blocks = samples.size() / channels / block;
    std::optional<size_t> first;
    size_t last = 0;
    size_t sound = 0;
    for (size_t b = 0; b < blocks; ++b) {
      bool loud = false;
      for (size_t i = b * block * channels; i < (b + 1) * block * channels;
           ++i)
        loud = loud || std::abs(samples[i]) > threshold;
      if (!loud) continue;
      ++sound;
      if (!first) first = b;
      last = b;
    }
    heard.seconds = sound * kBlock;
    heard.span = first ? (last - *first + 1) * kBlock : 0;
    return heard;
  }
  static constexpr double kBlock = 0.001;
};

template <typename Rig>
class SoundDeviceTest : public ::testing::Test {
 protected:
  static void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  // How long `command` takes, on the rig's clock.
  template <typename Command>
  double Timed(Command command) {
    const double before = rig_.Now();
    command();
    return rig_.Now() - before;
  }

  // A tone long enough that nothing cuts it by chance.
  static std::string Tone(double seconds) {
    return Sine(22050, 1, 16, seconds, 9000);
  }

  Rig rig_;
  SoundDevice& device_ = rig_.device();
};

// What every device does with the commands, whatever it plays.
template <typename Rig>
class SoundDeviceContract : public SoundDeviceTest<Rig> {};
TYPED_TEST_SUITE_P(SoundDeviceContract);

// What a device that plays the files it opens is heard to do.
template <typename Rig>
class SoundDevicePlayback : public SoundDeviceTest<Rig> {};
TYPED_TEST_SUITE_P(SoundDevicePlayback);

// Every file of the shared table is opened as playable or refused, as on
// every device; each playable one, played to its end, is heard whole (a
// 0.2 s sine), back to back with the next, and nothing of the rest.
TYPED_TEST_P(SoundDevicePlayback, PlaysWhatEveryDevicePlaysAndRefusesTheRest) {
  const std::vector<WavFileCase> cases = WavFileCases();
  for (const WavFileCase& c : cases)
    this->rig_.Write(std::string(c.name) + ".wav", c.bytes);
  int playable = 0;
  this->rig_.StartHearing();
  for (const WavFileCase& c : cases) {
    const bool opened = this->device_.Open(std::string(c.name) + ".wav");
    EXPECT_EQ(opened, c.playable) << c.name;
    if (opened) ++playable;
    // Played to its end; a refused file plays nothing, at once.
    this->device_.Play(true);
    this->device_.Close();
  }
  const Heard heard = this->rig_.StopHearing();
  EXPECT_NEAR(heard.seconds, playable * 0.2,
              playable * TypeParam::kLengthSlack);
}

// "play" to its end returns when the sound has ended, and all of it was
// heard, unbroken. A device that returns once it has handed the whole
// sound to its output may do so as early as that output holds ahead of
// the ear (a stream that refills its server's buffer hands frames faster
// than they play), which is what it reports as its delay.
TYPED_TEST_P(SoundDevicePlayback, PlayToItsEndReturnsAtTheSoundsEnd) {
  const double seconds = 0.4;
  this->rig_.Write("tone.wav", this->Tone(seconds));
  this->rig_.StartHearing();
  ASSERT_TRUE(this->device_.Open("tone.wav"));
  const double ahead = this->device_.OutputDelay().value_or(0.0);
  const double took = this->Timed([this] { this->device_.Play(true); });
  this->device_.Close();
  const Heard heard = this->rig_.StopHearing();
  EXPECT_GE(took, seconds - TypeParam::kLengthSlack - ahead);
  EXPECT_LE(took, seconds + TypeParam::kCutSlack);
  EXPECT_NEAR(heard.seconds, seconds, TypeParam::kLengthSlack);
  EXPECT_NEAR(heard.span, seconds, TypeParam::kLengthSlack)
      << "the sound was broken up";
}

// "play" returns at once, and "close" silences the sound at once, however
// soon after "play" it comes: of a long sound, only the time from "play"
// to "close" is heard, then silence.
TYPED_TEST_P(SoundDevicePlayback, CloseSilencesThePlayingSoundAtOnce) {
  const double seconds = 3;
  this->rig_.Write("long.wav", this->Tone(seconds));
  // No hold at all is a key already waiting when the cue starts.
  for (const double hold : {0.0, 0.05, 0.3, 0.7}) {
    SCOPED_TRACE(hold);
    this->rig_.StartHearing();
    ASSERT_TRUE(this->device_.Open("long.wav"));
    const double play = this->Timed([this] { this->device_.Play(false); });
    const double played = this->rig_.Now();
    this->Pause(hold);
    const double held = this->rig_.Now() - played;
    const double close = this->Timed([this] { this->device_.Close(); });
    const Heard heard = this->rig_.StopHearing();
    EXPECT_LT(play, TypeParam::kCommandSlack) << "play waited";
    EXPECT_LT(close, TypeParam::kCommandSlack) << "close waited";
    if (hold > 0) {
      EXPECT_GT(heard.seconds, hold / 2) << "nothing was heard";
    }
    EXPECT_LT(heard.span, held + TypeParam::kCutSlack)
        << "the sound went on after close";
  }
}

// A file that cannot be played leaves no sound open: the "play" that
// follows returns at once, even to its end, and nothing is heard, nor is
// the sound open before it.
TYPED_TEST_P(SoundDevicePlayback, AFailedOpenLeavesNothingToPlay) {
  this->rig_.Write("tone.wav", this->Tone(1));
  this->rig_.Write("bad.wav", "not a sound");
  this->rig_.StartHearing();
  ASSERT_TRUE(this->device_.Open("tone.wav"));
  EXPECT_FALSE(this->device_.Open("bad.wav"));
  EXPECT_LT(this->Timed([this] { this->device_.Play(true); }),
            TypeParam::kCommandSlack);
  this->Pause(0.2);
  this->device_.Close();
  EXPECT_FALSE(this->device_.Open("missing.wav"));
  this->device_.Play(false);
  this->Pause(0.1);
  this->device_.Close();
  EXPECT_EQ(this->rig_.StopHearing().seconds, 0);
}

// Opening a sound closes the one open: it falls silent at once, and the
// new one is not heard until its own "play".
TYPED_TEST_P(SoundDeviceContract, OpenClosesTheOpenSound) {
  this->rig_.Write("first.wav", this->Tone(3));
  this->rig_.Write("second.wav", this->Tone(3));
  this->rig_.StartHearing();
  ASSERT_TRUE(this->device_.Open("first.wav"));
  this->device_.Play(false);
  const double played = this->rig_.Now();
  this->Pause(0.2);
  ASSERT_TRUE(this->device_.Open("second.wav"));
  const double opened = this->rig_.Now();
  this->Pause(0.5);
  this->device_.Close();
  const Heard heard = this->rig_.StopHearing();
  if (!TypeParam::kPlays) return;
  EXPECT_LT(heard.span, opened - played + TypeParam::kCutSlack)
      << "the first sound went on, or the second played unasked";
}

// Getting a sound ready plays nothing and leaves the open sound playing;
// the prepared sound then opens and plays as any other.
TYPED_TEST_P(SoundDeviceContract, PrepareLeavesTheOpenSoundAlone) {
  const double seconds = 0.5;
  this->rig_.Write("tone.wav", this->Tone(seconds));
  this->rig_.Write("ready.wav", this->Tone(0.3));
  this->rig_.StartHearing();
  this->device_.Prepare("ready.wav");
  this->Pause(0.1);
  ASSERT_TRUE(this->device_.Open("tone.wav"));
  this->device_.Play(false);
  this->device_.Prepare("ready.wav");
  this->device_.Prepare("missing.wav");
  this->Pause(seconds + 0.2);
  this->device_.Close();
  ASSERT_TRUE(this->device_.Open("ready.wav"));
  this->device_.Play(true);
  this->device_.Close();
  const Heard heard = this->rig_.StopHearing();
  if (!TypeParam::kPlays) return;
  EXPECT_NEAR(heard.seconds, seconds + 0.3, 2 * TypeParam::kLengthSlack)
      << "the open sound was cut, or the prepared one was heard twice";
}

// Commands out of their order do nothing, in silence: "play" and "close"
// with no sound open, a second "close".
TYPED_TEST_P(SoundDeviceContract, CommandsWithNoSoundOpenDoNothing) {
  this->rig_.Write("tone.wav", this->Tone(0.3));
  this->rig_.StartHearing();
  this->device_.Close();
  EXPECT_LT(this->Timed([this] { this->device_.Play(true); }),
            TypeParam::kCommandSlack);
  this->device_.Play(false);
  ASSERT_TRUE(this->device_.Open("tone.wav"));
  this->device_.Close();
  this->device_.Close();
  this->device_.Play(true);
  this->Pause(0.2);
  const Heard heard = this->rig_.StopHearing();
  if (!TypeParam::kPlays) return;
  EXPECT_EQ(heard.seconds, 0);
}

// Wait (the control's) makes only the command after it wait: a "play" with
// it returns at the sound's end, so the "close" right after it leaves the
// sound whole; the "play" after that, without Wait, returns at once, and
// its "close" cuts it.
TYPED_TEST_P(SoundDevicePlayback, TheControlsWaitHoldsOnlyTheNextCommand) {
  const double seconds = 0.3;
  this->rig_.Write("tone.wav", this->Tone(seconds));
  MMControl control(this->device_);
  auto play_and_close = [&control](bool wait) {
    control.SetFileName("tone.wav");
    control.SetCommand("open");
    if (wait) control.SetWait(true);
    control.SetCommand("play");
    control.SetCommand("close");
  };
  this->rig_.StartHearing();
  play_and_close(true);
  Heard heard = this->rig_.StopHearing();
  EXPECT_NEAR(heard.seconds, seconds, TypeParam::kLengthSlack);
  this->rig_.StartHearing();
  play_and_close(false);
  heard = this->rig_.StopHearing();
  EXPECT_LT(heard.span, TypeParam::kCutSlack) << "a play without Wait waited";
}

REGISTER_TYPED_TEST_SUITE_P(SoundDeviceContract, OpenClosesTheOpenSound,
                            PrepareLeavesTheOpenSoundAlone,
                            CommandsWithNoSoundOpenDoNothing);
REGISTER_TYPED_TEST_SUITE_P(SoundDevicePlayback,
                            PlaysWhatEveryDevicePlaysAndRefusesTheRest,
                            PlayToItsEndReturnsAtTheSoundsEnd,
                            CloseSilencesThePlayingSoundAtOnce,
                            AFailedOpenLeavesNothingToPlay,
                            TheControlsWaitHoldsOnlyTheNextCommand);

}  // namespace zubit
