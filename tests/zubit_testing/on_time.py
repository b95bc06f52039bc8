"""A moment kept on a busy machine: the tests' keys sent when the player
would press them, to the millisecond."""

import os
import time


def sleep_until(moment):
    """Sleeps until `moment` on time.monotonic(): the last two
    milliseconds on the clock, since a sleep may overshoot."""
    while True:
        left = moment - time.monotonic()
        if left <= 0:
            return
        if left > 0.002:
            time.sleep(left - 0.002)


class OnTime:
    """The calling thread at a real-time priority, where the system lets
    it, for the moments a key must leave on time: on a loaded machine a
    thread of ordinary priority may wake several milliseconds late, or be
    held up between the clock's reading and the key's leaving."""

    PRIORITY = 10

    def __enter__(self):
        try:
            os.sched_setscheduler(0, os.SCHED_FIFO,
                                  os.sched_param(self.PRIORITY))
            self.raised = True
        except PermissionError:
            self.raised = False
        return self

    def __exit__(self, *exc):
        if self.raised:
            os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
