"""Whole games of the real program through a sound server: how often the
game's stream ran dry.

Each game runs the program on a display of its own (Xvfb, openbox, the
accessibility bus), with its own sounds, into a private sound server with a
null sink: a PulseAudio daemon that logs at debug level and runs at
real-time priority as a desktop's server does, or PipeWire with WirePlumber
and pipewire-pulse, as Debian's desktop plays sound, where the game takes
the route it chooses itself. A bot answers every cue right the moment the
game opens its sound, through the break at 100, then misses. The figure is
the server's own count of underruns of the game's stream ("zubit cues")
from the first cue to the miss. Half the games on each server run beside
busy processes.

    game_underruns.py --program build/bench/zubit [--games 4]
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

ROOT = pathlib.Path(__file__).resolve().parents[2]
from zubit_testing.harness import run_quietly
from zubit_testing import private_pipewire
from zubit_testing import private_pulse
from zubit_testing import desktop_game

STREAM = "zubit cues"
APPLICATION = "zubit"
# The servers, and PipeWire reached by SDL's PulseAudio driver as a
# player may choose it (not played unless asked for).
SERVERS = ("pulseaudio", "pipewire", "pipewire-pulse")
# Right answers before the miss: past the break at 100.
HITS = 105
BUSY_PROCESSES = 3
BUSY_LOOP = "while True: pass"


class WholeGame(desktop_game.GameTest):
    """One game; its figures go to `results`."""

    busy = 0
    server = "pulseaudio"
    results = []

    def start_server(self):
        """The server, a count of the game's stream's underruns and the
        route the stream took."""
        if self.server in ("pipewire", "pipewire-pulse"):
            pipewire = private_pipewire.PrivatePipeWire()
            self.addCleanup(pipewire.stop)
            pipewire.start()
            # SDL's driver and the latencies are the game's own choice.
            env = {name: value for name, value in pipewire.env.items()
                   if name.startswith(("PULSE_", "PIPEWIRE_"))}
            env.update(SDL_AUDIODRIVER=None, PULSE_LATENCY_MSEC=None,
                       PIPEWIRE_LATENCY=None)
            if self.server == "pipewire-pulse":
                env.update(SDL_AUDIODRIVER="pulseaudio")
            return (env, lambda: pipewire.underruns(APPLICATION, STREAM),
                    lambda: pipewire.route(STREAM))
        pulse = private_pulse.PrivatePulse(log_level="debug", realtime=True)
        self.addCleanup(pulse.stop)
        pulse.start()
        env = {name: value for name, value in pulse.env.items()
               if name.startswith(("PULSE_", "SDL_"))}
        return env, lambda: pulse.underruns(STREAM), lambda: "pulseaudio"

    def test_a_whole_game(self):
        for sound in glob.glob(str(ROOT / "sounds" / "*.wav")):
            shutil.copy(sound, self.folder)
        sounds = self.watch_folder(self.folder)
        env, underruns, route = self.start_server()
        with open(os.path.join(self.folder, "zubit.cfg"), "wb") as f:
            f.write(b" 1 \r\n")
        self.start_game(**env)
        self.addCleanup(self.game.kill)
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()
        self.set_up_game("t", "2", "Yes")
        self.assertEqual(sounds.next_sound(), "start")

        load = [subprocess.Popen([sys.executable, "-c", BUSY_LOOP])
                for _ in range(self.busy)]
        try:
            before = underruns()
            began = time.monotonic()
            self.press("Down")
            self.play_hits(sounds, HITS)
            seconds = time.monotonic() - began
            dry = underruns() - before
        finally:
            for process in load:
                process.kill()
                process.wait()
        self.results.append((self.busy, seconds, dry, route()))


def play_one(server, busy):
    """Plays one game here and prints its figures on one line."""
    WholeGame.server = server
    WholeGame.busy = busy
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(WholeGame)
    run_quietly(suite)
    for busy, seconds, underruns, route in WholeGame.results:
        print(f"{busy} {seconds:.1f} {underruns} {route}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--games", type=int, default=4)
    parser.add_argument("--servers", nargs="+", choices=SERVERS,
                        default=list(SERVERS[:2]))
    parser.add_argument("--one-game", nargs=2, default=None,
                        help=argparse.SUPPRESS)
    args = parser.parse_args()
    desktop_game.ZUBIT = os.path.abspath(args.program)
    if args.one_game is not None:
        play_one(args.one_game[0], int(args.one_game[1]))
        return
    titles = {"pulseaudio": "a PulseAudio server",
              "pipewire": "PipeWire, by the game's own route",
              "pipewire-pulse": "PipeWire, by SDL's PulseAudio driver"}
    for server in args.servers:
        print(f"\nWhole games through {titles[server]} ({HITS} hits, the "
              f"break, a miss; every other game beside {BUSY_PROCESSES} busy "
              "processes)")
        # Each game in a process of its own: the accessibility client binds
        # to the first display's bus.
        total = games = 0
        for game in range(args.games):
            busy = BUSY_PROCESSES if game % 2 else 0
            run = subprocess.run(
                [sys.executable, __file__, "--program", args.program,
                 "--one-game", server, str(busy)],
                capture_output=True, text=True)
            figures = run.stdout.split()
            if len(figures) != 4:
                print(f"  game {game + 1}: not measured\n{run.stderr}")
                continue
            seconds, underruns = float(figures[1]), int(figures[2])
            route = figures[3]
            total += underruns
            games += 1
            print(f"  game {game + 1}, {busy} busy processes: {seconds:5.1f} s"
                  f" of play, {underruns} underruns of '{STREAM}' ({route})")
        print(f"  in all: {total} underruns in {games} games")


if __name__ == "__main__":
    main()
