"""How long the real program takes from its start to its opening sound, with
the game's own sounds in its folder, and with a stray 50 MB WAV file beside
them that a player left there.

Each start runs the program on a display of its own (Xvfb, openbox, the
accessibility bus), with SDL's disk audio driver, in a folder with the
game's fifteen sounds; the figure is the time from the start to the open of
the opening sound, after the game has got its sounds ready.

    start_up.py --program build/bench/zubit [--starts 5]
"""

import argparse
import glob
import os
import pathlib
import shutil
import subprocess
import sys
import time
import unittest
import wave

ROOT = pathlib.Path(__file__).resolve().parents[2]
from zubit_testing import desktop_game
from zubit_testing.harness import run_quietly, summary

STRAY_BYTES = 50 << 20


def write_stray(path):
    """A WAV file of silence, STRAY_BYTES of samples."""
    with wave.open(path, "wb") as sound:
        sound.setnchannels(2)
        sound.setsampwidth(2)
        sound.setframerate(44100)
        sound.writeframes(b"\0" * STRAY_BYTES)


class StartUp(desktop_game.GameTest):
    """One start; its time goes to `results`."""

    stray = False
    results = []

    def test_a_start(self):
        for sound in glob.glob(str(ROOT / "sounds" / "*.wav")):
            shutil.copy(sound, self.folder)
        if self.stray:
            write_stray(os.path.join(self.folder, "stray.wav"))
        with open(os.path.join(self.folder, "zubit.cfg"), "wb") as f:
            f.write(b" 1 \r\n")
        watch = desktop_game.SoundWatch(self.folder)
        self.addCleanup(watch.close)
        started = time.monotonic()
        self.game = self.desktop.spawn([desktop_game.ZUBIT], cwd=self.folder,
                                       env=dict(self.desktop.env,
                                                SDL_AUDIODRIVER="disk",
                                                SDL_DISKAUDIOFILE=self.audio),
                                       stderr=subprocess.DEVNULL)
        self.addCleanup(self.game.kill)
        # The opening sound's file is opened twice: got ready with the
        # others, then played.
        opens = 0
        while opens < 2:
            opens += watch.next_sound() == "ts"
        StartUp.results.append(time.monotonic() - started)


def run(program, starts, stray):
    os.environ["ZUBIT_BINARY"] = program
    desktop_game.ZUBIT = program
    StartUp.stray = stray
    StartUp.results = []
    for _ in range(starts):
        if not run_quietly(
                unittest.defaultTestLoader.loadTestsFromTestCase(StartUp)):
            sys.exit(1)
    return StartUp.results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=5)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    print(f"\nStart to the opening sound, {args.starts} starts each "
          f"(median / max):")
    for stray in (False, True):
        times = run(program, args.starts, stray)
        what = "with a stray 50 MB WAV file" if stray else "the game's sounds"
        _, median, _, _, most = summary(times)
        print(f"  {what:30} {1000 * median:7.1f} / {1000 * most:7.1f} ms")


if __name__ == "__main__":
    main()
