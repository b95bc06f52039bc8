#!/usr/bin/env python3
"""The terminal game on a bare pseudo-terminal: how soon a key's answer is
on the screen, what the game costs the processor while it waits at a
question, thread by thread (the sound device's thread among them), and,
through the private PulseAudio server, how soon an arrow pressed during a
cue starts its feedback sound at the null sink.

    bench/game/terminal_bench.py --program build/bench/zubit [--driver dummy]
"""

import argparse
import os
import pty
import random
import select
import shutil
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
from zubit_testing import private_pulse
from zubit_testing.harness import summary
from zubit_testing.scenarios import (CUES, CUE_STYLE_QUESTION, LEVEL_QUESTION,
                       READY_QUESTION, SOUND_STEMS, WRONG_KEY)
from zubit_testing.scenarios import TERMINAL_ARROWS as ARROWS
from zubit_testing.desktop_game import SoundWatch
SOUNDS = os.path.join(HERE, "..", "..", "sounds")
AGAIN = b"instructions again\r\nYes or No, Enter for Yes? "
QUESTION_END = b"? "
TICKS = os.sysconf("SC_CLK_TCK")
# For the feedback measure the game plays sounds of one level each, as
# long as its own: the cues above zero, a hit's feedback below it, the rest
# silent, so that the feedback's first frame shows on top of the cue's
# fade. A frame counts past half the level.
CUE_LEVEL = 6000
FEEDBACK_LEVEL = -9000
FEEDBACKS = {feedback for _, feedback in CUES.values()}
# An arrow follows its cue's file being opened by a random hold in this
# range, so that keys fall at every point of the stream's period.
SHORTEST_HOLD, LONGEST_HOLD = 0.03, 0.12
# The beginner level, whose cues wait longest for their key.
LEVEL = b"3"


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


def write_levels(folder):
    """Each of the game's sounds as a file of one level, as long as the
    shipped one."""
    for stem in SOUND_STEMS:
        with wave.open(os.path.join(SOUNDS, stem + ".wav")) as shipped:
            frames = shipped.getnframes()
            rate = shipped.getframerate()
        level = (CUE_LEVEL if stem in CUES else
                 FEEDBACK_LEVEL if stem in FEEDBACKS else 0)
        with wave.open(os.path.join(folder, stem + ".wav"), "wb") as sound:
            sound.setnchannels(1)
            sound.setsampwidth(2)
            sound.setframerate(rate)
            sound.writeframes(level.to_bytes(2, "little", signed=True)
                              * frames)


def drain(fd):
    """Reads what the game wrote, without waiting."""
    while select.select([fd], [], [], 0)[0]:
        os.read(fd, 65536)


def play_cues(fd, folder, pulse, keys):
    """Plays one game at the beginner level: `keys` cues answered right,
    each arrow written `SHORTEST_HOLD` to `LONGEST_HOLD` after its cue's
    file was opened, then a miss; returns the times from each arrow to the
    first frame of its feedback at the sink."""
    read_until(fd, CUE_STYLE_QUESTION.encode())
    os.write(fd, b"v\r")
    read_until(fd, LEVEL_QUESTION.split("\n")[-1].encode())
    os.write(fd, LEVEL + b"\r")
    if READY_QUESTION.encode() not in read_until(fd, QUESTION_END):
        raise SystemExit("no question whether the player is ready")
    sounds = SoundWatch(folder)
    pulse_capture = pulse.capture()
    pulse_capture.start()
    chance = random.Random(12345)
    sent = []
    try:
        os.write(fd, b"y")
        for hit in range(keys + 1):
            cue = sounds.next_sound(CUES)
            key, feedback = CUES[cue]
            drain(fd)
            if hit == keys:
                os.write(fd, ARROWS[WRONG_KEY[key]])
                if sounds.next_sound() != "miss":
                    raise SystemExit("no miss after the wrong arrow")
                break
            time.sleep(chance.uniform(SHORTEST_HOLD, LONGEST_HOLD))
            sent.append(time.monotonic())
            os.write(fd, ARROWS[key])
            if sounds.next_sound() != feedback:
                raise SystemExit(f"the {key} arrow did not answer {cue}")
        time.sleep(0.3)
    finally:
        pulse_capture.stop()
        sounds.close()
    frames = pulse_capture.frames()
    latencies = []
    at = 0
    for key_time in sent:
        # The cue, then the first frame of the feedback after the key.
        while at < len(frames) and frames[at][0] <= CUE_LEVEL // 2:
            at += 1
        while at < len(frames) and frames[at][0] >= FEEDBACK_LEVEL // 2:
            at += 1
        if at == len(frames):
            raise SystemExit(f"{len(latencies)} feedbacks of {len(sent)} at "
                             "the sink")
        latencies.append(pulse_capture.frame_time(at) - key_time)
    return latencies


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
    parser.add_argument("--cues", type=int, default=40,
                        help="cues answered for the key to the feedback "
                        "sound (through pulseaudio only)")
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
        write_levels(folder)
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

        if pulse is not None:
            os.write(fd, b"n")
            latencies = play_cues(fd, folder, pulse, args.cues)
            count, median, p99, least, most = summary(latencies)
            print(f"arrow during a cue to its feedback's first frame at the "
                  f"sink, {count} keys: median {1000 * median:.1f} ms, p99 "
                  f"{1000 * p99:.1f} ms, min {1000 * least:.1f} ms, max "
                  f"{1000 * most:.1f} ms")
        os.kill(pid, 15)
        os.waitpid(pid, 0)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        if pulse is not None:
            pulse.stop()


if __name__ == "__main__":
    sys.exit(main())
