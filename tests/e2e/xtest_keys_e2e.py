#!/usr/bin/env python3
"""The tests' XTest keyboard (zubit_testing/xtest_keys.py): a key press
leaves without waiting on any answer of the X server, so that a key sent at
a moment leaves at that moment, however long a busy machine holds the
server up. Proven with the server stopped: a press that waited for an
answer would wait until the server ran again.

    PYTHONPATH=tests tests/e2e/xtest_keys_e2e.py
"""

import os
import select
import signal
import subprocess
import threading
import unittest

from zubit_testing.desktop import SCREEN, START_SECONDS
from zubit_testing.scenarios import CUES
from zubit_testing.xtest_keys import XTestKeys

CTEST = {"name": "e2e"}

# Far longer than a press that writes to its connection takes, however
# busy the machine: one still running then is waiting for the server.
PRESS_SECONDS = 5


def start_display(test):
    """An X server of its own, ended after the test; its display's name
    and the server."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)

    def end():
        server.kill()
        server.wait()
    test.addCleanup(end)
    try:
        number = b""
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], START_SECONDS)[0]:
                test.fail("Xvfb gave no display number")
            chunk = os.read(read_end, 64)
            if not chunk:
                test.fail("Xvfb ended before it gave its display number")
            number += chunk
    finally:
        os.close(read_end)
    return ":" + number.decode().strip(), server


class XTestKeysTest(unittest.TestCase):

    def test_a_press_waits_for_no_answer_of_the_server(self):
        display, server = start_display(self)
        keys = XTestKeys(display)
        self.addCleanup(keys.close)
        # Each key the tests answer a cue with, in turn, on one thread (the
        # connection is not shared between threads).
        arrows = sorted({key for key, _ in CUES.values()})
        pressed = []
        press = threading.Thread(
            target=lambda: [pressed.append(keys.press(key)) for key in arrows],
            daemon=True)
        # From here the server answers nothing until the test ends (the
        # connection's close waits for it, and so does a press that waits).
        os.kill(server.pid, signal.SIGSTOP)
        self.addCleanup(press.join)
        self.addCleanup(os.kill, server.pid, signal.SIGCONT)
        press.start()
        press.join(PRESS_SECONDS)
        if len(pressed) < len(arrows):
            self.fail(f"a press of {arrows[len(pressed)]} waited for the X "
                      "server to answer")


if __name__ == "__main__":
    unittest.main()
