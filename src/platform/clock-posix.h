// The clock and calendar on POSIX, for the hosts that run there (the GTK
// window and the terminal): written once for both.
#pragma once

#include <time.h>

#include "platform/host.h"

namespace zubit {

// Seconds on CLOCK_MONOTONIC, to the nanosecond.
double MonotonicSeconds();

// The local calendar's date today.
CivilDate LocalToday();

// A timeout of `seconds` for ppoll, rounded up to the nanosecond so that a
// sleep to a deadline ends after it; none below zero.
timespec TimeoutOf(double seconds);

}  // namespace zubit
