#include "game/run_state.h"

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

}  // namespace zubit
