// The POSIX hosts' timeouts: never shorter than asked, so that a sleep to a
// deadline ends after it, and always a valid timespec.
#include "platform/clock-posix.h"

#include <gtest/gtest.h>

namespace zubit {
namespace {

TEST(ClockTest, TimeoutsRoundUpToTheNanosecond) {
  struct Case {
    double seconds;
    time_t whole;
    long nanoseconds;
  } cases[] = {
      {0, 0, 0},
      {-0.5, 0, 0},  // a deadline passed already: no wait
      {1e-10, 0, 1},
      {0.25, 0, 250'000'000},
      {2.0000000001, 2, 1},
      // Rounds up into the next second, carried.
      {0.9999999999, 1, 0},
  };
  for (const Case& c : cases) {
    const timespec timeout = TimeoutOf(c.seconds);
    EXPECT_EQ(timeout.tv_sec, c.whole) << c.seconds;
    EXPECT_EQ(timeout.tv_nsec, c.nanoseconds) << c.seconds;
  }
}

}  // namespace
}  // namespace zubit
