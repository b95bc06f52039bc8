"""How soon the real program ends after its window is closed, at each kind
of wait of the game, on an X11 desktop and on a Wayland one.

Each close is the end-to-end tests' (ClosingAtEveryWait of
tests/e2e/zubit_e2e.py, its close in tests/zubit_testing/desktop_game.py):
a game in a folder of its own, played with real keys up to the sound that
begins the wait, then Form1 closed as its close button
does (wmctrl on X11, swaymsg on sway), with no key; the figure is the time
from the close request to the program's end. The sessions are the tests'
own (tests/zubit_testing/desktop.py), one for each session.

    close_times.py --program build/bench/zubit --virtual-keyboard \\
        build/bench/bench/game/wayland/zubit_virtual_keyboard [--closes 10]
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
from zubit_testing import desktop
from zubit_testing.harness import run_quietly, summary
from zubit_testing import desktop_game

# The break comes after 100 hits, some 40 s of play: fewer of those.
BREAK_CLOSES = 3


class Closes(desktop_game.GameTest):
    """`count` closes at each of `points`, on one desktop; the times, by the
    wait, go to `results`."""

    points = []
    results = {}

    def test_closes(self):
        for point, count in self.points:
            Closes.results[point[0]] = [self.close_at(*point)
                                        for _ in range(count)]


def closes(points):
    """The close times at `points` on the session ZUBIT_SESSION names. One
    session a process: the accessibility bus is the first one it meets."""
    Closes.points, Closes.results = points, {}
    if not run_quietly(Closes("test_closes")):
        sys.exit(1)
    return Closes.results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--virtual-keyboard", required=True)
    parser.add_argument("--closes", type=int, default=10)
    parser.add_argument("--session", help=argparse.SUPPRESS)
    args = parser.parse_args()
    points = [(point, args.closes) for point in desktop_game.CLOSE_POINTS]
    points.append((desktop_game.THE_BREAK, BREAK_CLOSES))
    if args.session:
        os.environ["ZUBIT_SESSION"] = args.session
        desktop_game.ZUBIT = os.path.abspath(args.program)
        desktop.VIRTUAL_KEYBOARD = os.path.abspath(args.virtual_keyboard)
        json.dump(closes(points), sys.stdout)
        return
    results = {}
    for session in ("x11", "wayland"):
        child = subprocess.run([sys.executable, __file__, *sys.argv[1:],
                                "--session", session],
                               stdout=subprocess.PIPE, check=True)
        results[session] = json.loads(child.stdout)
    print("\nClose of Form1 to the program's end, ms "
          "(closes, median, p99, max):")
    for point, _ in points:
        row = f"  {point[0]:38}"
        for session in ("x11", "wayland"):
            count, median, p99, _, most = summary(
                [t * 1000 for t in results[session][point[0]]])
            row += f"  {session} {count:2} {median:5.0f} {p99:5.0f} {most:5.0f}"
        print(row)
    every = [t * 1000 for session in results.values()
             for times in session.values() for t in times]
    count, median, p99, _, most = summary(every)
    print(f"  all {count} closes: median {median:.0f}, p99 {p99:.0f}, "
          f"max {most:.0f} ms")


if __name__ == "__main__":
    main()
