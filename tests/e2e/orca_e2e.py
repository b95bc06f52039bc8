#!/usr/bin/env python3
"""The game's own end-to-end runs (zubit_e2e.py), heard through a real Orca.

Orca listens on the test desktop from before the game starts
(screen_reader.py). Besides what those runs check through the
accessibility bus, Orca must have said, in its own words:

- at the start, with no key pressed, before anything else: Form1;
- for every dialog, its prompt whole, then the control with the focus: the
  default button of a message box, the entry of an input box;
- after every dialog that closes while the game goes on: Form1 again,
  before the next dialog.

    PYTHONPATH=tests ZUBIT_BINARY=build/test/zubit tests/e2e/orca_e2e.py FirstRunHeard.test_first_run
"""

import unittest

from e2e import zubit_e2e
from zubit_testing.screen_reader import Orca, sounds_like

# How CTest names these tests, each run in a process of its own, on an X11
# desktop and on a Wayland one (zubit_testing/discover.py).
CTEST = {"name": "e2e.orca", "variants": {"": {"ZUBIT_SESSION": "x11"},
                                    "wayland": {"ZUBIT_SESSION": "wayland"}}}

# Orca's words for the roles it names, as Debian 12's Orca says them.
BUTTON = "push button"
ENTRY = "text"
FORM1 = "Form1"


class HeardByOrca:
    """Mixed in before a zubit_e2e.GameTest: the same run with Orca."""

    def setUp(self):
        super().setUp()
        self.orca = Orca(self.desktop)
        self.addCleanup(self.orca.stop)
        self.orca.start()
        # Where the next thing to be checked is looked for in what Orca said.
        self.heard = self.orca.mark()

    def start_game(self, *args, **kwargs):
        mark = self.orca.mark()
        super().start_game(*args, **kwargs)
        first = self.orca.next_utterance(mark)
        self.assertIn(FORM1, first.text,
                      f"Orca's first words at the start: {first}")
        self.heard = first.index + 1

    def expect_message(self, prompt, default, buttons=("No", "Yes")):
        dialog = super().expect_message(prompt, default, buttons)
        self.expect_heard(prompt, f"{default} {BUTTON}")
        return dialog

    def expect_input(self, prompt):
        dialog = super().expect_input(prompt)
        # The entry is named by the prompt.
        self.expect_heard(f"{prompt} {ENTRY}")
        return dialog

    def expect_heard(self, prompt, then=None):
        """Orca has said `prompt` whole, and later what starts with
        `then`, since the last thing checked."""
        whole = sounds_like(prompt)
        prompt_said = self.orca.wait_for(
            lambda said: next((u for u in said if whole in u.words()), None),
            self.heard, f"the prompt {prompt!r} was not said whole")
        self.heard = prompt_said.index + 1
        if then is not None:
            then_said = self.orca.wait_for(
                lambda said: next((u for u in said
                                   if u.words().startswith(then)), None),
                self.heard, f"{then!r} was not said after {prompt!r}")
            self.heard = then_said.index + 1

    def close(self, dialog, key):
        mark = self.orca.mark()
        super().close(dialog, key)

        def form1_or_end(said):
            for utterance in said:
                if FORM1 in utterance.text:
                    return utterance
            # The last dialog ends the game, and Form1 with it.
            return False if self.game.poll() is not None else None
        form1 = self.orca.wait_for(form1_or_end, mark,
                                   "Form1 was not said after a dialog closed")
        if form1:
            self.heard = max(self.heard, form1.index + 1)


class FirstRunHeard(HeardByOrca, zubit_e2e.FirstRun):
    pass


class UnstoredHeard(HeardByOrca, zubit_e2e.Unstored):
    pass


if __name__ == "__main__":
    unittest.main()
