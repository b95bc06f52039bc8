// Every file the game stores in its working directory, for what looks after
// them all at once: the start-up clears what a killed write of any of them
// left behind.
#pragma once

#include <string>
#include <vector>

namespace zubit {

// The settings file and the record file of every level.
std::vector<std::string> StoredFileNames();

}  // namespace zubit
