#!/usr/bin/env python3
"""The page's start, again and again, in Firefox ESR with a real Orca and
without: the start button pressed, the warm-up, the pre-roll and the opening
sound, cut by a key, and the first question, then the page loaded afresh.
All through, the tab's thread answers a script every few tens of
milliseconds, each within a bound that only a frozen page reaches: a page
that stops answering (as one that read the output's latency in a loop did,
its tab deadlocked in the browser's audio path) fails the test at once, and
the test prints where every thread of the browser's tab processes waits
(their wait channels, the main thread's kernel stack and its stack as gdb
reads it), so that a hang says where it is.

A few starts per run; ZUBIT_STARTS sets how many (20 to show that a fault
is gone):

    PYTHONPATH=tests ZUBIT_STARTS=20 ZUBIT_PAGE=build/web/zubit.html \\
        tests/web/zubit_web_freeze.py WithOrca
"""

import os
import subprocess
import sys
import time
import unittest

from web.zubit_web_e2e import PAGE, SOUND_LOG, SoundLog
from zubit_testing import browsers
from zubit_testing.private_pulse import PrivatePulse

# How CTest names these tests: each class, with Orca or without, in
# Firefox, in a process of its own (zubit_testing/discover.py).
CTEST = {"name": "web_freeze.firefox", "by": "class"}

STARTS = int(os.environ.get("ZUBIT_STARTS", "5"))
# A bound only a frozen page reaches: Firefox answers a script in
# milliseconds, and a page load in well under a second, even beside Orca.
ANSWER_SECONDS = 10
# How often the page is asked while it starts.
LOOK_SECONDS = 0.03
# How long the opening is listened to before the key that cuts it: past
# the warm-up and every sound of the start.
OPENING_SECONDS = 1.0
ASK = "return performance.now();"


class Starts:
    """A sound server and Firefox, the page started STARTS times in it."""

    def setUp(self):
        self.pulse = PrivatePulse()
        self.pulse.start()
        self.addCleanup(self.pulse.stop)
        self.set_up_browser()
        self.browser.answer_within(ANSWER_SECONDS)
        self.answers = 0

    def ask(self, seconds):
        """Asks the page for its clock every LOOK_SECONDS for `seconds`."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            self.browser.js(ASK)
            self.answers += 1
            time.sleep(LOOK_SECONDS)

    def until(self, look, what, seconds=30):
        until = time.monotonic() + seconds
        while True:
            found = look()
            self.answers += 1
            if found:
                return found
            if time.monotonic() > until:
                self.fail(f"{what} (waited {seconds} s)")
            time.sleep(LOOK_SECONDS)

    def start_once(self):
        self.browser.get("file://" + PAGE)
        self.until(lambda: self.browser.js(
            "return document.readyState === 'complete' && "
            "document.activeElement && document.activeElement.id === "
            "'start'"), "the start button did not take the focus")
        # Before the start, which decodes the sounds.
        self.browser.js(SOUND_LOG)
        sounds = SoundLog(self.browser)
        self.press("Return")
        self.until(lambda: sounds._read() or any(
            stem == "ts" for stem, _ in sounds.started),
            "the opening sound did not start")
        self.ask(OPENING_SECONDS)
        self.press("space")
        self.until(lambda: self.browser.js(
            "return document.querySelector('dialog[open]') !== null;"),
            "the key did not cut the opening for the first question")

    def test_the_page_answers_all_through_every_start(self):
        for start in range(STARTS):
            try:
                self.start_once()
            except browsers.Unanswered as e:
                self.fail(f"start {start + 1} of {STARTS}: the page froze "
                          f"after {self.answers} answers: {e}")
        print(f"{STARTS} starts, {self.answers} answers", file=sys.stderr)


class WithOrca(Starts, unittest.TestCase):
    """Firefox on a desktop of its own with Orca reading it, the keys real
    X key events, which Orca sees before the page does."""

    def set_up_browser(self):
        self.desktop, self.orca = browsers.desktop_with_orca(self, self.pulse)
        self.browser = browsers.Firefox(self.desktop.env, headless=False)
        self.addCleanup(self.browser.quit)

    def press(self, key):
        subprocess.run(["xdotool", "key", key], env=self.desktop.env,
                       check=True)


class WithoutOrca(Starts, unittest.TestCase):
    """Headless Firefox, no screen reader, the keys sent through
    Marionette."""

    KEYS = {"Return": "\ue007", "space": " "}

    def set_up_browser(self):
        self.browser = browsers.Firefox(self.pulse.env)
        self.addCleanup(self.browser.quit)

    def press(self, key):
        key = self.KEYS[key]
        self.browser.perform(browsers.key_actions(
            [("down", key), ("up", key)]))


if __name__ == "__main__":
    unittest.main()
