"""What the end-to-end tests and the benches share: how long they wait,
waiting for something to come about, and the figures of a set of
measurements."""

import math
import os
import sys
import time
import unittest

# How long a test waits for what the game shows, for a game to end, and
# how often it looks.
WAIT_SECONDS = 30
EXIT_SECONDS = 15
POLL_SECONDS = 0.05


def poll_until(look, what, seconds=WAIT_SECONDS, errors=(),
               interval=POLL_SECONDS, failure=AssertionError):
    """Calls `look` every `interval` until it gives something true, and
    returns that. An error of the types `errors` only means "not yet" (a
    bus that does not answer while the game waits). After `seconds`,
    raises `failure` with `what` (a text, or a function that gives one: what
    was seen, said when it is needed) and how long it waited."""
    give_up = time.monotonic() + seconds
    while True:
        try:
            found = look()
            if found:
                return found
        except errors:
            pass
        if time.monotonic() > give_up:
            said = what() if callable(what) else what
            raise failure(f"{said} (waited {seconds:g} s)")
        time.sleep(interval)


def nearest_rank(values, fraction):
    """The value at `fraction` of `values` by nearest rank: the least value
    with at least that fraction of them at or below it, always one that was
    measured (bench/desktop/statistics.h's rule too). The median of an even count
    is the lower of the middle two."""
    ordered = sorted(values)
    index = math.ceil(fraction * len(ordered))
    return ordered[min(max(index, 1), len(ordered)) - 1]


def summary(values):
    """Count, median, 99th percentile (both by nearest rank), least and
    most; None for no values."""
    ordered = sorted(values)
    if not ordered:
        return None
    return (len(ordered), nearest_rank(ordered, 0.5),
            nearest_rank(ordered, 0.99), ordered[0], ordered[-1])


def run_quietly(test):
    """Runs a test case or suite with its own output silenced, as a bench
    runs the tests' scenarios for their figures; prints the traces of what
    failed to standard error. True when every test passed."""
    with open(os.devnull, "w") as quiet:
        outcome = unittest.TextTestRunner(stream=quiet).run(test)
    for _, trace in outcome.errors + outcome.failures:
        print(trace, file=sys.stderr)
    return outcome.wasSuccessful()


def row(what, values):
    s = summary([1000 * v for v in values])
    if s is None:
        print(f"  {what:<44} {'none':>5}")
        return
    print(f"  {what:<44} {s[0]:5d} {s[1]:9.3f} {s[2]:9.3f} {s[3]:9.3f} "
          f"{s[4]:9.3f}  ms")
