// Every sound the game plays, by stem: the file of each is its stem
// followed by ".wav". Start-up gets these ready and no other file, the
// first, the opening sound, before the others.
#pragma once

namespace zubit {

inline constexpr const char* kGameSounds[] = {
    "ts",       "space",   "start",  "twistit", "zubit",
    "pullit",   "twistitt", "zubitt", "pullitt", "twisted",
    "zubbed",   "pulled",  "100",    "miss",    "one",
};

}  // namespace zubit
