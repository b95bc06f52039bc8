#include "runtime/random_numbers.h"

#include <cstring>

namespace zubit {

namespace {

// The generator's fixed starting state; the clock is stirred in before
// every draw.
constexpr uint64_t kInitialState = 0x5A0B17C0FFEE1234ULL;
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

// The SplitMix64 finaliser: a bijection on 64 bits that spreads every input
// bit over every output bit.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

RandomNumbers::RandomNumbers() : state_(kInitialState) {}

void RandomNumbers::Stir(double clock_seconds) {
  uint64_t bits = 0;
  static_assert(sizeof(bits) == sizeof(clock_seconds));
  std::memcpy(&bits, &clock_seconds, sizeof(bits));
  state_ = Mix(state_ ^ Mix(bits));
}

double RandomNumbers::Unit() {
  state_ += kGoldenGamma;
  // The top 53 bits, as a fraction of 2^53: exactly representable, below 1.
  return static_cast<double>(Mix(state_) >> 11) * 0x1.0p-53;
}

}  // namespace zubit
