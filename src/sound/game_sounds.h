// The game's sounds and their slots: each slot is a place in the game where
// one sound plays, with the seconds the game gives it there (the wait it
// plays in, the pause after it, or its part of a response window). The game
// plays its sounds from these slots; the sound set's test (sounds/
// sound_files_test.cpp) and sounds/make-sounds hold each file to the
// shortest of its slots, and a cue also to filling most of it.
//
// sounds/make-sounds reads this file as text: keep one slot to a line, as
// `inline constexpr SoundSlot kName{"stem", seconds[, kCue]};`, and the share
// on the line of kCueLeastShare.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace zubit {

struct SoundSlot {
  const char* stem;  // the file is the stem followed by ".wav"
  double seconds;
  // A cue opens the player's response window: it must sound at once, and
  // its seconds are part of the window.
  bool cue = false;
};

inline constexpr bool kCue = true;

// The least share of its slot that a cue fills, so that the window it opens
// is not mostly silence.
inline constexpr double kCueLeastShare = 0.8;

// The opening, once at start-up; a key ends it.
inline constexpr SoundSlot kOpening{"ts", 22.8};
// The pre-roll, a few plays that give a speech synthesizer sharing the sound
// card time to finish.
inline constexpr SoundSlot kPreRoll{"space", 0.5};
// The start of each game, a key ends it; and again after each break.
inline constexpr SoundSlot kStart{"start", 2.1};
// The cues, spoken and as tones, by action.
inline constexpr SoundSlot kTwistWordCue{"twistit", 0.39, kCue};
inline constexpr SoundSlot kZubWordCue{"zubit", 0.38, kCue};
inline constexpr SoundSlot kPullWordCue{"pullit", 0.25, kCue};
inline constexpr SoundSlot kTwistToneCue{"twistitt", 0.35, kCue};
inline constexpr SoundSlot kZubToneCue{"zubitt", 0.35, kCue};
inline constexpr SoundSlot kPullToneCue{"pullitt", 0.35, kCue};
// The feedback for a right answer, by action.
inline constexpr SoundSlot kTwisted{"twisted", 0.4};
inline constexpr SoundSlot kZubbed{"zubbed", 0.35};
inline constexpr SoundSlot kPulled{"pulled", 0.35};
// The break after each hundred hits.
inline constexpr SoundSlot kBreak{"100", 9};
// A wrong or missing answer, which ends the game.
inline constexpr SoundSlot kMiss{"miss", 2};
// The count-out of the score: a sound for each ten, then one for each unit.
inline constexpr SoundSlot kCountTen{"twisted", 0.5};
inline constexpr SoundSlot kCountUnit{"one", 0.33};

inline constexpr SoundSlot kSoundSlots[] = {
    kOpening,     kPreRoll,     kStart,        kTwistWordCue,
    kZubWordCue,  kPullWordCue, kTwistToneCue, kZubToneCue,
    kPullToneCue, kTwisted,     kZubbed,       kPulled,
    kBreak,       kMiss,        kCountTen,     kCountUnit,
};

// Every file the game plays, each once, in the order of its first slot.
// Start-up gets these ready and no other file, the first (the opening
// sound) before the others.
inline std::vector<std::string> GameSoundFiles() {
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (const SoundSlot& slot : kSoundSlots) {
    const std::string file = std::string(slot.stem) + ".wav";
    if (seen.insert(file).second) files.push_back(file);
  }
  return files;
}

}  // namespace zubit
