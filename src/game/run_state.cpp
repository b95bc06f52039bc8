/*
 * Names a level and converts a settings file's number to a speech output, with a fallback for
 * values outside the expected range.
 */
#include "game/run_state.h"

#include <limits>
#include <type_traits>

namespace zubit {

const char* LevelName(Level level) {
  switch (level) {
    case Level::Expert:
      return "expert";
    case Level::Regular:
      return "regular";
    case Level::Beginner:
      return "beginner";
  }
  return "beginner";
}

SpeechOutput SpeechOutputOf(std::int64_t stored) {
  using Field = std::underlying_type_t<SpeechOutput>;
  // Compared at 64 bits before the cast: with a 32-bit field, 4294967298 would otherwise narrow to
  // 2, SoundCard.
  if (stored < std::numeric_limits<Field>::min() ||
      stored > std::numeric_limits<Field>::max())
    return SpeechOutput::NotAsked;
  return static_cast<SpeechOutput>(stored);
}

}  // namespace zubit
