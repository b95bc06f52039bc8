"""The shipped game on a desktop of its own (desktop.py), as the desktop's
end-to-end tests and the benches that drive whole games play it: a game
folder, the game started in it, its dialogs read through the accessibility
bus as a screen reader reads them, answered with real key presses, and the
sounds it plays seen through the opening of each sound file.
"""

import ctypes
import os
import select
import struct
import subprocess
import sys
import time
import unittest
import wave

from zubit_testing.desktop import open_desktop
from zubit_testing.harness import EXIT_SECONDS, WAIT_SECONDS, poll_until
from zubit_testing.scenarios import (
    CUES, INSTRUCTIONS_QUESTION, SOUND_STEMS, WRONG_KEY, play_hits,
    set_up_game)

# The game the tests start; the benches set it to the optimised build.
ZUBIT = os.environ.get("ZUBIT_BINARY", "zubit")

IN_CLOSE_NOWRITE = 0x10
IN_OPEN = 0x20
INOTIFY_EVENT = struct.Struct("iIII")


def write_sounds(directory):
    """A short silent WAV file for each sound the game plays."""
    for stem in SOUND_STEMS:
        with wave.open(os.path.join(directory, stem + ".wav"), "wb") as sound:
            sound.setnchannels(1)
            sound.setsampwidth(2)
            sound.setframerate(22050)
            sound.writeframes(b"\0\0" * 441)


def game_files(folder):
    """The files of the game folder other than its sounds, by name, with
    their bytes."""
    result = {}
    for name in os.listdir(folder):
        if not name.endswith(".wav"):
            with open(os.path.join(folder, name), "rb") as f:
                result[name] = f.read()
    return result


class SoundWatch:
    """The sound files the game opens, in order, seen through inotify; one
    sound for each `opens_per_sound` opens of its file in a row."""

    def __init__(self, directory, opens_per_sound=1):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        # The closes are watched too, though not counted: inotify merges an
        # event into the one before it when that is the same and not read
        # yet, so two opens of a file in a row would be seen as one.
        if self._libc.inotify_add_watch(self._fd, directory.encode(),
                                        IN_OPEN | IN_CLOSE_NOWRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self._opens_per_sound = opens_per_sound
        self._opens = []
        self._pending = []

    def close(self):
        os.close(self._fd)

    def next_sound(self, wanted=None):
        """The stem of the next sound file opened, skipping those not in
        `wanted` when it is given."""
        give_up = time.monotonic() + WAIT_SECONDS
        while True:
            while self._pending:
                stem = self._pending.pop(0)
                if wanted is None or stem in wanted:
                    return stem
            left = give_up - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no sound of {wanted} was played")
            if select.select([self._fd], [], [], left)[0]:
                self._read()

    def skip_prepared(self, stems):
        """Takes the opens of the game's getting its sounds ready at start:
        the first of `stems` (the opening sound) before anything else, then
        each of the others once, each before it plays. The sounds played
        meanwhile (the opening sound once it is ready, the spaces of a
        first run) stay to be taken, in order."""
        first = self.next_sound()
        if first != stems[0]:
            raise AssertionError(f"the game got {first} ready first, not "
                                 f"{stems[0]}")
        rest, played = set(stems[1:]), []
        while rest:
            stem = self.next_sound()
            if stem in rest:
                rest.remove(stem)
            else:
                played.append(stem)
        self._pending[0:0] = played

    def played_since(self):
        """The sounds opened and not yet taken, without waiting."""
        self._read()
        stems, self._pending = self._pending, []
        return stems

    def _read(self):
        try:
            data = os.read(self._fd, 65536)
        except BlockingIOError:
            return
        offset = 0
        while offset < len(data):
            _, mask, _, length = INOTIFY_EVENT.unpack_from(data, offset)
            offset += INOTIFY_EVENT.size
            name = data[offset:offset + length].rstrip(b"\0").decode()
            offset += length
            if mask & IN_OPEN and name.endswith(".wav"):
                self._opened(name[:-4])

    def _opened(self, stem):
        if self._opens and self._opens[0] != stem:
            raise AssertionError(
                f"{self._opens[0]} was opened {len(self._opens)} times, then "
                f"{stem}: not {self._opens_per_sound} opens for each sound")
        self._opens.append(stem)
        if len(self._opens) == self._opens_per_sound:
            self._pending.append(stem)
            self._opens = []


class Dialog:
    """An open dialog as the accessibility bus shows it."""

    def __init__(self, accessible, role, title, labels, focus_role,
                 focus_name, focus_text, buttons):
        self.accessible = accessible
        self.role = role
        self.title = title
        self.labels = labels
        self.focus_role = focus_role
        self.focus_name = focus_name
        self.focus_text = focus_text
        self.buttons = buttons


class Screen:
    """What a screen reader finds of the game on the accessibility bus."""

    def __init__(self, pid=None):
        """The game on the bus; with `pid`, the game of that process among
        several."""
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        self.Atspi = Atspi
        self.errors = (GLib.Error,)
        self.pid = pid
        Atspi.init()

    def _app(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if (app is not None and app.get_name() == "zubit"
                    and self.pid in (None, app.get_process_id())):
                return app
        return None

    def _windows(self):
        app = self._app()
        if app is None:
            return []
        return [app.get_child_at_index(i)
                for i in range(app.get_child_count())]

    def _has(self, accessible, state):
        return accessible.get_state_set().contains(state)

    def _text(self, accessible):
        if "Text" not in accessible.get_interfaces():
            return None
        return self.Atspi.Text.get_text(accessible, 0, -1)

    def _read_dialog(self, window):
        S = self.Atspi.StateType
        labels, buttons = [], []
        focus = None
        pending = [window]
        while pending:
            node = pending.pop()
            role = node.get_role_name()
            if role == "label" and self._has(node, S.SHOWING):
                text = self._text(node)
                if text:
                    labels.append(text)
            if role == "push button" and self._has(node, S.SHOWING):
                buttons.append(node.get_name())
            if self._has(node, S.FOCUSED):
                focus = node
            pending.extend(node.get_child_at_index(i)
                           for i in reversed(range(node.get_child_count())))
        if focus is None:
            return None
        return Dialog(window, window.get_role_name(), window.get_name(),
                      labels, focus.get_role_name(), focus.get_name(),
                      self._text(focus), sorted(buttons))

    def until(self, look, what):
        """Polls `look` until it gives something; the bus may not answer
        while the game is in a pause, so errors only mean "not yet"."""
        return poll_until(look, what, errors=self.errors)

    def dialog(self):
        """The dialog that has the keyboard focus, once it has it."""
        S = self.Atspi.StateType

        def look():
            for window in self._windows():
                if (window.get_role_name() in ("alert", "dialog")
                        and self._has(window, S.ACTIVE)):
                    return self._read_dialog(window)
            return None
        return self.until(look, "no dialog had the focus")

    def gone(self, dialog):
        S = self.Atspi.StateType

        def look():
            for window in self._windows():
                if window == dialog.accessible and self._has(window, S.SHOWING):
                    return None
            return True
        self.until(look, "the dialog did not close")

    def _focused(self, window):
        S = self.Atspi.StateType
        pending = [window]
        while pending:
            node = pending.pop()
            if self._has(node, S.FOCUSED):
                return node
            pending.extend(node.get_child_at_index(i)
                           for i in range(node.get_child_count()))
        return None

    def focus(self, dialog):
        """The role, name and text of the dialog's focused control."""
        def look():
            node = self._focused(dialog.accessible)
            if node is None:
                return None
            return node.get_role_name(), node.get_name(), self._text(node)
        return self.until(look, "the dialog lost the focus")

    def wait_focus(self, dialog, role, name=None, text=None):
        def look():
            found = self.focus(dialog)
            if found[0] != role:
                return None
            if name is not None and found[1] != name:
                return None
            if text is not None and found[2] != text:
                return None
            return found
        self.until(look, f"the focus did not reach {role} {name or text!r}")

    def wait_form1_focused(self):
        S = self.Atspi.StateType

        def look():
            for window in self._windows():
                if (window.get_role_name() == "frame"
                        and window.get_name() == "Form1"
                        and self._has(window, S.ACTIVE)):
                    return True
            return None
        self.until(look, "Form1 never had the keyboard focus")


class GameTest(unittest.TestCase):
    """A desktop, a game folder and the game in it, all gone afterwards."""

    def setUp(self):
        self.desktop = open_desktop()
        self.addCleanup(self.desktop.stop)
        self.desktop.start()
        for name, value in self.desktop.env.items():
            os.environ[name] = value
        self.folder = os.path.join(self.desktop.tmp, "game")
        os.mkdir(self.folder)
        self.screen = Screen()
        # Where the disk audio driver writes what the game plays.
        self.audio = os.path.join(self.desktop.tmp, "audio")
        self.game = None
        self.sound_watch = None

    def start_game(self, argv=None, cwd=None, **env):
        """Starts `argv` (the game) in `cwd` (the game folder) on the
        desktop, its output going to the disk audio driver; each of `env`
        is set in its environment, or taken out of it where it is None.
        With a sound watch, returns once the game has got its sounds ready."""
        variables = dict(self.desktop.env, SDL_AUDIODRIVER="disk",
                         SDL_DISKAUDIOFILE=self.audio,
                         ASAN_OPTIONS="detect_leaks=0")
        variables.update(env)
        variables = {name: value for name, value in variables.items()
                     if value is not None}
        self.game = self.desktop.spawn(argv or [ZUBIT],
                                       cwd=cwd or self.folder, env=variables)
        if self.sound_watch is not None:
            self.sound_watch.skip_prepared(SOUND_STEMS)

    def watch_sounds(self):
        """The game folder with a short silent file of each sound, watched."""
        write_sounds(self.folder)
        return self.watch_folder(self.folder)

    def watch_folder(self, folder):
        """The sounds the game opens in `folder`, from its start on."""
        self.sound_watch = SoundWatch(folder)
        self.addCleanup(self.sound_watch.close)
        return self.sound_watch

    def press(self, *keys):
        self.desktop.press(*keys)

    def type_text(self, text):
        self.desktop.type_text(text)

    def files(self):
        return game_files(self.folder)

    def ended(self):
        """The game's exit status once it has ended."""
        try:
            return self.game.wait(EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail(f"the game was still running {EXIT_SECONDS} s later")

    def skip_opening_sound(self):
        # Form1 takes keys as soon as it has the focus; any key ends the
        # opening sound, queued or not.
        self.screen.wait_form1_focused()
        self.press("space")

    # Dialogs, checked as a screen reader would present them.

    def expect_message(self, prompt, default, buttons=("No", "Yes")):
        dialog = self.screen.dialog()
        self.assertEqual(dialog.role, "alert")
        self.assertEqual(dialog.title, " ")
        self.assertEqual(dialog.labels, [prompt])
        self.assertEqual(dialog.buttons, sorted(buttons))
        self.assertEqual((dialog.focus_role, dialog.focus_name),
                         ("push button", default))
        return dialog

    def answer(self, dialog, button):
        """Moves the focus to `button` with Tab, then presses Return."""
        for _ in range(len(dialog.buttons) + 2):
            focus = self.screen.focus(dialog)
            if focus[:2] == ("push button", button):
                break
            self.press("Tab")
            self.screen.until(
                lambda: self.screen.focus(dialog) != focus or None,
                "Tab did not move the focus")
        self.screen.wait_focus(dialog, "push button", button)
        self.close(dialog, "Return")

    def expect_input(self, prompt):
        dialog = self.screen.dialog()
        self.assertEqual(dialog.role, "dialog")
        self.assertEqual(dialog.title, " ")
        self.assertEqual(dialog.labels, [prompt])
        self.assertEqual(dialog.buttons, ["Cancel", "OK"])
        # The entry has the focus, is empty, and is named by the question.
        self.assertEqual((dialog.focus_role, dialog.focus_name,
                          dialog.focus_text), ("text", prompt, ""))
        return dialog

    def enter(self, dialog, text):
        if text:
            self.type_text(text)
            self.screen.wait_focus(dialog, "text", text=text)
        self.close(dialog, "Return")

    def close(self, dialog, key):
        """Presses `key`, which answers `dialog`, and waits until it has
        gone."""
        self.press(key)
        self.gone(dialog)

    def gone(self, dialog):
        self.screen.gone(dialog)

    def play_hits(self, sounds, hits):
        play_hits(self, sounds, hits)

    def set_up_game(self, style, level, instructions_default):
        """The setup answered as a player who knows the game; returns once
        Form1 has the keyboard again."""
        set_up_game(self, style, level, instructions_default)
        self.screen.wait_form1_focused()

    def close_at(self, wait, stored, run):
        """The close-to-end time, in seconds, of a close during `wait`."""
        self.folder = os.path.join(self.desktop.tmp, f"game-{time.time_ns()}")
        os.mkdir(self.folder)
        sounds = self.watch_sounds()
        for name, contents in stored.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(contents)
        self.start_game()
        try:
            run(self, sounds)
            closed = time.monotonic()
            self.desktop.close_window("Form1")
            status = self.ended()
            seconds = time.monotonic() - closed
        finally:
            # A game that failed goes before the next one starts.
            if self.game.poll() is None:
                self.game.kill()
                self.game.wait()
        print(f"{self.desktop.name}: closed during {wait}, ended "
              f"{seconds * 1000:.0f} ms later", file=sys.stderr)
        self.assertEqual(status, 0)
        self.assertEqual(sounds.played_since(), [],
                         f"played after a close during {wait}")
        self.assertEqual(self.files(), stored)
        return seconds


# Where a close of Form1 comes, for each kind of wait of the game: what
# the folder holds, and the run up to the moment, with `test` and the sounds
# it hears. The close comes just after the sound that begins the wait, so
# the next sound is far off.
SETTING = {"zubit.cfg": b" 1 \r\n"}
BEGINNER_RECORD = {"zubit.fl3": b"Old\r\n 50 \r\n01-01-2020\r\n"}


def to_the_start(test, sounds):
    test.assertEqual(sounds.next_sound(), "ts")
    test.skip_opening_sound()
    test.set_up_game("v", "3", "No")
    test.assertEqual(sounds.next_sound(), "start")
    test.press("space")


def to_a_cue(test, sounds):
    to_the_start(test, sounds)
    return sounds.next_sound(CUES)


def to_a_feedback(test, sounds):
    test.press(CUES[to_a_cue(test, sounds)][0])
    sounds.next_sound()


def to_a_miss(test, sounds):
    test.press(WRONG_KEY[CUES[to_a_cue(test, sounds)][0]])
    test.assertEqual(sounds.next_sound(), "miss")


def to_the_count_out(test, sounds):
    to_the_start(test, sounds)
    test.play_hits(sounds, 2)
    test.assertEqual(sounds.next_sound(), "one")


def to_the_break(test, sounds):
    to_the_start(test, sounds)
    for _ in range(100):
        cue = sounds.next_sound(CUES)
        key, feedback = CUES[cue]
        test.press(key)
        test.assertEqual(sounds.next_sound(), feedback)
    test.assertEqual(sounds.next_sound(), "100")


CLOSE_POINTS = (
    # (the wait, the files, the run up to it)
    ("the first run's spaces (a pause)", {},
     lambda test, sounds: sounds.next_sound("space")),
    ("the opening sound (a key wait)", SETTING,
     lambda test, sounds: sounds.next_sound("ts")),
    ("a question (a dialog)", SETTING,
     lambda test, sounds: (sounds.next_sound("ts"), test.skip_opening_sound(),
                           test.expect_message(INSTRUCTIONS_QUESTION, "Yes"))),
    ("a cue (a key wait)", {**SETTING, **BEGINNER_RECORD}, to_a_cue),
    ("a hit's feedback (a pause)", {**SETTING, **BEGINNER_RECORD},
     to_a_feedback),
    ("the miss (a pause)", {**SETTING, **BEGINNER_RECORD}, to_a_miss),
    ("the count-out (a pause)", {**SETTING, **BEGINNER_RECORD},
     to_the_count_out),
)
THE_BREAK = ("the break after 100 hits (a pause)",
             {**SETTING, **BEGINNER_RECORD}, to_the_break)
