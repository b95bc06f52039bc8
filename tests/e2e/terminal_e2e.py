#!/usr/bin/env python3
"""The shipped game in a real terminal emulator, as a player on the console
or over SSH meets it: tmux, with a shell in it, the game started from the
shell as the player would. Every dialog is read from the terminal's screen
(capture-pane), as a terminal screen reader reads new lines; answers are key
presses sent to the terminal (send-keys). Which sound the game plays is seen
by the sound watch of the desktop tests.

Run one test at a time, each in a process of its own, with the game's path
in ZUBIT_BINARY:

    PYTHONPATH=tests ZUBIT_BINARY=build/test/zubit tests/e2e/terminal_e2e.py Terminal.test_first_run
"""

import fcntl
import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from zubit_testing.harness import poll_until
from zubit_testing.scenarios import (YES_NO_CANCEL, Record, new_record_prompt,
                       report, the_synthesizer_question)
from zubit_testing.desktop_game import SoundWatch, game_files, write_sounds
from zubit_testing.harness import EXIT_SECONDS
from zubit_testing.scenarios import (
    CUES, CUE_STYLE_QUESTION, INSTRUCTIONS, INSTRUCTIONS_QUESTION,
    LEVEL_QUESTION, PLAY_AGAIN, READY_QUESTION, SOUND_STEMS, play_hits,
    set_up_game, today)

# How CTest names these tests, each run in a process of its own
# (zubit_testing/discover.py).
CTEST = {"name": "e2e"}

ZUBIT = os.path.abspath(os.environ.get("ZUBIT_BINARY", "zubit"))
PROMPT = "$ "
# The terminal's size: wide enough that no line of the game wraps.
COLUMNS, ROWS = 200, 50

# The question line of each message box, by its buttons and default.
QUESTIONS = {
    (("No", "Yes"), "Yes"): "Yes or No, Enter for Yes?",
    (("No", "Yes"), "No"): "Yes or No, Enter for No?",
    (("Cancel", "No", "Yes"), "Yes"): "Yes, No or Cancel, Enter for Yes?",
    (("OK",), "OK"): "Press Enter.",
}
# tmux's names for the keys the desktop tests name as X does.
KEY_NAMES = {"space": "Space", "Return": "Enter"}


class MessageDialog:
    def __init__(self, question_row, question, default):
        self.question_row = question_row
        self.question = question
        self.default = default


class InputDialog:
    def __init__(self, entry_row):
        self.entry_row = entry_row


class TerminalGame(unittest.TestCase):
    """A tmux server of its own, its one pane a shell in the game folder;
    the game's stderr goes to a file, so that the screen holds the game's
    own lines and the shell's."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zubit-terminal-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.folder = os.path.join(self.tmp, "game")
        os.mkdir(self.folder)
        self.socket = os.path.join(self.tmp, "tmux")
        self.stderr = os.path.join(self.tmp, "stderr")
        write_sounds(self.folder)
        self.sounds = SoundWatch(self.folder)
        self.addCleanup(self.sounds.close)
        # No display, as on the console or over SSH; the sound into SDL's
        # disk driver; a UTF-8 locale. Set in the shell's own command: tmux
        # gives its panes an environment of its own making.
        removed = ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "LC_ALL", "LC_CTYPE",
                   "LANGUAGE")
        env = {name: value for name, value in os.environ.items()
               if name not in removed}
        variables = dict(LANG="C.UTF-8", PS1=PROMPT, HISTFILE="/dev/null",
                         SDL_AUDIODRIVER="disk",
                         SDL_DISKAUDIOFILE=os.path.join(self.tmp, "audio"),
                         ASAN_OPTIONS="detect_leaks=0")
        shell = ["env"] + [f"--unset={name}" for name in removed] + [
            f"{name}={value}" for name, value in variables.items()] + [
            "bash", "--norc", "--noprofile"]
        self.tmux("new-session", "-d", "-x", str(self.columns),
                  "-y", str(ROWS), "-s", "game", "-c", self.folder,
                  self.pane(shell), env=env)
        self.addCleanup(self.tmux, "kill-server", check=False)
        self.row = 0
        self.wait_for(lambda lines: lines and lines[-1] == PROMPT.strip(),
                      "the shell's prompt")
        self.before = self.terminal_settings()

    # The terminal's width.
    columns = COLUMNS

    def pane(self, shell):
        """The command of the terminal's one pane, given the shell's."""
        return shlex.join(shell)

    def tmux(self, *arguments, env=None, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null",
                               *arguments], env=env, check=check,
                              capture_output=True, text=True).stdout

    def lines(self):
        """Every line the pane has shown, wrapped lines joined, without
        trailing blanks or the empty rows below the last."""
        text = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-",
                         "-t", "game")
        lines = [line.rstrip() for line in text.split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def wait_for(self, look, what):
        seen = []

        def looked():
            seen[:] = self.lines()
            return look(seen)
        return poll_until(looked, lambda: f"no {what}; the screen:\n"
                          + "\n".join(seen[-30:]))

    def expect_lines(self, expected, what):
        """Waits until the screen below the lines already read is
        `expected`, after the empty rows that come before a block written
        again; returns the row of its first line."""
        def below(lines):
            row = self.row
            while row < len(lines) and not lines[row] and expected[0]:
                row += 1
            return (row,) if lines[row:] == expected else None
        self.row, = self.wait_for(below,
                                  f"{what} {expected!r} below row {self.row}")
        return self.row

    def shell(self, command):
        """Types `command` at the shell's prompt and waits for the next one;
        returns what it printed."""
        self.wait_for(lambda lines: lines and lines[-1] == PROMPT.strip(),
                      "shell prompt")
        start = len(self.lines())
        self.tmux("send-keys", "-t", "game", "-l", command)
        self.tmux("send-keys", "-t", "game", "Enter")
        lines = self.wait_for(
            lambda lines: (len(lines) > start
                           and lines[-1] == PROMPT.strip() and lines),
            f"prompt after {command!r}")
        self.row = len(lines)
        return lines[start:-1]

    def terminal_settings(self):
        return self.shell("stty -g")[-1]

    def start_game(self, arguments=""):
        """Starts the game from the shell, as a player types it; returns once
        it has got its sounds ready and shown Form1."""
        self.wait_for(lambda lines: lines and lines[-1] == PROMPT.strip(),
                      "shell prompt")
        command = (f"{shlex.quote(ZUBIT)} {arguments} "
                   f"2>>{shlex.quote(self.stderr)}")
        # The game's lines begin below the command's.
        self.row = len(self.lines())
        self.tmux("send-keys", "-t", "game", "-l", command)
        self.tmux("send-keys", "-t", "game", "Enter")
        self.expect_lines(["Form1"], "Form1")
        self.row += 1
        self.sounds.skip_prepared(SOUND_STEMS)

    def press(self, *keys):
        for key in keys:
            self.tmux("send-keys", "-t", "game", KEY_NAMES.get(key, key))
            # Escape waits for the rest of a sequence: a key right behind
            # it would make it Alt.
            if key == "Escape":
                time.sleep(0.2)

    def type_text(self, text):
        self.tmux("send-keys", "-t", "game", "-l", text)

    def files(self):
        return game_files(self.folder)

    def game_ended(self):
        """The game's exit status, as the shell saw it."""
        self.wait_for(lambda lines: lines and lines[-1] == PROMPT.strip(),
                      "shell prompt after the game")
        return int(self.shell("echo $?")[-1])

    # Dialogs, as lines on the screen.

    def expect_message(self, prompt, default, buttons=("No", "Yes")):
        question = QUESTIONS[(tuple(sorted(buttons)), default)]
        lines = prompt.split("\n")
        row = self.expect_lines(lines + [question], "message")
        return MessageDialog(row + len(lines), question, default)

    def answer(self, dialog, button, key=None):
        """Presses `key`: by default Enter for the default, as a player
        takes it, else the answer's letter; the answer is written after the
        question."""
        if key is None:
            key = "Enter" if button == dialog.default else button[0].lower()
        self.press(key)
        shown = dialog.question + " " + button
        self.wait_for(lambda lines: (len(lines) > dialog.question_row and
                                     lines[dialog.question_row] == shown),
                      f"answer {shown!r}")
        self.row = dialog.question_row + 1

    def expect_input(self, prompt):
        lines = prompt.rstrip("\n").split("\n")
        row = self.expect_lines(lines, "input prompt")
        return InputDialog(row + len(lines))

    def enter(self, dialog, text):
        if text:
            self.type_text(text)
            self.wait_for(lambda lines: (len(lines) > dialog.entry_row and
                                         lines[dialog.entry_row] == text),
                          f"echo of {text!r}")
        self.press("Enter")
        self.row = dialog.entry_row + 1

    def play_hits(self, hits):
        play_hits(self, self.sounds, hits)

    def skip_opening_sound(self):
        self.assertEqual(self.sounds.next_sound(), "ts")
        self.press("space")


class Terminal(TerminalGame):
    def test_first_run_a_record_and_its_next_start(self):
        """A first run answered as a player would, each default with Enter;
        a scoring game with the arrows, its record stored byte-exact; a game
        played again, then quit; the record read back at the next start,
        which ends with Ctrl+C."""
        self.start_game("--terminal")
        # No settings file: the five spaces, then the opening sound.
        self.assertEqual([self.sounds.next_sound() for _ in range(5)],
                         ["space"] * 5)
        self.skip_opening_sound()

        self.answer(self.expect_message(INSTRUCTIONS_QUESTION, "Yes"), "Yes")
        self.answer(self.expect_message(INSTRUCTIONS.rstrip("\n"), "Yes"),
                    "No")
        self.enter(the_synthesizer_question(self, "No"), "")
        self.enter(self.expect_input(LEVEL_QUESTION), "2")
        dialog = self.expect_message(READY_QUESTION, "Yes")
        # A Yes/No box has no Cancel: Escape leaves it as it is.
        self.press("Escape")
        time.sleep(0.3)
        self.assertEqual(self.lines()[dialog.question_row:],
                         [dialog.question])
        self.answer(dialog, "Yes")

        self.assertEqual(self.sounds.next_sound(), "start")
        self.play_hits(3)
        self.assertEqual([self.sounds.next_sound() for _ in range(3)],
                         ["one"] * 3)
        record = Record("Jos\u00e9 \u00d1", 3, "regular", today())
        self.enter(self.expect_input(new_record_prompt(3, "regular")),
                   record.name)
        dialog = self.expect_message(PLAY_AGAIN, "Yes", YES_NO_CANCEL)
        files = {"zubit.cfg": b" 1 \r\n", "zubit.fl2": record.stored()}
        self.assertEqual(self.files(), files)
        # Enter plays again, through the setup, where a record now makes No
        # the first question's default.
        self.answer(dialog, "Yes")
        set_up_game(self, "", "2", "No")
        self.assertEqual(self.sounds.next_sound(), "start")
        self.press("space")
        self.assertIn(self.sounds.next_sound(CUES), CUES)
        self.press("Up")
        self.assertEqual(self.sounds.next_sound(), "miss")
        reported = report(0, record)
        self.answer(self.expect_message(reported, "Yes", YES_NO_CANCEL), "No")
        self.assertEqual(self.game_ended(), 0)
        self.assertEqual(self.files(), files)
        self.assertEqual(self.terminal_settings(), self.before)

        # No display and a terminal: the game plays there unasked.
        self.start_game()
        self.skip_opening_sound()
        # A record exists: the first question defaults to No.
        set_up_game(self, "t", "2", "No")
        self.assertEqual(self.sounds.next_sound(), "start")
        self.press("space")
        self.assertIn(self.sounds.next_sound(CUES), CUES)
        self.press("a")
        self.assertEqual(self.sounds.next_sound(), "miss")
        # Escape is Cancel: the report again.
        dialog = self.expect_message(reported, "Yes", YES_NO_CANCEL)
        self.answer(dialog, "Cancel", key="Escape")
        self.expect_message(reported, "Yes", YES_NO_CANCEL)
        # Ctrl+C ends the game at once, the shell's terminal as it was.
        self.press("C-c")
        self.assertEqual(self.game_ended(), 130)
        self.assertEqual(self.terminal_settings(), self.before)
        self.assertEqual(self.files(), files)
        with open(self.stderr, "rb") as f:
            self.assertNotIn(b"zubit:", f.read())

    def test_ctrl_z_gives_the_shell_its_terminal_and_fg_plays_on(self):
        with open(os.path.join(self.folder, "zubit.cfg"), "wb") as f:
            f.write(b" 1 \r\n")
        self.start_game("--terminal")
        self.skip_opening_sound()
        self.expect_message(INSTRUCTIONS_QUESTION, "Yes")

        self.press("C-z")
        self.wait_for(lambda lines: any("Stopped" in line
                                        for line in lines[self.row:])
                      and lines[-1] == PROMPT.strip(), "job stopped")
        self.assertEqual(self.terminal_settings(), self.before)
        # fg prints the job's command; below it the game asks its question
        # again, now far from where it first stood.
        self.tmux("send-keys", "-t", "game", "-l", "fg")
        self.tmux("send-keys", "-t", "game", "Enter")
        row = self.wait_for(
            lambda lines: next((i + 1 for i in range(self.row, len(lines))
                                if lines[i].startswith(ZUBIT)), None),
            "the game in the foreground")
        self.row = row
        self.answer(self.expect_message(INSTRUCTIONS_QUESTION, "Yes"), "No")
        self.enter(self.expect_input(CUE_STYLE_QUESTION), "v")
        self.enter(self.expect_input(LEVEL_QUESTION), "3")
        self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")
        self.assertEqual(self.sounds.next_sound(), "start")
        self.play_hits(1)
        self.assertEqual(self.sounds.next_sound(), "one")
        self.enter(self.expect_input(new_record_prompt(1, "beginner")), "Ann")
        self.answer(self.expect_message(PLAY_AGAIN, "Yes", YES_NO_CANCEL),
                    "No")
        self.assertEqual(self.game_ended(), 0)
        self.assertEqual(self.terminal_settings(), self.before)
        self.assertEqual(self.files()["zubit.fl3"],
                         b"Ann\r\n 1 \r\n" + today().encode() + b"\r\n")

    def run_command(self, command):
        """Types `command` at the shell's prompt; the game's lines begin
        below it."""
        self.wait_for(lambda lines: lines and lines[-1] == PROMPT.strip(),
                      "shell prompt")
        self.row = len(self.lines())
        self.tmux("send-keys", "-t", "game", "-l", command)
        self.tmux("send-keys", "-t", "game", "Enter")

    def test_a_second_game_in_the_folder_says_so_once(self):
        """Standard error is the game's own terminal: the box says it, and
        nothing says it again."""
        folder = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, folder)
        fcntl.flock(folder, fcntl.LOCK_EX)
        self.run_command(f"{shlex.quote(ZUBIT)} --terminal")
        why = f"another game is already running in the folder {self.folder}"
        self.answer(self.expect_message(f"zubit cannot start: {why}.", "OK",
                                        ("OK",)), "OK")
        self.assertEqual(self.game_ended(), 1)

    def test_a_window_that_cannot_open_gives_the_terminal(self):
        """A display that cannot be opened, with a terminal: the game plays
        there and says why; with no sound device, it says that a key ends
        the silent wait, and a key does."""
        self.run_command(f"DISPLAY=no-such-display SDL_AUDIODRIVER=no-such "
                         f"{shlex.quote(ZUBIT)}")
        lines = self.wait_for(
            lambda lines: "Form1" in lines[self.row:] and lines,
            "Form1")
        said = lines[self.row:lines.index("Form1", self.row)]
        self.assertEqual(len(said), 2, said)
        self.assertRegex(said[0], r"^zubit: cannot open a window \(.+\); "
                         r"playing in the terminal$")
        self.assertRegex(said[1], r"^zubit: no sound device \(.+\); the game "
                         r"goes on in silence, and any key ends the wait for "
                         r"the opening sound$")
        self.row = lines.index("Form1", self.row) + 1
        self.press("space")
        self.expect_message(INSTRUCTIONS_QUESTION, "Yes")
        self.press("C-c")
        self.assertEqual(self.game_ended(), 130)
        self.assertEqual(self.terminal_settings(), self.before)


class NoTerminal(unittest.TestCase):
    def test_terminal_asked_without_one_says_so_and_stops(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run([ZUBIT, "--terminal"], cwd=folder, env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=EXIT_SECONDS)
            self.assertEqual(os.listdir(folder), [])
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr, b"zubit: cannot play in the terminal: "
                         b"standard input is not a terminal\n")


if __name__ == "__main__":
    unittest.main()
