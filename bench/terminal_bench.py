#!/usr/bin/env python3
"""The terminal game on a bare pseudo-terminal: how soon a key's answer is
on the screen, and what the game costs the processor while it waits at a
question, thread by thread (the sound device's thread among them).

    bench/terminal_bench.py --program build/bench/zubit [--driver dummy]
"""

import argparse
import os
import pty
import select
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pulse"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import private_pulse  # noqa: E402
from harness import summary  # noqa: E402
SOUNDS = os.path.join(HERE, "..", "sounds")
AGAIN = b"instructions again\r\nYes or No, Enter for Yes? "
QUESTION_END = b"? "
TICKS = os.sysconf("SC_CLK_TCK")


def read_until(fd, marker, seconds=30):
    data = b""
    give_up = time.monotonic() + seconds
    while marker not in data:
        left = give_up - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SystemExit(f"no {marker!r}; got {data[-300:]!r}")
        data += os.read(fd, 65536)
    return data


def first_bytes(fd, seconds=10):
    if not select.select([fd], [], [], seconds)[0]:
        raise SystemExit("no answer to a key")
    return time.perf_counter(), os.read(fd, 65536)


def threads(pid):
    """Processor ticks of each thread of `pid`, by its name."""
    ticks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)
            name = fields[0].split("(", 1)[1]
            rest = fields[1].split()
        ticks[f"{name} ({tid})"] = int(rest[11]) + int(rest[12])
    return ticks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--driver", default="pulseaudio",
                        help="SDL's audio driver: pulseaudio (a private "
                        "server with a null sink) or dummy")
    parser.add_argument("--keys", type=int, default=60)
    parser.add_argument("--idle-seconds", type=float, default=10)
    args = parser.parse_args()
    pulse = None
    sound_env = {}
    if args.driver == "pulseaudio":
        pulse = private_pulse.PrivatePulse()
        pulse.start()
        sound_env = {name: value for name, value in pulse.env.items()
                     if os.environ.get(name) != value}
    folder = tempfile.mkdtemp(prefix="zubit-terminal-bench-")
    try:
        for name in os.listdir(SOUNDS):
            if name.endswith(".wav"):
                shutil.copy(os.path.join(SOUNDS, name), folder)
        with open(os.path.join(folder, "zubit.cfg"), "wb") as f:
            f.write(b" 1 \r\n")
        pid, fd = pty.fork()
        if pid == 0:
            args.program = os.path.abspath(args.program)
            os.chdir(folder)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update(sound_env)
            env.update(LANG="C.UTF-8", SDL_AUDIODRIVER=args.driver,
                       ASAN_OPTIONS="detect_leaks=0")
            program = os.path.abspath(args.program)
            os.execve(program, [program, "--terminal"], env)
        read_until(fd, b"Form1")
        # Any key ends the opening sound once its wait has begun.
        data = b""
        while QUESTION_END not in data:
            os.write(fd, b" ")
            if select.select([fd], [], [], 0.5)[0]:
                data += os.read(fd, 65536)
        os.write(fd, b"y")
        read_until(fd, AGAIN)

        # Waiting at a question: the processor share of each thread.
        time.sleep(1)
        before, start = threads(pid), time.monotonic()
        time.sleep(args.idle_seconds)
        after, spent = threads(pid), time.monotonic() - start
        print(f"waiting at a question for {spent:.1f} s "
              f"(SDL driver {args.driver}):")
        total = 0
        for name in sorted(after):
            share = (after[name] - before.get(name, 0)) / TICKS / spent
            total += share
            print(f"  {name:32s} {100 * share:6.2f} % of a core")
        print(f"  {'all threads':32s} {100 * total:6.2f} % of a core")

        # A key to its answer on the screen: the instructions asked again
        # and again, each answer Yes.
        latencies = []
        for _ in range(args.keys):
            sent = time.perf_counter()
            os.write(fd, b"y")
            got, data = first_bytes(fd)
            latencies.append(got - sent)
            if AGAIN not in data:
                read_until(fd, AGAIN)
            time.sleep(0.05)
        count, median, p99, _, most = summary(latencies)
        print(f"key to the answer's line, {count} keys: median "
              f"{1000 * median:.3f} ms, p99 {1000 * p99:.3f} ms, max "
              f"{1000 * most:.3f} ms")
        os.kill(pid, 15)
        os.waitpid(pid, 0)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        if pulse is not None:
            pulse.stop()


if __name__ == "__main__":
    sys.exit(main())
