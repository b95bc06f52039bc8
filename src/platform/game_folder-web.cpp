// The game folder in the browser: there is none to enter. The page's files
// are entries of its localStorage (web/web_files.h) and its sounds are built
// into the page's own file system.
#include "platform/game_folder.h"

namespace zubit {

GameFolder EnterGameFolder() { return {}; }

// No hold is taken: pages of one address share its storage, where each
// store is one setItem, whole or not at all, and leaves nothing to clear.
bool HoldGameFolder(const std::string&, std::string*) { return true; }

}  // namespace zubit
