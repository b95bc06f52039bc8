#!/usr/bin/env python3
"""The Debian package as a player's machine takes it.

The package is unpacked into a scratch root with dpkg -x (no root needed)
and checked there: what it holds, what the desktop's validators and lintian
say of it, how the installed program answers its arguments, and a first
game started from its menu entry, with a fresh home and no sounds anywhere
but the installed data folder.

Run one test at a time, with the package in ZUBIT_PACKAGE, the project's
version in ZUBIT_VERSION and the AppStream id in ZUBIT_APP_ID:

    package_e2e.py Contents.test_the_package_holds_the_game_and_runs_nothing
"""

import array
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from zubit_testing.desktop_game import GameTest
from zubit_testing.harness import EXIT_SECONDS
from zubit_testing.scenarios import (
    CUE_STYLE_QUESTION, INSTRUCTIONS_QUESTION, LEVEL_QUESTION, PLAY_AGAIN,
    READY_QUESTION, SOUND_CARD_QUESTION, SOUND_STEMS, today)

# How CTest names these tests, each run in a process of its own
# (zubit_testing/discover.py).
CTEST = {"name": "package"}

PACKAGE = os.environ.get("ZUBIT_PACKAGE", "")
VERSION = os.environ.get("ZUBIT_VERSION", "")
APP_ID = os.environ.get("ZUBIT_APP_ID", "")

PROGRAM = "usr/games/zubit"
SOUNDS = "usr/share/games/zubit/sounds"
DESKTOP_ENTRY = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
MANUAL = "usr/share/man/man6/zubit.6.gz"
COPYRIGHT = "usr/share/doc/zubit/copyright"
CHANGELOG = "usr/share/doc/zubit/changelog.gz"

# Every file the package holds, with its mode.
FILES = dict({PROGRAM: "-rwxr-xr-x", DESKTOP_ENTRY: "-rw-r--r--",
              METAINFO: "-rw-r--r--", MANUAL: "-rw-r--r--",
              COPYRIGHT: "-rw-r--r--", CHANGELOG: "-rw-r--r--"},
             **{f"{SOUNDS}/{stem}.wav": "-rw-r--r--" for stem in SOUND_STEMS})

# Loud enough to be a sound and not the dither of silence.
LOUD_SAMPLE = 1000


def run(argv, **options):
    return subprocess.run(argv, capture_output=True, text=True, **options)


def unpack(test):
    """The package unpacked into a scratch root, removed after the test."""
    if not os.path.isfile(PACKAGE):
        test.fail(f"no package at {PACKAGE!r}")
    root = tempfile.mkdtemp(prefix="zubit-root-")
    test.addCleanup(shutil.rmtree, root, True)
    subprocess.run(["dpkg", "-x", PACKAGE, root], check=True)
    return root


def desktop_entry(root):
    """The keys of the installed menu entry's [Desktop Entry] group."""
    entry = {}
    with open(os.path.join(root, DESKTOP_ENTRY), encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def menu_command(root):
    """The menu entry's command, with its program found in the root."""
    argv = shlex.split(desktop_entry(root)["Exec"])
    assert os.path.isabs(argv[0]), argv
    return [os.path.join(root, argv[0].lstrip("/"))] + argv[1:]


class Contents(unittest.TestCase):
    def test_the_package_holds_the_game_and_runs_nothing(self):
        listing = run(["dpkg-deb", "-c", PACKAGE], check=True).stdout
        files, folders = {}, []
        for line in listing.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            path = path[2:] if path.startswith("./") else path
            if mode.startswith("d"):
                folders.append((path, mode))
            else:
                files[path] = mode
        self.assertEqual(files, FILES)
        for path, mode in folders:
            self.assertEqual(mode, "drwxr-xr-x", path)

        # Only the control file and the checksums: no maintainer scripts.
        control = subprocess.run(
            f"dpkg-deb --ctrl-tarfile {shlex.quote(PACKAGE)} | tar -t",
            shell=True, capture_output=True, text=True, check=True).stdout
        self.assertEqual(sorted(set(control.split()) - {"./"}),
                         ["./control", "./md5sums"])

        fields = {}
        for name in ("Package", "Version", "Architecture", "Section",
                     "Depends", "Maintainer"):
            fields[name] = run(["dpkg-deb", "-f", PACKAGE, name],
                               check=True).stdout.strip()
        self.assertEqual(fields["Package"], "zubit")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Section"], "games")
        self.assertEqual(
            os.path.basename(PACKAGE),
            f"zubit_{VERSION}_{fields['Architecture']}.deb")
        self.assertTrue(fields["Maintainer"])

        root = unpack(self)
        program = os.path.join(root, PROGRAM)
        # The optimised build, stripped, without the test build's sanitizers.
        self.assertIn(", stripped", run(["file", "-L", program]).stdout)
        needed = re.findall(r"\(NEEDED\).*\[(.*)\]",
                            run(["readelf", "-d", program], check=True).stdout)
        self.assertTrue(needed)
        self.assertFalse([lib for lib in needed if "san" in lib], needed)
        # Every library the program needs comes from a package it depends on.
        depends = {part.split()[0] for part in fields["Depends"].split(",")}
        for lib in needed:
            owners = run(["dpkg", "-S", f"*/{lib}"]).stdout
            packages = {line.split(":")[0] for line in owners.splitlines()}
            self.assertTrue(packages & depends,
                            f"{lib} (from {packages}) is not in {depends}")

    def test_the_desktop_files_validate_and_lintian_finds_no_error(self):
        root = unpack(self)
        for command in (["desktop-file-validate", DESKTOP_ENTRY],
                        ["appstreamcli", "validate", "--no-net", METAINFO]):
            result = run(command, cwd=root)
            self.assertEqual(result.returncode, 0,
                             result.stdout + result.stderr)

        entry = desktop_entry(root)
        self.assertEqual(entry["Type"], "Application")
        self.assertIn("Game", entry["Categories"].split(";"))
        self.assertEqual(entry["Terminal"], "false")
        self.assertIn("played by ear", entry["Comment"])
        self.assertIn("zubit", entry["Keywords"].split(";"))
        self.assertEqual(menu_command(root), [os.path.join(root, PROGRAM)])

        component = ElementTree.parse(os.path.join(root, METAINFO)).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual([c.text for c in component.iter("control")],
                         ["keyboard"])
        description = " ".join(" ".join(p.itertext()).strip()
                               for p in component.iter("p"))
        description = " ".join(description.split())
        self.assertIn("played by ear", description)
        self.assertIn("screen reader", description)
        self.assertEqual(component.find("releases/release").get("version"),
                         VERSION)

        # The manual page renders without a complaint and covers the game.
        manual = run(["man", "--warnings", "-E", "UTF-8", "-l",
                      os.path.join(root, MANUAL)],
                     env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual(manual.returncode, 0, manual.stderr)
        self.assertEqual(manual.stderr, "")
        text = re.sub(r".\x08", "", manual.stdout)
        for heading in ("HOW TO PLAY", "KEYS", "FILES", "DAMAGED FILES"):
            self.assertIn("\n" + heading + "\n", text)
        for part in ("~/.local/share/zubit", "zubit.cfg", "zubit.fl3",
                     "/usr/share/games/zubit/sounds", "Right arrow"):
            self.assertIn(part, text)

        with open(os.path.join(root, COPYRIGHT), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertIn("License: MIT", copyright_text)
        self.assertIn("License: CC0-1.0", copyright_text)

        lintian = run(["lintian", PACKAGE])
        errors = [line for line in lintian.stdout.splitlines()
                  if line.startswith("E:")]
        self.assertEqual(errors, [], lintian.stdout)
        print(lintian.stdout or "lintian: nothing to report")


class CommandLine(unittest.TestCase):
    def test_each_argument_answers_with_its_status(self):
        root = unpack(self)
        home = tempfile.mkdtemp(prefix="zubit-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME")}
        env["HOME"] = home
        version = f"zubit {VERSION}"
        cases = (
            # arguments, status, stdout starts with, stderr holds
            (["--version"], 0, version + "\n", None),
            (["--help"], 0, version + " - a reaction game", None),
            (["--fullscreen"], 2, None, '"--fullscreen"'),
            (["--help", "now"], 2, None, '"now"'),
            # No argument starts the game, which needs a display.
            ([], 1, None, "display"),
        )
        for arguments, status, out, err in cases:
            with self.subTest(arguments=arguments):
                result = run([os.path.join(root, PROGRAM)] + arguments,
                             env=env, cwd=home, stdin=subprocess.DEVNULL,
                             timeout=EXIT_SECONDS)
                self.assertEqual(result.returncode, status, result.stderr)
                if out is None:
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertTrue(result.stdout.startswith(out),
                                    result.stdout)
                if err is None:
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertEqual(len(result.stderr.splitlines()), 1,
                                     result.stderr)
                    self.assertIn(err, result.stderr.lower())
        help_text = run([os.path.join(root, PROGRAM), "--help"],
                        env=env).stdout
        self.assertIn("~/.local/share/zubit", help_text)
        self.assertIn("right arrow twist it", help_text)
        # Answering, or finding no display, makes no game folder.
        self.assertFalse(os.path.exists(os.path.join(home, ".local")))


class Installed(GameTest):
    """The installed game in a fresh home, started from its menu entry."""

    def setUp(self):
        super().setUp()
        self.root = unpack(self)
        self.sounds_folder = os.path.join(self.root, SOUNDS)
        # Started from a folder of its own, which it must leave alone.
        self.elsewhere = os.path.join(self.desktop.tmp, "elsewhere")
        os.mkdir(self.elsewhere)
        # What GameTest looks at: the player's game folder, not there yet.
        self.folder = os.path.join(self.desktop.env["HOME"], ".local",
                                   "share", "zubit")
        self.assertFalse(os.path.exists(self.folder))

    def start_game(self, **env):
        """The menu entry's command, started from another folder; the game
        folder in its default place (no XDG_DATA_HOME) unless `env` says."""
        env.setdefault("XDG_DATA_HOME", None)
        super().start_game(menu_command(self.root), self.elsewhere, **env)

    def loud_seconds(self):
        """Seconds of the output that were not silence, 48 kHz stereo."""
        samples = array.array("h")
        with open(self.audio, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) // 2 * 2])
        return sum(1 for s in samples if abs(s) > LOUD_SAMPLE) / 96000

    def test_a_first_game_from_the_menu_keeps_its_files_in_the_home(self):
        sounds = self.watch_folder(self.sounds_folder)
        # Every installed sound read at start, then, with no setting yet,
        # the pre-roll and the opening sound, all from the installed data
        # folder.
        self.start_game()
        self.assertEqual([sounds.next_sound() for _ in range(6)],
                         ["space"] * 5 + ["ts"])
        self.skip_opening_sound()

        self.answer(self.expect_message(INSTRUCTIONS_QUESTION, "Yes"), "No")
        self.answer(self.expect_message(SOUND_CARD_QUESTION, "No"), "No")
        dialog = self.expect_input(CUE_STYLE_QUESTION)
        # The game made its folder and stored the setting there before the
        # next question.
        self.assertEqual(self.files(), {"zubit.cfg": b" 1 \r\n"})
        self.enter(dialog, "v")
        self.enter(self.expect_input(LEVEL_QUESTION), "3")
        self.answer(self.expect_message(READY_QUESTION, "Yes"), "Yes")

        self.screen.wait_form1_focused()
        self.assertEqual(sounds.next_sound(), "start")
        self.press("Down")
        self.play_hits(sounds, 2)
        self.assertEqual([sounds.next_sound() for _ in range(2)], ["one"] * 2)
        dialog = self.expect_input(
            "Your score of  2 is the new record for the beginner level\n"
            "Please enter your name\n")
        date = today()
        self.enter(dialog, "Ann")
        self.answer(self.expect_message(PLAY_AGAIN, "Yes",
                                        ("Yes", "No", "Cancel")), "No")
        self.assertEqual(self.ended(), 0)

        # The player's files, and only those, in ~/.local/share/zubit.
        record = b"Ann\r\n 2 \r\n" + date.encode() + b"\r\n"
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["zubit.cfg", "zubit.fl3"])
        self.assertEqual(self.files(),
                         {"zubit.cfg": b" 1 \r\n", "zubit.fl3": record})
        self.assertEqual(os.listdir(self.elsewhere), [])
        # What was heard came from the data folder, the only sounds there
        # are: the output was not silence.
        loud = self.loud_seconds()
        print(f"{loud:.2f} s of the output were loud")
        self.assertGreater(loud, 1.0)

    def test_a_game_folder_that_cannot_be_made_is_said_in_a_box(self):
        """Started from the menu there is no terminal to read: the reason
        is said in a box as well, and the game ends once it is answered."""
        blocker = os.path.join(self.desktop.tmp, "data")
        with open(blocker, "w"):
            pass
        self.start_game(XDG_DATA_HOME=blocker)
        dialog = self.expect_message(
            f"zubit cannot start: cannot make the folder {blocker}: a file "
            "has its name.", "OK", ("OK",))
        self.answer(dialog, "OK")
        self.assertEqual(self.ended(), 1)
        self.assertEqual(os.listdir(self.elsewhere), [])
        self.assertFalse(os.path.exists(self.folder))


if __name__ == "__main__":
    unittest.main()
