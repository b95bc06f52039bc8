#include "runtime/random_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace zubit {
namespace {

TEST(RandomNumbersTest, DrawsBelowOneSpreadEvenlyWhateverTheClockReads) {
  // As the game draws: a stir of the clock, then one number, the clock
  // moving on a coarse grid or standing still.
  struct Case {
    const char* clock;
    double step;
  } cases[] = {{"a fine clock", 1e-7}, {"a 10 ms clock", 0.01},
               {"a clock standing still", 0}};
  constexpr int kDraws = 30000;
  for (const Case& c : cases) {
    RandomNumbers random;
    int counts[3] = {};
    std::set<double> seen;
    for (int draw = 0; draw < kDraws; ++draw) {
      random.Stir(1000 + draw * c.step);
      const double u = random.Unit();
      ASSERT_GE(u, 0) << c.clock;
      ASSERT_LT(u, 1) << c.clock;
      ++counts[static_cast<int>(std::floor(u * 3))];
      seen.insert(u);
    }
    // Each of the three actions about a third of the time; no draw again.
    for (int count : counts)
      EXPECT_NEAR(count, kDraws / 3, kDraws / 50) << c.clock;
    EXPECT_EQ(seen.size(), static_cast<size_t>(kDraws)) << c.clock;
  }
}

}  // namespace
}  // namespace zubit
