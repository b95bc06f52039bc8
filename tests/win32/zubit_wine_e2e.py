#!/usr/bin/env python3
"""The Windows game from its release zip, under wine on a desktop of its own,
as a blind player meets it on Windows.

Every dialog is read through the Win32 API by a Windows-side driver
(zubit_e2e_driver.exe, beside zubit.exe under wine): its title, static
texts, buttons, default button (by its BS_DEFPUSHBUTTON style), the control
that has the keyboard focus, and, where wine's oleacc answers, what the
accessibility API names it. Answers are real key presses (xdotool) to the
window that has the focus, once the display has given the dialog the focus
too, or button clicks (BM_CLICK) through the driver.
Which sound the game plays is seen by watching the game folder for the
opening of each sound file, which the MCI device opens as it plays; when
it is heard, from the recording of a private PulseAudio server's null sink,
through which wine plays.

Each test runs alone in its own wine session (wine_desktop.py), with these
in the environment:

    ZUBIT_WINE_RUN     the build's wine wrapper
    ZUBIT_WINESERVER   wine's server, to end the session afterwards
    ZUBIT_E2E_WINEPREFIX  the wine prefix of the sessions
    ZUBIT_ZIP          the release zip
    ZUBIT_DRIVER       zubit_e2e_driver.exe

    zubit_wine_e2e.py FirstRun.test_first_run
"""

import array
import json
import os
import re
import subprocess
import sys
import time
import unittest
import wave
import zipfile

from zubit_testing.desktop import Desktop
from zubit_testing.harness import poll_until
from zubit_testing import scenarios
from zubit_testing.wine_desktop import end_wine_session, wine_env
from zubit_testing import private_pulse
from zubit_testing.desktop_game import SoundWatch
from zubit_testing.on_time import OnTime, sleep_until
from zubit_testing.xtest_keys import XTestKeys
from zubit_testing.harness import EXIT_SECONDS
from zubit_testing.scenarios import (
    CUE_STYLE_QUESTION, INSTRUCTIONS_QUESTION, LEVEL_QUESTION, PLAY_AGAIN,
    READY_QUESTION, play_hits, set_up_game)

# How CTest names these tests, each run in a process of its own
# (zubit_testing/discover.py).
CTEST = {"name": "wine_e2e"}

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.environ.get("ZUBIT_WINE_RUN", "wine-run")
ZIP = os.environ.get("ZUBIT_ZIP", "zubit-windows.zip")
DRIVER = os.environ.get("ZUBIT_DRIVER", "zubit_e2e_driver.exe")

# Form1 in twips (1440 to the inch) at wine's 96 dots per inch.
FORM1_PIXELS = {"left": 1140 * 96 // 1440, "top": 1515 * 96 // 1440,
                "width": 6690 * 96 // 1440, "height": 4140 * 96 // 1440}
# Time for a dialog that a key closes to be gone, when the next one may be
# the same question again.
SETTLE_SECONDS = 0.5
# The roles the accessibility API gives a push button and an entry.
ROLE_PUSH_BUTTON = 43
ROLE_TEXT = 42


def crlf(text):
    """A prompt as a Windows dialog shows it: each line break as CR LF."""
    return text.replace("\n", "\r\n")


class Driver:
    """The Windows-side driver: one command a line, one JSON answer each."""

    def __init__(self, desktop, env):
        self.process = desktop.spawn([WINE_RUN, DRIVER], env=env,
                                     stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)

    def ask(self, *words):
        line = " ".join(str(word) for word in words) + "\n"
        self.process.stdin.write(line.encode())
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise AssertionError(f"the driver ended at {line.strip()!r}")
        reply = json.loads(answer)
        if "error" in reply:
            raise AssertionError(reply["error"])
        return reply

    def quit(self):
        try:
            self.process.stdin.write(b"quit\n")
            self.process.stdin.close()
            self.process.wait(EXIT_SECONDS)
        except (OSError, subprocess.TimeoutExpired):
            pass


class WineGameTest(unittest.TestCase):
    """A desktop, a wine session, the unpacked zip as the game folder, and
    the game started from another folder; all gone afterwards."""

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)
        self.desktop.start()
        self.wine_env = wine_env(self.desktop)
        # A session left by another test would hold the windows of another
        # display.
        end_wine_session()
        self.addCleanup(end_wine_session)
        self.folder = os.path.join(self.desktop.tmp, "game")
        with zipfile.ZipFile(ZIP) as release:
            release.extractall(self.folder)
        self.shipped = set(os.listdir(self.folder))
        # The shortcut's start folder, which the game must not write to.
        self.elsewhere = os.path.join(self.desktop.tmp, "elsewhere")
        os.mkdir(self.elsewhere)
        self.game = None
        self.driver = None

    def start_game(self):
        self.game = self.desktop.spawn(
            [WINE_RUN, os.path.join(self.folder, "zubit.exe")],
            cwd=self.elsewhere, env=self.wine_env)
        self.driver = Driver(self.desktop, self.wine_env)
        self.addCleanup(self.driver.quit)

    def watch_sounds(self, pulse=None):
        """The sounds the game plays, in order. The MCI control opens a
        sound only where Windows has a sound device: wine gets one from a
        private PulseAudio server with a null sink (`pulse`, started here
        unless given)."""
        if pulse is None:
            pulse = private_pulse.PrivatePulse()
            self.addCleanup(pulse.stop)
            pulse.start()
        self.wine_env.update({name: value for name, value in pulse.env.items()
                              if name.startswith("PULSE_")})
        # The MCI control opens each sound twice as it plays it: once to
        # check that it is a whole WAV file, then through MCI.
        watch = SoundWatch(self.folder, opens_per_sound=2)
        self.addCleanup(watch.close)
        return watch

    def press(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "30", *keys],
                       env=self.desktop.env, check=True)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text],
                       env=self.desktop.env, check=True)

    def files(self):
        """The files the game wrote into its folder."""
        result = {}
        for name in set(os.listdir(self.folder)) - self.shipped:
            with open(os.path.join(self.folder, name), "rb") as f:
                result[name] = f.read()
        return result

    def ended(self):
        try:
            status = self.game.wait(EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail(f"the game was still running {EXIT_SECONDS} s later")
        self.assertEqual(os.listdir(self.elsewhere), [],
                         "the game wrote outside its folder")
        return status

    def wait_form1(self):
        """Form1 has the keyboard focus, for Windows and for the display."""
        try:
            form1 = self.driver.ask("form1")
        except AssertionError as error:
            raise AssertionError(f"{error}: {self.driver.ask('state')}")

        def x_focus():
            found = subprocess.run(
                ["xdotool", "getwindowfocus", "getwindowname"],
                env=self.desktop.env, capture_output=True, text=True)
            return found.stdout.strip() == "Form1" or None
        self.until(x_focus, "the display never gave Form1 the focus")
        return form1

    def x_focus(self):
        """The X window that has the display's input focus."""
        found = subprocess.run(["xdotool", "getwindowfocus"],
                               env=self.desktop.env, capture_output=True,
                               text=True, check=True)
        return int(found.stdout)

    def focused_dialog(self):
        """The dialog that has the keyboard focus, for Windows and for the
        display. Windows activates a new dialog at once; the display gives
        it the focus only after a round trip through the window manager
        (its map, openbox's WM_TAKE_FOCUS, wine's answer), some tens of
        milliseconds later. Until then the focus is on openbox's own
        window, since the dialog before it is gone, and a key typed then
        reaches no wine window at all: on Windows, where the display's
        focus is Windows' own, there is no such gap."""
        dialog = self.driver.ask("dialog")
        window = dialog["x11_window"]
        self.assertIsNotNone(window, "wine named no X window of the dialog")
        self.until(lambda: self.x_focus() == window,
                   lambda: f"the display never gave the dialog the focus: "
                           f"{self.x_focus():#x} has it, not {window:#x}")
        return dialog

    def until(self, look, what):
        return poll_until(look, what, seconds=EXIT_SECONDS)

    def skip_opening_sound(self):
        self.wait_form1()
        self.press("space")

    # Dialogs, checked as a screen reader finds them.

    def check_accessible(self, control, name, role):
        # Wine's oleacc may give no object at all; Windows always does.
        if control["accessible"] is not None:
            self.assertEqual(control["accessible"],
                             {"name": name, "role": role})

    def expect_message(self, prompt, default, buttons=("Yes", "No")):
        dialog = self.focused_dialog()
        self.assertEqual(dialog["title"], " ")
        self.assertEqual(dialog["texts"], [crlf(prompt)])
        self.assertEqual(dialog["buttons"], list(buttons))
        self.assertEqual(dialog["default"], [default])
        self.assertEqual((dialog["focus"]["class"], dialog["focus"]["text"]),
                         ("Button", default))
        self.check_accessible(dialog["focus"], default, ROLE_PUSH_BUTTON)
        return dialog

    def answer(self, dialog, button):
        """Moves the focus to `button` with Tab, then presses Return."""
        for _ in range(len(dialog["buttons"]) + 2):
            if self.driver.ask("dialog")["focus"]["text"] == button:
                break
            self.press("Tab")
        self.assertEqual(self.driver.ask("dialog")["focus"]["text"], button)
        self.press("Return")
        self.driver.ask("gone", dialog["hwnd"])

    def click(self, dialog, button):
        self.driver.ask("click", dialog["hwnd"], button)
        self.gone(dialog)

    def gone(self, dialog):
        self.driver.ask("gone", dialog["hwnd"])

    def expect_input(self, prompt):
        dialog = self.focused_dialog()
        self.assertEqual(dialog["title"], " ")
        self.assertEqual(dialog["texts"], [crlf(prompt)])
        self.assertEqual(dialog["buttons"], ["OK", "Cancel"])
        self.assertEqual(dialog["default"], ["OK"])
        # The entry has the focus, is empty, and takes 255 characters.
        self.assertEqual((dialog["focus"]["class"], dialog["focus"]["text"]),
                         ("Edit", ""))
        self.assertEqual(dialog["entry"]["limit"], 255)
        self.check_accessible(dialog["focus"], crlf(prompt), ROLE_TEXT)
        return dialog

    def enter(self, dialog, text):
        if text:
            self.type_text(text)
            typed = []

            def arrived():
                typed[:] = [self.driver.ask("dialog")["entry"]["text"]]
                return typed[0] == text
            self.until(arrived, lambda: f"{text!r} did not reach the entry, "
                                        f"which holds {typed[0]!r}")
        self.press("Return")
        self.gone(dialog)

    def enter_through_the_driver(self, dialog, text):
        """Puts `text` into the entry as UTF-16 through the driver, then
        presses Return: xdotool's typing of a letter its keyboard map lacks
        remaps a key under wine's feet."""
        self.assertEqual(self.driver.ask("settext", dialog["hwnd"], text),
                         {"text": text})
        self.enter(dialog, "")

    def play_hits(self, sounds, hits):
        play_hits(self, sounds, hits)

    def set_up_game(self, style, level, instructions_default):
        """The setup answered as a player who knows the game; returns once
        Form1 has the keyboard again."""
        set_up_game(self, style, level, instructions_default)
        self.wait_form1()


class FirstRun(WineGameTest):
    def test_first_run(self):
        """A fresh folder: every setup question, a time-out, the report."""
        self.start_game()
        form1 = self.wait_form1()
        self.assertEqual({k: form1[k] for k in FORM1_PIXELS}, FORM1_PIXELS)
        self.press("space")

        scenarios.read_the_instructions(self, turn_page=self.click)
        # The box is gone a moment before the answer is stored.
        dialog = scenarios.the_synthesizer_question(self, "Yes")
        # "x" is no cue style: the question comes again.
        self.enter(dialog, "x")
        dialog = self.expect_input(CUE_STYLE_QUESTION)
        # Escape cancels what was typed: "", which is voice.
        self.type_text("x")
        self.press("Escape")
        self.gone(dialog)
        self.enter(self.expect_input(LEVEL_QUESTION), "1")
        self.expect_message(READY_QUESTION, "Yes")
        # A Yes/No box has no Cancel: after Escape it is still there (wine
        # closes it, and the host shows it again).
        self.press("Escape")
        time.sleep(SETTLE_SECONDS)
        self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")

        # No key: the start sound and the first cue run out; a miss.
        self.wait_form1()
        self.click(scenarios.the_report_twice(self, scenarios.report(0)), "No")

        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), {"zubit.cfg": b" 2 \r\n"})


class Record(WineGameTest):
    def test_hits_set_a_record_that_the_next_game_reports(self):
        sounds = self.watch_sounds()
        scenarios.write_files(self.folder, {"zubit.cfg": b" 1 \r\n"})
        self.shipped.add("zubit.cfg")
        self.start_game()
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()

        # A name with an accent is stored in UTF-8 and shown as typed.
        record = scenarios.a_record_of_three(
            self, sounds, 'Zoë, "Q"', enter_name=self.enter_through_the_driver)
        self.answer(self.expect_message(PLAY_AGAIN, "Yes",
                                        scenarios.YES_NO_CANCEL), "Yes")
        self.assertEqual(self.files(), {"zubit.fl2": record.stored()})

        self.click(scenarios.the_record_reported(self, sounds, record), "No")
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), {"zubit.fl2": record.stored()})


class Closing(WineGameTest):
    def test_closing_form1_during_a_wait_ends_the_run(self):
        stored = {"zubit.cfg": b" 1 \r\n",
                  "zubit.fl3": b"Old\r\n 0 \r\n01-01-2020\r\n"}
        scenarios.write_files(self.folder, stored)
        self.shipped |= set(stored)
        self.start_game()
        self.skip_opening_sound()
        self.set_up_game("v", "3", "No")

        # The start sound's key wait: the window manager's Alt+F4 closes
        # Form1, and the run ends there with nothing stored.
        self.press("alt+F4")
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), {})
        self.assertEqual(scenarios.read_files(self.folder, stored), stored)


class SecondGame(WineGameTest):
    def test_a_second_game_in_the_folder_says_so_and_ends(self):
        """zubit.exe started again while it runs (a double-click twice) says
        so in a box and ends; the first plays on, its files whole."""
        stored = {"zubit.cfg": b" 1 \r\n",
                  "zubit.fl3": b"Old\r\n 4 \r\n01-01-2020\r\n"}
        scenarios.write_files(self.folder, stored)
        self.shipped |= set(stored)
        self.start_game()
        self.skip_opening_sound()
        first = self.expect_message(INSTRUCTIONS_QUESTION, "No")

        second = self.desktop.spawn(
            [WINE_RUN, os.path.join(self.folder, "zubit.exe")],
            cwd=self.elsewhere, env=self.wine_env, stderr=subprocess.PIPE)
        # The folder as Windows names it, on wine's drive for the root.
        folder = "Z:" + self.folder.replace("/", "\\") + "\\"
        why = f"another game is already running in the folder {folder}"
        said = f"zubit cannot start: {why}."
        # The first game's question has the focus until the box comes.
        self.until(lambda: self.driver.ask("dialog")["texts"] == [said],
                   "the second game said nothing in a box")
        self.answer(self.expect_message(said, "OK", ("OK",)), "OK")
        self.assertIn(f"zubit: {why}",
                      scenarios.refused_second_game(self, second).splitlines())

        # The first plays on: its question answered, the next ones come;
        # closing Form1 in the start sound's key wait ends it.
        self.click(first, "No")
        self.enter(self.expect_input(CUE_STYLE_QUESTION), "v")
        self.enter(self.expect_input(LEVEL_QUESTION), "3")
        self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")
        self.wait_form1()
        self.press("alt+F4")
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), {})
        self.assertEqual(scenarios.read_files(self.folder, stored), stored)


# The game's response windows, read from the game's own tables: each cue's
# slot (the game's sounds and their slots) and the starting allowance of
# each level, in hundredths (the game loop's).
GAME_SOUNDS = os.path.join(HERE, "..", "..", "src", "sound", "game_sounds.h")
GAME_LOOP = os.path.join(HERE, "..", "..", "src", "game", "game_loop.cpp")


def response_windows(level):
    """Each cue's window at the start of a game of `level` (1 to 3), in
    seconds, by its stem."""
    with open(GAME_SOUNDS, encoding="utf-8") as f:
        sounds = f.read()
    with open(GAME_LOOP, encoding="utf-8") as f:
        loop = f.read()
    allowances = re.search(r"kStartingAllowance\[\] = \{(.*?)\};",
                           loop, re.S).group(1)
    allowance = int(allowances.split(",")[level - 1]) / 100
    cues = re.findall(r'^inline constexpr SoundSlot k\w+\{"(\w+)", '
                      r'([0-9.]+), kCue\};', sounds, re.M)
    if len(cues) != 6:
        raise AssertionError(f"six cues expected in {GAME_SOUNDS}: {cues}")
    return {stem: float(length) + allowance for stem, length in cues}


class Onsets:
    """When each cue begins at the sink: the recording of its monitor, and
    the sounds' files, each of whose first loud sample is its onset."""

    # A sample louder than this is sound; the tones peak at 29000.
    THRESHOLD = 1000
    # The quiet before an onset: longer than the gaps between two samples
    # of a tone over the threshold, shorter than the silence between a
    # feedback's last sound and the cue after it.
    QUIET = 0.002
    # How far either side of the moment the game opened the cue's file an
    # onset is looked for: the previous sound, which the cue's open closes,
    # may sound until then, and the cue's first frame reaches the sink a few
    # milliseconds after it.
    SPAN = 0.1

    def __init__(self, capture, folder, stems):
        """Reads the files of `stems` in `folder` now: the game's sounds are
        told apart by the opens of their files, which would count a read
        during the game."""
        self.capture = capture
        self.lead_ins = {stem: self._lead_in(os.path.join(folder, stem))
                         for stem in stems}

    @classmethod
    def _lead_in(cls, path):
        """How long the sound file `path`.wav runs before its first loud
        sample."""
        with wave.open(path + ".wav") as sound:
            samples = array.array("h", sound.readframes(sound.getnframes()))
            channels, rate = sound.getnchannels(), sound.getframerate()
        first = next(i for i, s in enumerate(samples)
                     if abs(s) > cls.THRESHOLD)
        return first // channels / rate

    def first_frame(self, stem, opened):
        """When the first frame of the sound `stem`, whose file the game
        opened at `opened` (time.monotonic()), reached the sink: the last
        onset within SPAN of `opened`, less the file's lead-in."""
        rate = self.capture.pulse.rate
        channels = self.capture.pulse.channels
        # Waits until the monitor has given all of the span.
        poll_until(lambda: self.capture.raw() and self.capture.frame_time(
                       len(self.capture.raw()) // (2 * channels) - 1)
                   > opened + self.SPAN,
                   "the sink's monitor gave no more sound")
        samples = array.array("h", self.capture.raw())
        frames = len(samples) // channels
        begin = self._frame_at(opened - self.SPAN, frames)
        end = self._frame_at(opened + self.SPAN, frames)
        quiet = int(self.QUIET * rate)
        loud = [any(abs(samples[i * channels + c]) > self.THRESHOLD
                    for c in range(channels)) for i in range(begin, end)]
        onsets = [i for i in range(quiet, len(loud))
                  if loud[i] and not any(loud[i - quiet:i])]
        if not onsets:
            raise AssertionError(f"{stem} was not heard at the sink")
        return (self.capture.frame_time(begin + onsets[-1])
                - self.lead_ins[stem])

    def _frame_at(self, moment, frames):
        low, high = 0, frames
        while low < high:
            middle = (low + high) // 2
            if self.capture.frame_time(middle) < moment:
                low = middle + 1
            else:
                high = middle
        return low


class HeardWindow(WineGameTest):
    # Where the keys fall against the window's end as heard: hits this
    # early, then one miss this late.
    HIT_BEFORE = 0.005
    MISS_AFTER = 0.015
    HITS = 4

    def test_each_window_counts_from_when_its_cue_reaches_the_sink(self):
        """An expert game of tones, answered by ear: each cue's window, as
        the player hears it, ends that long after the cue's first frame
        reached the sink. Keys sent 5 ms before that end are hits; a key
        sent 15 ms after it is a miss, which ends the game. A device that
        reported more delay than its output holds would take the late key;
        one whose window counted from before its sound is heard would miss
        the early ones."""
        stored = {"zubit.cfg": b" 1 \r\n",
                  "zubit.fl1": b"Old\r\n 50 \r\n01-01-2020\r\n"}
        scenarios.write_files(self.folder, stored)
        self.shipped |= set(stored)
        pulse = private_pulse.PrivatePulse()
        self.addCleanup(pulse.stop)
        pulse.start()
        # A sink kept busy mixes at a short latency, as one that plays.
        pulse.keep_busy()
        capture = pulse.capture()
        capture.start()
        self.addCleanup(capture.stop)
        onsets = Onsets(capture, self.folder, scenarios.CUES)
        sounds = self.watch_sounds(pulse)
        keyboard = XTestKeys(self.desktop.env["DISPLAY"])
        self.addCleanup(keyboard.close)
        windows = response_windows(1)

        self.start_game()
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()
        self.set_up_game("t", "1", "No")
        # The start sound runs out, so that the first cue follows silence.
        self.assertEqual(sounds.next_sound(), "start")
        late = [-self.HIT_BEFORE] * self.HITS + [self.MISS_AFTER]
        for number, after_end in enumerate(late, 1):
            cue = sounds.next_sound(scenarios.CUES)
            opened = time.monotonic()
            key, feedback = scenarios.CUES[cue]
            heard_end = onsets.first_frame(cue, opened) + windows[cue]
            code = keyboard.code(key)
            with OnTime():
                sleep_until(heard_end + after_end)
                sent = keyboard.press_code(code) - heard_end
            heard = sounds.next_sound()
            print(f"{cue}: its key sent {1000 * sent:+.1f} ms after the "
                  f"window's heard end, {heard} heard", file=sys.stderr)
            expected = feedback if after_end < 0 else "miss"
            self.assertEqual(
                heard, expected,
                f"cue {number}, {cue}: its key {key}, sent {1000 * sent:+.1f}"
                f" ms after the window's heard end, was "
                f"{'a hit' if heard == feedback else 'a miss'}")
        # The count-out, then the report: the record stands.
        self.assertEqual([sounds.next_sound() for _ in range(self.HITS)],
                         ["one"] * self.HITS)
        # The late key waits in the queue through the pauses, which take no
        # keys, and, as a key typed ahead does, goes to the box that has the
        # focus when it is read: it may have moved the box's focus.
        record = scenarios.Record("Old", 50, "expert", "01-01-2020")
        dialog = self.focused_dialog()
        self.assertEqual(dialog["texts"],
                         [crlf(scenarios.report(self.HITS, record))])
        self.click(dialog, "No")
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), {})


if __name__ == "__main__":
    unittest.main()
