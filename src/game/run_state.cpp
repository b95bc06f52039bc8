#include "game/run_state.h"

namespace zubit {

const char* LevelDigit(Level level) {
  switch (level) {
    case Level::Expert:
      return "1";
    case Level::Regular:
      return "2";
    case Level::Beginner:
      return "3";
  }
  return "3";
}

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
