#!/usr/bin/env python3
"""The game's web page played by ear: a real Orca reads a real (not headless)
Chromium or Firefox ESR on a desktop of its own, and every key is a real X
key event (xdotool), so that Orca sees each key before the page does, as it
does a player's. No key of Orca's own is pressed.

What Orca says is read from its debug log (tests/zubit_testing/screen_reader.py). The
browser is asked only what no ear can tell: which sound starts (as in
zubit_web_e2e.py) and what an entry holds, through the web tests' drivers
(browsers.py): Chromium by chromedriver, Firefox through Marionette.

    PYTHONPATH=tests ZUBIT_PAGE=build/web/zubit.html tests/web/zubit_web_orca.py Chromium
"""

import subprocess
import sys
import time
import unittest

from zubit_testing import browsers
from zubit_testing.harness import poll_until
from zubit_testing.private_pulse import PrivatePulse
from zubit_testing.scenarios import new_record_prompt
from zubit_testing.screen_reader import sounds_like
from zubit_testing.scenarios import (
    CUE_STYLE_QUESTION, INSTRUCTIONS, INSTRUCTIONS_QUESTION, LEVEL_QUESTION,
    PLAY_AGAIN, READY_QUESTION, SOUND_CARD_QUESTION, play_hits)
from web.zubit_web_e2e import ENDED_LINE, PAGE, SOUND_LOG, SoundLog

# How CTest names these tests: each class, one browser, in a process of its
# own (zubit_testing/discover.py).
CTEST = {"name": "web_orca", "by": "class"}

# How long a box is listened to after its default is named, before it is
# answered: a prompt said again comes within a few tens of milliseconds.
LISTEN_SECONDS = 1.0

# Orca's words, as Debian 12's Orca says them.
BUTTON = "push button"
FORM1 = "Form1"
BROWSE_MODE = "Browse mode"
START_BUTTON = "Start zubit push button"


class HeardBox:
    """What Orca said while one box was open."""

    def __init__(self, prompt, said):
        self.prompt = prompt
        self.said = said

    def times_said(self):
        """How many utterances held the prompt whole."""
        whole = sounds_like(self.prompt)
        return sum(1 for u in self.said if whole in u.words())

    def line_counts(self):
        """Each line of the prompt with how many times it was said, and how
        many times it stands in the prompt itself."""
        heard = " ".join(u.words() for u in self.said)
        whole = sounds_like(self.prompt)
        return [(line, heard.count(line), whole.count(line))
                for line in (sounds_like(line)
                             for line in self.prompt.splitlines()) if line]


class PageHeard:
    """The page, a browser (`Browser`) and Orca on a desktop of their own,
    all gone afterwards."""

    Browser = None

    def setUp(self):
        self.pulse = PrivatePulse()
        self.pulse.start()
        self.addCleanup(self.pulse.stop)
        self.desktop, self.orca = browsers.desktop_with_orca(self, self.pulse)
        self.loaded = self.orca.mark()
        self.browser = self.Browser(self.desktop.env, headless=False)
        self.addCleanup(self.browser.quit)
        self.browser.get("file://" + PAGE)
        self.until(lambda: self.browser.js(
            "return document.readyState === 'complete'"), "the page loaded")
        # Before the start, which decodes the sounds.
        self.browser.js(SOUND_LOG)
        self.sounds = SoundLog(self.browser)
        self.heard = self.orca.mark()
        self.boxes = []

    def until(self, look, what):
        return poll_until(look, what)

    def press(self, *keys):
        """Real key events: from here on Orca's words are the answer's."""
        self.heard = self.orca.mark()
        subprocess.run(["xdotool", "key", "--delay", "30", *keys],
                       env=self.desktop.env, check=True)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text],
                       env=self.desktop.env, check=True)

    def said_after(self, start, words, what):
        """The first utterance after the mark `start` that holds `words`."""
        return self.orca.wait_for(
            lambda said: next((u for u in said if words in u.words()), None),
            start, what)

    # A box, as the player hears it.

    def expect_box(self, prompt, then):
        """Waits for the prompt of the box that the last key opened, said
        whole, then for `then`, the focus in the box; listens on, and
        returns what was said by then."""
        opened = self.heard
        said = self.said_after(opened, sounds_like(prompt),
                               f"the prompt {prompt!r} was not said whole")
        self.said_after(said.index, then,
                        f"{then!r} was not said after {prompt!r}")
        time.sleep(LISTEN_SECONDS)
        box = HeardBox(prompt, self.orca.said(opened))
        self.boxes.append(box)
        print(f"box {sounds_like(prompt)[:50]!r}: prompt said "
              f"{box.times_said()} time(s), then {then!r}", file=sys.stderr)
        self.assertEqual(box.times_said(), 1,
                         f"{prompt!r} was said {box.times_said()} times: "
                         f"{box.said}")
        for line, heard, written in box.line_counts():
            self.assertEqual(heard, written, f"the line {line!r} of "
                             f"{prompt!r} was said {heard} times")
        return box

    def answer(self, prompt, default, button, place=0):
        """A message box: its prompt, then its default named; `button` is
        `place` Tabs to the right of the default."""
        self.expect_box(prompt, f"{default} {BUTTON}")
        if place:
            self.press(*["Tab"] * place)
            self.said_after(self.heard, f"{button} {BUTTON}",
                            f"Tab did not reach {button}")
        self.press("Return")

    def enter(self, prompt, text):
        """An entry: its prompt once, as the entry's name; the letters
        typed reach it."""
        self.expect_box(prompt, sounds_like(prompt))
        self.type_text(text)
        self.until(lambda: self.browser.js(
            "return document.activeElement.value;") == text,
            f"the entry of {prompt!r} did not take {text!r}")
        self.press("Return")

    def form1_named(self, since, until=None):
        """The utterances that named Form1 between two marks."""
        said = self.orca.said(since)
        if until is not None:
            said = said[:until - since]
        return [u for u in said if FORM1 in u.text]

    def expect_form1(self):
        """Form1 named, once, after the last key."""
        self.said_after(self.heard, FORM1, "Form1 was not named")
        time.sleep(LISTEN_SECONDS)
        named = self.form1_named(self.heard)
        self.assertEqual(len(named), 1, f"Form1 named {named}")

    # The run.

    def test_first_run_and_a_scoring_game(self):
        # On load, with no key: the focused start button, its name and role.
        self.orca.wait_for(
            lambda said: START_BUTTON in " ".join(
                u.words() for u in said if u.say_all) or None,
            self.loaded, "the start button was not read")
        self.press("Return")
        self.expect_form1()
        # The opening sound, cut by a key that Form1 takes.
        self.assertEqual(self.sounds.next_sound({"ts"}), "ts")
        started = self.heard
        self.press("space")
        # The focus stayed on Form1 from the start to the opening's end: a
        # focus taken away and given back would name it again.
        named = self.form1_named(started, self.heard)
        self.assertEqual(len(named), 1, f"Form1 named {named} before the "
                         "first question")

        self.answer(INSTRUCTIONS_QUESTION, "Yes", "Yes")
        self.answer(INSTRUCTIONS, "Yes", "No", 1)
        self.answer(SOUND_CARD_QUESTION, "No", "No")
        self.enter(CUE_STYLE_QUESTION, "t")
        self.enter(LEVEL_QUESTION, "3")
        self.answer(READY_QUESTION, "Yes", "Yes")
        self.expect_form1()

        # The arrows reach the game: three hits, then a miss.
        self.assertEqual(self.sounds.next_sound({"start"}), "start")
        play_hits(self, self.sounds, 3)
        self.enter(new_record_prompt(3, "beginner"), "Ann")
        self.answer(PLAY_AGAIN, "Yes", "No", 1)
        ended = self.said_after(self.heard, ENDED_LINE,
                                "the end was not said")
        # Browse mode only once the page has left the game.
        self.assertFalse([u for u in self.orca.said(started)
                          if BROWSE_MODE in u.text and u.index < ended.index],
                         "Orca went back to browse mode")
        self.assertIn("zubit.fl3", self.browser.js(
            "return Object.keys(localStorage).join(' ');"))


class Chromium(PageHeard, unittest.TestCase):
    Browser = browsers.Chromium


class Firefox(PageHeard, unittest.TestCase):
    Browser = browsers.Firefox


if __name__ == "__main__":
    unittest.main()
