"""Starts of the real program under a real Orca: in how many Orca's first
words about the game name Form1, and how long after the start it says them.

One desktop (Xvfb, openbox, the accessibility bus) and one Orca, speaking
through speech-dispatcher and espeak-ng to a null device, as in the suite's
Orca tests (tests/zubit_testing/screen_reader.py); Orca runs on between the starts,
as a player's does. Each start is a first run in a new game folder with
the game's own sounds, so the spaces follow at once, and is ended by
SIGTERM once Orca has spoken or a bound has passed. Every other start runs
beside busy processes. The time runs from the program's start to the time
Orca's log gives the utterance.

    orca_starts.py --program build/bench/zubit [--starts 20]
"""

import argparse
import glob
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
from zubit_testing.desktop import Desktop
from zubit_testing.harness import summary
from zubit_testing.screen_reader import Orca

BUSY_PROCESSES = 3
BUSY_LOOP = "while True: pass"
# How long after the start Orca's first words are waited for; the game is
# ended after that, or after Orca has spoken.
LISTEN_SECONDS = 30
# Orca is given this long after each game ends, so that what it says of
# the ended game does not fall into the next start.
SETTLE_SECONDS = 1.0
EXIT_SECONDS = 15
FORM1 = "Form1"


def one_start(desktop, orca, program, number):
    """Starts the program once; returns Orca's first utterance after the
    start (None if it said nothing) and the seconds from the start to it."""
    folder = os.path.join(desktop.tmp, f"game{number}")
    os.mkdir(folder)
    for sound in glob.glob(str(ROOT / "sounds" / "*.wav")):
        shutil.copy(sound, folder)
    env = dict(desktop.env, SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=os.path.join(folder, "audio"))
    mark = orca.mark()
    started = time.time()
    game = desktop.spawn([program], cwd=folder, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        first = orca.next_utterance(mark, seconds=LISTEN_SECONDS)
    except AssertionError:
        first = None
    game.send_signal(signal.SIGTERM)
    game.wait(EXIT_SECONDS)
    time.sleep(SETTLE_SECONDS)
    if first is None:
        return None, None
    return first, first.when - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=20)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    print(f"\nStarts under Orca ({args.starts}, a first run each; every "
          f"other beside {BUSY_PROCESSES} busy processes)")
    named, times, missed = 0, {0: [], BUSY_PROCESSES: []}, []
    with Desktop() as desktop:
        orca = Orca(desktop)
        try:
            orca.start()
            for number in range(args.starts):
                busy = BUSY_PROCESSES if number % 2 else 0
                load = [subprocess.Popen([sys.executable, "-c", BUSY_LOOP])
                        for _ in range(busy)]
                try:
                    first, seconds = one_start(desktop, orca, program, number)
                finally:
                    for process in load:
                        process.kill()
                        process.wait()
                if first is not None and FORM1 in first.text:
                    named += 1
                    times[busy].append(seconds)
                else:
                    missed.append((number + 1, busy, first))
        finally:
            orca.stop()
    for number, busy, first in missed:
        print(f"  start {number} ({busy} busy): Orca's first words were "
              f"{first!r}")
    print(f"  Form1 named first in {named} of {args.starts} starts")
    every = times[0] + times[BUSY_PROCESSES]
    for label, values in (("all", every), ("beside no busy process", times[0]),
                          (f"beside {BUSY_PROCESSES} busy processes",
                           times[BUSY_PROCESSES])):
        if values:
            _, median, p99, least, most = summary(values)
            print(f"  start to Orca's \"{FORM1}\", {label}: median "
                  f"{median * 1000:.0f} ms, p99 {p99 * 1000:.0f} ms "
                  f"({least * 1000:.0f} to {most * 1000:.0f} ms)")
    load1, _, _ = os.getloadavg()
    print(f"  load average at the end: {load1:.1f}")


if __name__ == "__main__":
    main()
