#!/usr/bin/env python3
"""The terminal game (terminal_e2e.py) heard through a real Fenrir, the
console screen reader, in its PTY mode: tmux runs Fenrir, Fenrir runs the
shell on a pseudo-terminal of its own and passes the keys on, and speaks
what changes on the screen through a speech-dispatcher of the test's own,
to espeak-ng and ALSA's null device. What it said is read from that
speech-dispatcher's log, every message as it was handed to the
synthesizer. No review key is ever pressed: each prompt must be spoken
whole as it comes.

    PYTHONPATH=tests ZUBIT_BINARY=build/test/zubit tests/e2e/fenrir_e2e.py Heard.test_first_run
"""

import os
import re
import shlex
import string
import subprocess
import unittest

from zubit_testing.harness import poll_until
from e2e import terminal_e2e
from zubit_testing.screen_reader import (speech_dispatcher_log,
                           start_speech_dispatcher)
from zubit_testing.scenarios import (
    CUE_STYLE_QUESTION, INSTRUCTIONS, INSTRUCTIONS_QUESTION, LEVEL_QUESTION,
    PLAY_AGAIN, READY_QUESTION, SOUND_CARD_QUESTION, today)

# How CTest names these tests, each run in a process of its own
# (zubit_testing/discover.py).
CTEST = {"name": "e2e.fenrir"}

# Fenrir as a player on the console has it, in its PTY mode, but for the
# machine: speech through speech-dispatcher's espeak-ng; no sound icons,
# braille, remote control socket or spelling check; its debug log, if any,
# in the test's folder.
SETTINGS = """\
[sound]
enabled=False
driver=dummyDriver
theme=default
volume=1.0
[speech]
enabled=True
driver=speechdDriver
rate=0.75
pitch=0.5
capitalPitch=0.9
volume=1.0
module=espeak-ng
voice=
language=
autoReadIncoming=True
[braille]
enabled=False
driver=dummyDriver
layout=en
flushMode=word
flushTimeout=3
cursorFocusMode=page
fixCursorOnCell=-1
cursorFollowMode=review
panSizeHorizontal=0
[screen]
driver=ptyDriver
encoding=auto
screenUpdateDelay=0.05
suspendingScreen=
autodetectSuspendingScreen=False
[keyboard]
driver=ptyDriver
device=ALL
grabDevices=False
ignoreShortcuts=False
keyboardLayout=pty
charEcho=False
charDeleteEcho=True
wordEcho=False
interruptOnKeyPress=False
interruptOnKeyPressFilter=
doubleTapTimeout=0.2
[general]
debugLevel=0
debugMode=File
debugFile={folder}/fenrir.log
punctuationProfile=default
punctuationLevel=some
respectPunctuationPause=True
newLinePause=True
numberOfClipboards=10
clipboardExportPath={folder}/clipboard
emoticons=True
fenrirKeys=KEY_KP0,KEY_META,KEY_INSERT
scriptKey=KEY_COMPOSE
timeFormat=%%H:%%M:%%P
dateFormat=%%A, %%B %%d, %%Y
autoSpellCheck=False
spellCheckLanguage=en_US
scriptPath=/usr/share/fenrirscreenreader/scripts
commandPath=
attributeFormatString=
autoPresentIndent=False
hasAttributes=False
shell={shell}
[focus]
cursor=True
highlight=False
[remote]
enable=False
driver=dummyDriver
port=22447
socketpath={folder}/
enableSettingsRemote=False
enableCommandRemote=False
[barrier]
enabled=False
leftBarriers=
rightBarriers=
[review]
lineBreak=True
endOfScreen=True
leaveReviewOnCursorChange=True
leaveReviewOnScreenChange=True
[promote]
enabled=False
inactiveTimeoutSec=120
list=
[time]
enabled=False
presentTime=True
presentDate=True
delaySec=0
onMinutes=00,30
announce=True
interrupt=False
"""

# speech-dispatcher's line for each message it is given.
QUEUED = re.compile(r"Queueing message \|(.*?)\| with priority")
# The marks that Fenrir, at its punctuation level "some", says as words.
SPOKEN_MARKS = {"-": "dash", "$": "dollar", "~": "tilde", "+": "plus",
                "*": "star", "/": "slash", "\\": "backslash", "@": "at"}


# The marks it keeps for the pause they make; it drops every other one.
PAUSES = "'.,;:?!"


def heard(text):
    """`text` as Fenrir says it: its marks in words or left out, its line
    ends as pauses; compared as words, without the pauses."""
    for mark in string.punctuation:
        if mark in SPOKEN_MARKS:
            text = text.replace(mark, f" {SPOKEN_MARKS[mark]} ")
        elif mark not in PAUSES:
            text = text.replace(mark, " ")
    return " ".join(word for word in text.split() if word != ",")


class Heard(terminal_e2e.TerminalGame):
    """The terminal game with Fenrir between tmux and the shell."""

    def pane(self, shell):
        folder = os.path.join(self.tmp, "fenrir")
        os.mkdir(folder)
        self.speech_folder = folder

        def spawn(argv, output):
            log = open(os.path.join(folder, output), "wb")
            self.addCleanup(log.close)
            process = subprocess.Popen(argv, stdout=log,
                                       stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL)
            self.addCleanup(process.wait)
            self.addCleanup(process.terminate)
        socket = start_speech_dispatcher(folder, spawn, log_level=5)
        settings = os.path.join(folder, "settings.conf")
        with open(settings, "w") as f:
            f.write(SETTINGS.format(folder=folder, shell=shlex.join(shell)))
        self.heard_upto = 0
        return shlex.join(["env", "SPEECHD_ADDRESS=unix_socket:" + socket,
                           "fenrir", "-s", settings])

    def said(self):
        """Everything Fenrir has given speech-dispatcher to speak, as
        heard()."""
        try:
            with open(speech_dispatcher_log(self.speech_folder), "rb") as f:
                log = f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return []
        return [heard(text) for text in QUEUED.findall(log)]

    def expect_heard(self, text):
        """Waits until Fenrir has said `text` whole in one message, after
        the last one checked; returns that message."""
        words = heard(text)
        said = []

        def look():
            said[:] = self.said()
            for index in range(self.heard_upto, len(said)):
                if words in said[index]:
                    self.heard_upto = index + 1
                    return said[index]
            return None
        return poll_until(look, lambda: f"Fenrir did not say {words!r} whole;"
                          f" it said {said[self.heard_upto:]!r}",
                          interval=0.1)

    def expect_message(self, prompt, default, buttons=("No", "Yes")):
        dialog = super().expect_message(prompt, default, buttons)
        # The prompt and its question in one breath, the default in words.
        self.expect_heard(prompt + "\n" + dialog.question)
        if len(buttons) > 1:
            self.assertTrue(dialog.question.endswith(
                f"Enter for {default}?"), dialog.question)
        return dialog

    def expect_input(self, prompt):
        dialog = super().expect_input(prompt)
        self.expect_heard(prompt)
        return dialog

    def test_first_run(self):
        """A first run with the instructions read twice, a game of two hits
        answered by the arrows through Fenrir, a record's name typed, the
        report asked again with c (Fenrir keeps Escape), and No."""
        self.start_game("--terminal")
        self.expect_heard("Form1")
        # No settings file: the five spaces, then the opening sound.
        self.assertEqual([self.sounds.next_sound() for _ in range(5)],
                         ["space"] * 5)
        self.skip_opening_sound()
        self.answer(self.expect_message(INSTRUCTIONS_QUESTION, "Yes"), "Yes")
        # Read again: the same lines, every one of them said again.
        self.answer(self.expect_message(INSTRUCTIONS.rstrip("\n"), "Yes"),
                    "Yes")
        self.answer(self.expect_message(INSTRUCTIONS.rstrip("\n"), "Yes"),
                    "No")
        self.answer(self.expect_message(SOUND_CARD_QUESTION, "No"), "No")
        self.enter(self.expect_input(CUE_STYLE_QUESTION), "v")
        self.enter(self.expect_input(LEVEL_QUESTION), "2")
        self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")
        self.assertEqual(self.sounds.next_sound(), "start")
        self.play_hits(2)
        self.assertEqual([self.sounds.next_sound() for _ in range(2)],
                         ["one"] * 2)
        date = today()
        self.enter(self.expect_input(
            "Your score of  2 is the new record for the regular level\n"
            "Please enter your name\n"), "Ann Lee")
        buttons = ("Yes", "No", "Cancel")
        self.answer(self.expect_message(PLAY_AGAIN, "Yes", buttons), "Cancel")
        # Cancel: the whole report, said whole.
        report = ("Your score is  2\n"
                  "The record score for the regular level is  2\n"
                  f"By Ann Lee\nOn {date}\n\n" + PLAY_AGAIN)
        self.answer(self.expect_message(report, "Yes", buttons), "No")
        self.assertEqual(self.game_ended(), 0)
        self.assertEqual(self.files()["zubit.fl2"],
                         b"Ann Lee\r\n 2 \r\n" + date.encode() + b"\r\n")
        self.assertEqual(self.terminal_settings(), self.before)


if __name__ == "__main__":
    unittest.main()
