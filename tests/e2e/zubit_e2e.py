#!/usr/bin/env python3
"""The shipped game on a desktop of its own, as a blind player meets it.

Every dialog is read through the accessibility bus, the way a screen reader
reads it: its role, its title, the text of its labels and which control has
the keyboard focus. Answers are real key presses (xdotool) to whatever
window has the focus. Which sound the game plays is seen by watching the
game folder for the opening of each sound file.

Run one test at a time, each in a process of its own, with the game's path
in ZUBIT_BINARY:

    PYTHONPATH=tests ZUBIT_BINARY=build/test/zubit tests/e2e/zubit_e2e.py FirstRun.test_first_run
"""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

from zubit_testing import scenarios
from zubit_testing.desktop_game import (
    CLOSE_POINTS, THE_BREAK, ZUBIT, GameTest, Screen, write_sounds)
from zubit_testing.harness import EXIT_SECONDS
from zubit_testing.scenarios import (
    CUE_STYLE_QUESTION, CUES, INSTRUCTIONS_QUESTION, LEVEL_QUESTION,
    PLAY_AGAIN, READY_QUESTION, YES_NO_CANCEL)

# How CTest names these tests, each run in a process of its own, on an X11
# desktop and on a Wayland one (zubit_testing/discover.py).
CTEST = {"name": "e2e", "variants": {"": {"ZUBIT_SESSION": "x11"},
                                    "wayland": {"ZUBIT_SESSION": "wayland"}}}

# The library that logs every change of the environment (setenv_watch.cpp).
SETENV_WATCH = os.environ.get("ZUBIT_SETENV_WATCH_LIBRARY")
# What the sound device reads from the environment when its stream opens.
SOUND_VARIABLES = ("SDL_AUDIODRIVER", "PULSE_LATENCY_MSEC", "PIPEWIRE_LATENCY")
# What the game sets for the window system before it connects: no OpenGL,
# and on Wayland the cursor theme's folders, each once.
WINDOW_VARIABLES = ("GDK_GL", "XCURSOR_PATH")

# How soon after the game's start Form1 is reported active on the bus.
ACTIVE_SECONDS = 1.0


class FirstRun(GameTest):
    def test_first_run(self):
        """An empty folder: every setup question, a time-out, the report."""
        self.start_game()
        self.skip_opening_sound()

        scenarios.read_the_instructions(self)
        self.enter(scenarios.the_synthesizer_question(self, "No"), "v")
        self.enter(self.expect_input(LEVEL_QUESTION), "1")
        dialog = self.expect_message(READY_QUESTION, "Yes")
        # A Yes/No box has no Cancel: Escape leaves it open.
        self.press("Escape")
        self.answer(dialog, "Yes")

        # No key: the start sound and the first cue run out; a miss.
        self.screen.wait_form1_focused()
        self.answer(scenarios.the_report_twice(self, scenarios.report(0)),
                    "No")

        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), {"zubit.cfg": b" 1 \r\n"})


class Record(GameTest):
    def test_hits_set_a_record_that_the_next_game_reports(self):
        # A WAV file that is none of the game's sounds is never read: not
        # at start, where the game gets its own ready, nor later.
        write_sounds(self.folder)
        shutil.copy(os.path.join(self.folder, "one.wav"),
                    os.path.join(self.folder, "stray.wav"))
        sounds = self.watch_folder(self.folder)
        scenarios.write_files(self.folder, {"zubit.cfg": b" 1 \r\n"})
        self.start_game()
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()

        record = scenarios.a_record_of_three(self, sounds, 'Ann, "Q"')
        self.answer(self.expect_message(PLAY_AGAIN, "Yes", YES_NO_CANCEL),
                    "Yes")
        files = {"zubit.cfg": b" 1 \r\n", "zubit.fl2": record.stored()}
        self.assertEqual(self.files(), files)

        self.answer(scenarios.the_record_reported(self, sounds, record), "No")
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), files)


class Unstored(GameTest):
    def test_a_record_that_cannot_be_stored_is_said(self):
        """A read-only game folder: the new record is not stored, and an OK
        box says why before the play-again question."""
        sounds = self.watch_sounds()
        scenarios.write_files(self.folder, {"zubit.cfg": b" 1 \r\n"})
        if os.geteuid() != 0:
            self.skipTest("making the game folder read-only needs root")
        for options in (["--bind"], ["-o", "remount,bind,ro"]):
            if subprocess.run(["mount", *options, self.folder, self.folder],
                              stderr=subprocess.DEVNULL).returncode != 0:
                self.skipTest("this machine cannot mount the game folder "
                              "read-only")
            if options == ["--bind"]:
                self.addCleanup(self.unmount)
        self.start_game()
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()
        self.set_up_game("t", "2", "Yes")
        self.assertEqual(sounds.next_sound(), "start")
        self.press("Down")
        self.play_hits(sounds, 1)
        self.enter(self.expect_input(
            scenarios.new_record_prompt(1, "regular")), "Ann")
        dialog = self.expect_message(
            "The record could not be stored: the disk is read-only.", "OK",
            ("OK",))
        self.answer(dialog, "OK")
        self.answer(self.expect_message(PLAY_AGAIN, "Yes", YES_NO_CANCEL),
                    "No")
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.files(), {"zubit.cfg": b" 1 \r\n"})

    def unmount(self):
        # The game works in the folder: it goes first.
        if self.game is not None and self.game.poll() is None:
            self.game.kill()
            self.game.wait()
        if subprocess.run(["umount", self.folder]).returncode != 0:
            subprocess.run(["umount", "--lazy", self.folder])


class Closing(GameTest):
    def test_closing_the_window_mid_game_ends_the_run(self):
        sounds = self.watch_sounds()
        stored = {"zubit.cfg": b" 1 \r\n",
                  "zubit.fl3": b"Old\r\n 0 \r\n01-01-2020\r\n"}
        scenarios.write_files(self.folder, stored)
        self.start_game()
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()
        self.set_up_game("v", "3", "No")

        # One hit, a record in the making, then the window manager's close.
        self.assertEqual(sounds.next_sound(), "start")
        self.press("space")
        cue = sounds.next_sound(CUES)
        self.press(CUES[cue][0])
        self.assertEqual(sounds.next_sound(), CUES[cue][1])
        sounds.next_sound(CUES)
        # Alt reaches the game first and misses; the close comes during the
        # miss sound's pause and ends the run there: no count-out, no name.
        self.press("alt+F4")

        self.assertEqual(self.ended(), 0)
        self.assertLessEqual(set(sounds.played_since()), {"miss"})
        self.assertEqual(self.files(), stored)



class ClosingAtEveryWait(GameTest):
    """Form1 closed as its close button closes it, with no key, during each
    kind of wait: the game ends there, with status 0, plays nothing more and
    stores nothing."""

    def test_a_close_at_every_wait_ends_the_game_there(self):
        for point in CLOSE_POINTS:
            with self.subTest(wait=point[0]):
                self.close_at(*point)

    def test_a_close_at_the_break_ends_the_game_there(self):
        self.close_at(*THE_BREAK)


class StartUp(GameTest):
    def test_form1_is_announced_at_once_and_killed_writes_are_cleared(self):
        """Form1 is reported active on the accessibility bus within a second
        of the start, with no key pressed, during the first run's spaces;
        what a killed write left is gone; SIGTERM ends the game at once."""
        # The sounds without a watch: an event is timed when the bus hands
        # it over, so the test takes them from the start instead of first
        # waiting for the game's start-up opens.
        write_sounds(self.folder)
        record = b"Jos\xe9 M\xfcller\r\n 5 \r\n01-01-2026\r\n"
        kept = {"zubit.fl1": record, "notes.new": b"mine"}
        stale = {"zubit.fl1.new": b"Ann\r\n 9", "ZUBIT.CFG.NEW": b" 2"}
        for name, contents in {**kept, **stale}.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(contents)

        Atspi = self.screen.Atspi
        from gi.repository import GLib
        events = []

        def seen(event):
            events.append((time.monotonic(), event.type, event.source))

        listener = Atspi.EventListener.new(seen)
        for kind in ("window:activate", "focus:"):
            listener.register(kind)
        context = GLib.MainContext.default()

        started = time.monotonic()
        self.start_game()
        # Events that came within the bound are looked at once the game
        # answers; no later one counts.
        give_up = started + 2 * ACTIVE_SECONDS
        activated = None
        while activated is None and time.monotonic() < give_up:
            context.iteration(False)
            for when, kind, source in events:
                # The game answers the bus again after its spaces: names
                # are asked only of events that came within the bound.
                if when - started > ACTIVE_SECONDS or activated is not None:
                    continue
                name = self.screen.until(
                    lambda: (source.get_role_name(), source.get_name()),
                    "the event's source did not answer")
                if name == ("frame", "Form1"):
                    activated = when - started
            events.clear()
            time.sleep(0.005)
        self.assertIsNotNone(activated,
                             f"Form1 was not reported active within "
                             f"{ACTIVE_SECONDS} s")
        print(f"Form1 active {activated:.3f} s after the start",
              file=sys.stderr)

        self.assertEqual(self.files(), kept)
        # The spaces still play: a stop signal during a pause ends the run
        # at once, as by default.
        stopped = time.monotonic()
        self.game.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), -signal.SIGTERM)
        print(f"ended {time.monotonic() - stopped:.3f} s after SIGTERM",
              file=sys.stderr)
        self.assertEqual(self.files(), kept)

    def test_the_sound_environment_is_set_before_the_window_system_starts(self):
        """The game sets the sound server's latency and the window system's
        variables first, while it has its one thread, before it opens the
        display: setenv beside a thread of the window system's that reads
        the environment may crash it."""
        self.assertTrue(SETENV_WATCH, "ZUBIT_SETENV_WATCH_LIBRARY is not set")
        watch = os.path.join(self.desktop.tmp, "setenv.txt")
        self.watch_sounds()
        # The library comes before the sanitizers' run-time, which the
        # sanitizers let pass only when told.
        self.start_game(LD_PRELOAD=SETENV_WATCH, ZUBIT_SETENV_WATCH=watch,
                        ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0",
                        PULSE_LATENCY_MSEC=None, PIPEWIRE_LATENCY=None,
                        XCURSOR_PATH=None)
        self.screen.wait_form1_focused()
        with open(watch) as f:
            changes = [line.split() for line in f]
        names = [name for name, _ in changes]
        self.assertIn("display", names)
        self.assertIn("PULSE_LATENCY_MSEC", names)
        self.assertIn("GDK_GL", names)
        # The cursors' folders on Wayland only (X11's library has its own).
        self.assertEqual("XCURSOR_PATH" in names,
                         os.environ.get("ZUBIT_SESSION") == "wayland")
        display = names.index("display")
        late = [(name, threads) for at, (name, threads) in enumerate(changes)
                if name in SOUND_VARIABLES + WINDOW_VARIABLES
                and (at > display or threads != "1")]
        self.assertEqual(late, [], f"set after the display or beside threads: "
                         f"{changes}")
        self.game.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), -signal.SIGTERM)

    def test_a_stop_signal_in_a_dialog_ends_the_game_at_once(self):
        with open(os.path.join(self.folder, "zubit.cfg"), "wb") as f:
            f.write(b" 1 \r\n")
        self.start_game()
        self.skip_opening_sound()
        self.expect_message(INSTRUCTIONS_QUESTION, "Yes")
        stopped = time.monotonic()
        self.game.send_signal(signal.SIGHUP)
        self.assertEqual(self.ended(), -signal.SIGHUP)
        print(f"ended {time.monotonic() - stopped:.3f} s after SIGHUP",
              file=sys.stderr)
        self.assertEqual(self.files(), {"zubit.cfg": b" 1 \r\n"})


class SecondGame(GameTest):
    def test_a_second_game_in_the_folder_says_so_and_ends(self):
        """A game started where one runs (a double-click twice) says so, in a
        box and on stderr, and ends; the first plays on, its files whole."""
        stored = {"zubit.cfg": b" 1 \r\n",
                  "zubit.fl1": b"Ann\r\n 7 \r\n01-01-2026\r\n"}
        scenarios.write_files(self.folder, stored)
        self.start_game()
        self.skip_opening_sound()
        first = self.expect_message(INSTRUCTIONS_QUESTION, "No")

        second = self.desktop.spawn(
            [ZUBIT], cwd=self.folder, stderr=subprocess.PIPE,
            env=dict(self.desktop.env, SDL_AUDIODRIVER="dummy",
                     ASAN_OPTIONS="detect_leaks=0"))
        why = f"another game is already running in the folder {self.folder}"
        first_screen, self.screen = self.screen, Screen(pid=second.pid)
        dialog = self.expect_message(f"zubit cannot start: {why}.", "OK",
                                     ("OK",))
        self.answer(dialog, "OK")
        self.screen = first_screen
        self.assertEqual(scenarios.refused_second_game(self, second),
                         f"zubit: {why}\n")

        # The first game still asks its question, and answers.
        self.answer(self.expect_message(INSTRUCTIONS_QUESTION, "No"), "No")
        self.screen.gone(first)
        self.enter(self.expect_input(CUE_STYLE_QUESTION), "v")
        self.game.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), -signal.SIGTERM)
        self.assertEqual(self.files(), stored)


class NoDisplay(unittest.TestCase):
    # No desktop at all: once is enough.
    ctest_variants = ("",)

    def test_without_a_display_it_says_so_and_stops(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        folder = os.path.join(os.environ.get("TMPDIR", "/tmp"),
                              f"zubit-nodisplay-{os.getpid()}")
        os.mkdir(folder)
        try:
            run = subprocess.run([ZUBIT], cwd=folder, env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=EXIT_SECONDS)
            self.assertEqual(os.listdir(folder), [])
        finally:
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))
            os.rmdir(folder)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, b"")
        lines = run.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertIn("display", lines[0].lower())


if __name__ == "__main__":
    unittest.main()
