/*
 * Builds the refusal text that folder and browser holds share.
 */
#include "platform/game_folder.h"

namespace zubit {

std::string AnotherGameRuns(const std::string& where) {
  // The folder test matches this opening exactly.
  return "another game is already running in " + where;
}

}  // namespace zubit
