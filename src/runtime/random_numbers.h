// The game's random numbers: a SplitMix64 generator into which the clock is
// stirred before every draw (RuntimeServices::ReseedFromClock, RandomUnit).
#pragma once

#include <cstdint>

namespace zubit {

class RandomNumbers {
 public:
  RandomNumbers();

  // Stirs a clock reading into the state instead of replacing it: two
  // stirs of the same reading still lead to independent draws.
  void Stir(double clock_seconds);
  // The next number u, 0 <= u < 1, a multiple of 2^-53.
  double Unit();

 private:
  uint64_t state_;
};

}  // namespace zubit
