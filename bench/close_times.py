"""How soon the real program ends after its window is closed, at each kind
of wait of the game, on an X11 desktop and on a Wayland one.

Each close is the end-to-end tests' (tests/e2e/zubit_e2e.py,
ClosingAtEveryWait): a game in a folder of its own, played with real keys up
to the sound that begins the wait, then Form1 closed as its close button
does (wmctrl on X11, swaymsg on sway), with no key; the figure is the time
from the close request to the program's end. The sessions are the tests'
own (tests/e2e/desktop.py), one for each session.

    close_times.py --program build/bench/zubit --virtual-keyboard \\
        build/test/tests/e2e/wayland/zubit_virtual_keyboard [--closes 10]
"""

import argparse
import json
import math
import os
import pathlib
import statistics
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import desktop  # noqa: E402
import zubit_e2e  # noqa: E402

# The break comes after 100 hits, some 40 s of play: fewer of those.
BREAK_CLOSES = 3


def nearest_rank(values, fraction):
    ordered = sorted(values)
    index = math.ceil(fraction * len(ordered))
    return ordered[min(max(index, 1), len(ordered)) - 1]


class Closes(zubit_e2e.ClosingAtEveryWait):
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
    with open(os.devnull, "w") as quiet:
        result = unittest.TextTestRunner(stream=quiet).run(
            Closes("test_closes"))
    if not result.wasSuccessful():
        for _, trace in result.errors + result.failures:
            print(trace, file=sys.stderr)
        sys.exit(1)
    return Closes.results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--virtual-keyboard", required=True)
    parser.add_argument("--closes", type=int, default=10)
    parser.add_argument("--session", help=argparse.SUPPRESS)
    args = parser.parse_args()
    points = [(point, args.closes) for point in zubit_e2e.CLOSE_POINTS]
    points.append((zubit_e2e.THE_BREAK, BREAK_CLOSES))
    if args.session:
        os.environ["ZUBIT_SESSION"] = args.session
        zubit_e2e.ZUBIT = os.path.abspath(args.program)
        desktop.VIRTUAL_KEYBOARD = os.path.abspath(args.virtual_keyboard)
        json.dump(closes(points), sys.stdout)
        return
    results = {}
    for session in ("x11", "wayland"):
        child = subprocess.run([sys.executable, __file__, *sys.argv[1:],
                                "--session", session],
                               stdout=subprocess.PIPE, check=True)
        results[session] = json.loads(child.stdout)
    print(f"\nClose of Form1 to the program's end, ms "
          f"(closes, median, p99, max):")
    for point, _ in points:
        row = f"  {point[0]:38}"
        for session in ("x11", "wayland"):
            times = [t * 1000 for t in results[session][point[0]]]
            row += (f"  {session} {len(times):2} {statistics.median(times):5.0f}"
                    f" {nearest_rank(times, 0.99):5.0f} {max(times):5.0f}")
        print(row)
    every = [t * 1000 for session in results.values()
             for times in session.values() for t in times]
    print(f"  all {len(every)} closes: median {statistics.median(every):.0f},"
          f" p99 {nearest_rank(every, 0.99):.0f}, max {max(every):.0f} ms")


if __name__ == "__main__":
    main()
