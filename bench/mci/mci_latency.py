"""Start and stop latency of MMControl1 on the real MCI, measured under wine.

    mci_latency.py --wine-run WRAPPER --program ZUBIT_MCI_BENCH_EXE

Runs zubit_mci_bench (bench/mci/mci_latency.cpp) under wine with a private
PulseAudio server whose null sink is kept busy with silence, records the
sink's monitor, and sets each sound heard beside the times of its commands:
"play" to the first sound in the sink, "close" to silence, and the time the
commands themselves take; and, beside what the sink heard, the delay the
device reports and what Core Audio says of the default output. The program's clock is set beside this one by
the quickest of many round trips, before and after the sounds.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

from zubit_testing import private_pulse
from zubit_testing.harness import row
from zubit_testing.recording import Recording, measure

CONTROL_SOUNDS = 150
AT_ONCE_SOUNDS = 50
REFERENCE_SOUNDS = 20
CLOCK_ROUNDS = 50


class Program:
    def __init__(self, command, env, folder):
        self.process = subprocess.Popen(
            command, env=env, cwd=folder, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            bufsize=1)

    def say(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def answer(self, word):
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("zubit_mci_bench ended")
            fields = line.split()
            if fields and fields[0] == word:
                return fields[1:]
            sys.stdout.write(line)

    def offset(self):
        """The program's clock less this one, from the quickest round trip."""
        best = None
        for _ in range(CLOCK_ROUNDS):
            sent = time.monotonic()
            self.say("clock")
            theirs = float(self.answer("clock")[0])
            back = time.monotonic()
            if best is None or back - sent < best[0]:
                best = (back - sent, theirs - (sent + back) / 2)
        return best[1], best[0]

    def answer_to(self, command):
        self.say(command)
        return self.answer(command)

    def run(self, mode, count):
        self.say(f"run {mode} {count}")
        sounds = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("zubit_mci_bench ended")
            fields = line.split()
            if fields[:1] == ["done"]:
                return sounds
            if fields[:1] == ["sound"]:
                sounds.append([float(f) for f in fields[1:]])
            else:
                sys.stdout.write(line)

    def quit(self):
        self.say("quit")
        self.process.stdin.close()
        return self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="zubit-mci-bench-") as folder, \
            private_pulse.PrivatePulse() as pulse:
        pulse.keep_busy()
        env = dict(pulse.env,
                   WINEDLLOVERRIDES=private_pulse.WINE_DLL_OVERRIDES)
        program = Program([os.path.abspath(args.wine_run),
                           os.path.abspath(args.program)],
                          env, folder)
        # The first sound of a run is the device's first ever: left out.
        program.run("control", 1)
        reported = program.answer_to("reported")
        offset_before, trip_before = program.offset()
        with pulse.capture() as capture:
            runs = {mode: program.run(mode, count) for mode, count in
                    (("control", CONTROL_SOUNDS),
                     ("at-once", AT_ONCE_SOUNDS),
                     ("close", REFERENCE_SOUNDS),
                     ("stop", REFERENCE_SOUNDS))}
            time.sleep(0.2)
        offset_after, trip_after = program.offset()
        status = program.quit()

    first_play = runs["control"][0][0]
    last_play = runs["stop"][-1][0]

    def to_ours(theirs):
        # The offset as it moved between the two measurements.
        share = (theirs - first_play) / max(last_play - first_play, 1e-9)
        return theirs - (offset_before + share * (offset_after - offset_before))

    recording = Recording(capture)
    print(f"\nMCI \"waveaudio\" under wine ({wine_version()}), "
          f"winepulse.drv into a private PulseAudio null sink\n"
          f"({pulse.rate} Hz, kept busy with silence); a 44.1 kHz mono "
          f"sound held 120 to 400 ms; clocks set side by side\n"
          f"within {1000 * max(trip_before, trip_after) / 2:.3f} ms "
          f"(drift {1000 * (offset_after - offset_before):+.3f} ms)")
    print(f"  {'':<44} {'n':>5} {'median':>9} {'p99':>9} {'min':>9} "
          f"{'max':>9}")
    modes = list(runs)
    for position, mode in enumerate(modes):
        sounds = runs[mode]

        def next_play(index, sounds=sounds, position=position):
            if index + 1 < len(sounds):
                return sounds[index + 1][0]
            if position + 1 < len(modes):
                return runs[modes[position + 1]][0][0]
            return sounds[index][3] + 0.3
        figures = measure(sounds, recording, to_ours, next_play)
        if mode == "control":
            row("MCI device: play given to first sound", figures["play"])
            row("MCI device: play returned to first sound", figures["played"])
            row("MCI device: play takes", figures["play_takes"])
            row("MCI device: close given to silence", figures["close"])
            row("MCI device: close takes", figures["close_takes"])
        elif mode == "at-once":
            row("MCI device, close at once: to silence", figures["close"])
            row("MCI device, close at once: takes", figures["close_takes"])
        else:
            name = ("bare MCI_CLOSE" if mode == "close"
                    else "MCI_STOP, MCI_CLOSE")
            row(f"reference, {name}: to silence", figures["close"])
            row(f"reference, {name}: takes", figures["close_takes"])
        if figures["unheard"] and mode != "at-once":
            print(f"  {figures['unheard']} sounds of {mode} not heard")
    device, stream, period, minimum = (
        None if figure == "none" else 1000 * float(figure)
        for figure in reported)
    print("  reported, beside \"play\" returned to the first sound above:")
    for what, value in (("MCI device: OutputDelay", device),
                        ("Core Audio: GetStreamLatency (shared mode)", stream),
                        ("Core Audio: GetDevicePeriod, default", period),
                        ("Core Audio: GetDevicePeriod, minimum", minimum)):
        shown = "none" if value is None else f"{value:9.3f}  ms"
        print(f"  {what:<44} {shown:>15}")
    return status


def wine_version():
    result = subprocess.run(["wine", "--version"], capture_output=True,
                            text=True)
    return result.stdout.strip() or "wine"


if __name__ == "__main__":
    sys.exit(main())
