"""Whole setups and games of the real program under a real Orca, beside busy
processes: in how many runs Orca said every prompt whole (and Form1 after
every dialog), and how long after the key that closed a dialog Orca named
Form1 and then said the next prompt.

Each run is the suite's Orca test of the record that cannot be stored
(tests/e2e/orca_e2e.py, UnstoredHeard): a desktop and an Orca of its own,
the setup's four dialogs, a game, the name entry and two message boxes.
The busy processes run for the whole of every run. With
--stop-window-manager the desktop's window manager is stopped now and then
for a few seconds, as on a machine far behind.

    orca_prompts.py --program build/bench/zubit [--runs 20] [--busy 3]
                    [--stop-window-manager]
"""

import argparse
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time
import unittest

from zubit_testing.harness import nearest_rank

BUSY_LOOP = "while True: pass"
# With --stop-window-manager: the window manager runs, then is stopped, for
# spans drawn from these seconds; longer than the game's bound before it
# held Form1 active after a dialog (2 s), shorter than its bound now.
STOP_SECONDS = (1.5, 4.0)


def timed_test(orca_e2e, figures, stop_window_manager):
    """UnstoredHeard, noting for each dialog closed the seconds from the
    closing key's echo to Orca's "Form1", and from there to the prompt."""

    class Timed(orca_e2e.UnstoredHeard):
        def close(self, dialog, key):
            mark = self.orca.mark()
            super().close(dialog, key)
            said = self.orca.said(mark)
            echo = next((u for u in said if u.echo), None)
            form1 = next((u for u in said if orca_e2e.FORM1 in u.text), None)
            self._form1 = None
            if echo is not None and form1 is not None:
                figures["form1"].append(form1.when - echo.when)
                self._form1 = form1

        def start_game(self, *args, **kwargs):
            if stop_window_manager:
                stops = WindowManagerStops(
                    int(self.desktop.env["DESKTOP_WINDOW_MANAGER_PID"]))
                stops.start()
                self.addCleanup(stops.stop)
            super().start_game(*args, **kwargs)

        def play_hits(self, sounds, hits):
            # A game between: the next prompt's time is the game's.
            self._form1 = None
            super().play_hits(sounds, hits)

        def expect_heard(self, prompt, then=None):
            super().expect_heard(prompt, then)
            form1 = getattr(self, "_form1", None)
            if form1 is not None:
                whole = orca_e2e.sounds_like(prompt)
                said = next(u for u in self.orca.said(form1.index)
                            if whole in u.words())
                figures["prompt"].append(said.when - form1.when)
                self._form1 = None

    return Timed("test_a_record_that_cannot_be_stored_is_said")


class WindowManagerStops(threading.Thread):
    """Stops the desktop's window manager now and then for a while, as a
    machine far behind would hold it up."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.done = threading.Event()

    def run(self):
        try:
            while not self.done.wait(random.uniform(*STOP_SECONDS)):
                os.kill(self.pid, signal.SIGSTOP)
                try:
                    self.done.wait(random.uniform(*STOP_SECONDS))
                finally:
                    os.kill(self.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass    # the desktop has ended

    def stop(self):
        self.done.set()
        self.join()


def one_run(program, stop_window_manager):
    """Runs the test once, in this process; prints its figures as JSON."""
    os.environ["ZUBIT_BINARY"] = program
    from e2e import orca_e2e  # reads ZUBIT_BINARY
    figures = {"form1": [], "prompt": []}
    result = unittest.TestResult()
    timed_test(orca_e2e, figures, stop_window_manager).run(result)
    figures["problems"] = [trace.strip().splitlines()[-1] for _, trace in
                           result.failures + result.errors]
    figures["problems"] += [f"skipped: {why}" for _, why in result.skipped]
    print(json.dumps(figures))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--busy", type=int, default=3)
    parser.add_argument("--stop-window-manager", action="store_true",
                        help="stop the window manager now and then")
    parser.add_argument("--one", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if args.one:
        one_run(program, args.stop_window_manager)
        return

    stops = (", the window manager stopped now and then"
             if args.stop_window_manager else "")
    print(f"\nRuns under Orca ({args.runs}, the unstored record's, beside "
          f"{args.busy} busy processes{stops})")
    figures = {"form1": [], "prompt": []}
    heard, failures, seconds = 0, [], []
    load = [subprocess.Popen([sys.executable, "-c", BUSY_LOOP])
            for _ in range(args.busy)]
    try:
        for number in range(args.runs):
            started = time.monotonic()
            # A process for each run: the accessibility library keeps to
            # the first desktop's bus.
            run = subprocess.run(
                [sys.executable, __file__, "--program", program, "--one"]
                + (["--stop-window-manager"] if args.stop_window_manager
                   else []),
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            seconds.append(time.monotonic() - started)
            try:
                found = json.loads(run.stdout.strip().splitlines()[-1])
            except (IndexError, ValueError):
                found = {"form1": [], "prompt": [],
                         "problems": [f"the run ended with {run.returncode}"]}
            figures["form1"] += found["form1"]
            figures["prompt"] += found["prompt"]
            if not found["problems"]:
                heard += 1
            failures += [(number + 1, line) for line in found["problems"]]
    finally:
        for process in load:
            process.kill()
            process.wait()
    for number, line in failures:
        print(f"  run {number}: {line[:300]}")
    print(f"  every prompt whole, and Form1 after every dialog: {heard} of "
          f"{args.runs} runs")
    for key, label in (("form1", "closing key's echo to Orca's \"Form1\""),
                       ("prompt", "Orca's \"Form1\" to the next prompt")):
        values = figures[key]
        if values:
            print(f"  {label}: median {nearest_rank(values, 0.5) * 1000:.0f}"
                  f" ms, p99 {nearest_rank(values, 0.99) * 1000:.0f} ms "
                  f"({len(values)} dialogs, {min(values) * 1000:.0f} to "
                  f"{max(values) * 1000:.0f} ms)")
    print(f"  a run took {nearest_rank(seconds, 0.5):.1f} s (median)")
    load1, _, _ = os.getloadavg()
    print(f"  load average at the end: {load1:.1f}")


if __name__ == "__main__":
    main()
