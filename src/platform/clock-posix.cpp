/*
 * Reads the system's monotonic clock and local date, and turns seconds into a timeout for ppoll.
 */
#include "platform/clock-posix.h"

#include <algorithm>
#include <cmath>

namespace zubit {

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000L;

}  // namespace

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

CivilDate LocalToday() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

timespec TimeoutOf(double seconds) {
  seconds = std::max(seconds, 0.0);
  const double whole = std::floor(seconds);
  timespec timeout{static_cast<time_t>(whole),
                   static_cast<long>(std::ceil((seconds - whole) * 1e9))};
  // Rounding up can reach a full second: 0.9999999999 gives 1000000000 nanoseconds, not valid in a
  // timespec, so it becomes 1 s and 0 ns.
  if (timeout.tv_nsec >= kNanosecondsPerSecond) {
    ++timeout.tv_sec;
    timeout.tv_nsec -= kNanosecondsPerSecond;
  }
  return timeout;
}

}  // namespace zubit
