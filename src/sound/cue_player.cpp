#include "sound/cue_player.h"

#include "sound/game_sounds.h"

namespace zubit {

CuePlayer::CuePlayer(MMControl& mm_control1, RuntimeServices& services,
                     Form1& form)
    : MMControl1(mm_control1), services_(services), form_(form) {}

void CuePlayer::SetUpDevice() {
  MMControl1.SetVisible(false);
  MMControl1.SetProperty52(false);
  MMControl1.SetNotify(false);
  // Wait applies to the next command only, so it never makes a "play" wait
  // for the end of its sound.
  MMControl1.SetWait(true);
  MMControl1.SetShareable(false);
  MMControl1.SetDeviceType("waveaudio");
}

void CuePlayer::PlaySound(const std::string& stem) {
  MMControl1.SetFileName(stem + ".wav");
  MMControl1.SetCommand("open");
  MMControl1.SetCommand("play");
}

void CuePlayer::CloseSound() { MMControl1.SetCommand("close"); }

void CuePlayer::PlayAndWaitForKey(const std::string& stem, double seconds) {
  PlaySound(stem);
  // Read after the play command, so time spent opening the file does not shorten the wait. KeyWait
  // takes a clock time, Pause a duration.
  const double deadline = services_.ClockSeconds() + seconds;
  form_.KeyWait(deadline);
  CloseSound();
}

void CuePlayer::PlayCueAndWaitForKey(const std::string& stem,
                                     double seconds) {
  PlaySound(stem);
  // The window counts from the play, however long the device takes to say
  // how far behind its output is.
  const double played = services_.ClockSeconds();
  const double heard_after = MMControl1.OutputDelay().value_or(0.0);
  const double deadline = played + seconds + heard_after;
  form_.KeyWait(deadline);
  CloseSound();
}

void CuePlayer::PlayAndPause(const std::string& stem, double seconds) {
  PlaySound(stem);
  form_.Pause(seconds);
  CloseSound();
}

void CuePlayer::PreRoll() {
  for (int i = 0; i < kPreRollPlays; ++i)
    PlayAndPause(kPreRoll.stem, kPreRoll.seconds);
}

}  // namespace zubit
