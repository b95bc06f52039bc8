"""Start and stop latency of MMControl1 on the real MCI, measured under wine.

    mci_latency.py --wine-run WRAPPER --program ZUBIT_MCI_BENCH_EXE

Runs zubit_mci_bench (bench/mci_latency.cpp) under wine with a private
PulseAudio server whose null sink is kept busy with silence, records the
sink's monitor, and sets each sound heard beside the times of its commands:
"play" to the first sound in the sink, "close" to silence, and the time the
commands themselves take; and, beside what the sink heard, the delay the
device reports and what Core Audio says of the default output. The program's clock is set beside this one by
the quickest of many round trips, before and after the sounds.
"""

import argparse
import array
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "pulse"))
import private_pulse  # noqa: E402
from harness import summary  # noqa: E402

CONTROL_SOUNDS = 150
AT_ONCE_SOUNDS = 50
REFERENCE_SOUNDS = 20
CLOCK_ROUNDS = 50
# A sample louder than this is sound; the tone's peak is 12000.
THRESHOLD = 1000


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


class Recording:
    """The sink's sound, frame by frame, on this clock."""

    def __init__(self, capture):
        self.samples = array.array("h", capture.raw())
        self.channels = capture.pulse.channels
        self.rate = capture.pulse.rate
        self.capture = capture

    def frame_of(self, when):
        start = self.capture.frame_time(0)
        return max(0, min(len(self.samples) // self.channels,
                          int((when - start) * self.rate)))

    def sound_in(self, begin, end):
        """The first and one past the last frame with sound in [begin, end),
        times on this clock; None when all is silent."""
        first_frame = self.frame_of(begin)
        last_frame = self.frame_of(end)
        c = self.channels
        samples = self.samples[first_frame * c:last_frame * c]
        loud = [i for i, s in enumerate(samples) if abs(s) > THRESHOLD]
        if not loud:
            return None
        return (self.capture.frame_time(first_frame + loud[0] // c),
                self.capture.frame_time(first_frame + loud[-1] // c + 1))


def row(what, values):
    s = summary([1000 * v for v in values])
    if s is None:
        print(f"  {what:<44} {'none':>5}")
        return
    print(f"  {what:<44} {s[0]:5d} {s[1]:9.3f} {s[2]:9.3f} {s[3]:9.3f} "
          f"{s[4]:9.3f}  ms")


def measure(sounds, recording, to_ours, next_play):
    """Per sound: play given and returned to the first sound, close given to
    silence, and the commands' own times."""
    figures = {"play": [], "played": [], "close": [], "play_takes": [],
               "close_takes": [], "unheard": 0}
    for index, (play, played, close, closed) in enumerate(sounds):
        begin = to_ours(play) - 0.05
        end = to_ours(next_play(index)) - 0.01
        heard = recording.sound_in(begin, end)
        figures["play_takes"].append(played - play)
        figures["close_takes"].append(closed - close)
        if heard is None:
            figures["unheard"] += 1
            continue
        first, last = heard
        figures["play"].append(first - to_ours(play))
        figures["played"].append(first - to_ours(played))
        figures["close"].append(last - to_ours(close))
    return figures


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
