"""How soon the real program is heard after its start: from the program's
start (just before its exec) to the opening sound's first frame at the null
sink of a private PulseAudio server, and, on the desktop, to the news of
Form1's activation on the accessibility bus.

Each start is a game folder with the game's own sounds and a settings file
(so no first-run spaces come first), the optimised program, and its sound
through SDL's PulseAudio driver into the server, whose sink is kept busy
with silence as a desktop's is while anything plays. On the desktop each
start has a session of its own (Xvfb with openbox, or headless sway, and
the accessibility bus, as the end-to-end tests have it); in the terminal
the program runs on a bare pseudo-terminal with `--terminal`. The opening
sound's first frame is the first past a small level at the sink, less the
quiet its file begins with.

    start_up.py --program build/bench/zubit [--starts 20]
                [--sessions x11,wayland,terminal]
"""

import argparse
import os
import pathlib
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

from zubit_testing import desktop
from zubit_testing import desktop_game
from zubit_testing import private_pulse
from zubit_testing.harness import summary

ROOT = pathlib.Path(__file__).resolve().parents[2]

SOUNDS = ROOT / "sounds"
OPENING = SOUNDS / "ts.wav"
# A sample past this counts as sound; the fade-in of the opening sound
# passes it within its first millisecond.
LEVEL = 64
# How long a start may take to be heard before it counts as a failure.
HEARD_SECONDS = 10
# How long the bus is listened to for Form1's activation.
ACTIVE_SECONDS = 10
# A pause between starts, so that one's end does not fall into the next.
SETTLE_SECONDS = 0.5


def opening_lead():
    """The seconds of quiet the opening sound's file begins with."""
    with wave.open(str(OPENING)) as sound:
        width = sound.getsampwidth()
        channels = sound.getnchannels()
        frames = sound.readframes(sound.getnframes())
        rate = sound.getframerate()
    samples = memoryview(frames).cast("h" if width == 2 else "B")
    for index, sample in enumerate(samples):
        value = sample if width == 2 else (sample - 128) * 256
        if abs(value) > LEVEL:
            return index // channels / rate
    raise SystemExit(f"{OPENING} is silent")


def game_folder(folder):
    for sound in SOUNDS.glob("*.wav"):
        shutil.copy(sound, folder)
    with open(os.path.join(folder, "zubit.cfg"), "wb") as f:
        f.write(b" 1 \r\n")


def sound_env(pulse):
    """What leads the game to the private server, and only that."""
    return {name: value for name, value in pulse.env.items()
            if name.startswith(("PULSE_", "SDL_"))}


def first_sound(capture, since):
    """When the first frame past LEVEL reached the sink, after `since`."""
    # A copy: the capture goes on growing meanwhile.
    samples = memoryview(capture.raw()).cast("h")
    channels = capture.pulse.channels
    for index, sample in enumerate(samples):
        if abs(sample) > LEVEL:
            when = capture.frame_time(index // channels)
            if when >= since:
                return when
    return None


def wait_heard(capture, started, lead):
    """Seconds from `started` to the opening sound's first frame at the
    sink, less the file's own quiet; waits until it is there."""
    give_up = time.monotonic() + HEARD_SECONDS
    while time.monotonic() < give_up:
        time.sleep(0.2)
        heard = first_sound(capture, started)
        if heard is not None:
            return heard - lead - started
    raise SystemExit("the opening sound never reached the sink")


def desktop_start(desktop, screen, pulse, program, lead, number):
    """One start on the desktop: seconds to the opening sound at the sink
    and to the news of Form1's activation."""
    folder = os.path.join(desktop.tmp, f"game{number}")
    os.mkdir(folder)
    game_folder(folder)
    Atspi = screen.Atspi
    from gi.repository import GLib
    events = []
    listener = Atspi.EventListener.new(
        lambda event: events.append((time.monotonic(), event.source)))
    listener.register("window:activate")
    context = GLib.MainContext.default()
    with pulse.capture() as capture:
        env = dict(desktop.env, **sound_env(pulse))
        started = time.monotonic()
        game = desktop.spawn([program], cwd=folder, env=env,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            active = None
            give_up = started + ACTIVE_SECONDS
            while active is None and time.monotonic() < give_up:
                context.iteration(False)
                for when, source in events:
                    name = screen.until(
                        lambda: (source.get_role_name(), source.get_name()),
                        "the event's source did not answer")
                    if name == ("frame", "Form1"):
                        active = when - started
                        break
                events.clear()
                time.sleep(0.002)
            heard = wait_heard(capture, started, lead)
        finally:
            game.send_signal(signal.SIGTERM)
            game.wait(10)
    listener.deregister("window:activate")
    if active is None:
        raise SystemExit("Form1 was never reported active")
    return heard, active


def desktop_starts(program, session, starts, lead):
    results = []
    with desktop.open_desktop(session) as session_desktop:
        for name, value in session_desktop.env.items():
            os.environ[name] = value
        screen = desktop_game.Screen()
        # Started after the session, which takes its processes with it.
        with private_pulse.PrivatePulse() as pulse:
            pulse.keep_busy()
            for number in range(starts):
                results.append(desktop_start(session_desktop, screen, pulse,
                                             program, lead, number))
                time.sleep(SETTLE_SECONDS)
    return results


def terminal_starts(program, starts, lead):
    results = []
    with private_pulse.PrivatePulse() as pulse:
        pulse.keep_busy()
        for _ in range(starts):
            results.append((terminal_start(program, pulse, lead), None))
    return results


def terminal_start(program, pulse, lead):
    """One start on a bare pseudo-terminal: seconds to the opening sound."""
    folder = tempfile.mkdtemp(prefix="zubit-start-")
    try:
        game_folder(folder)
        with pulse.capture() as capture:
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update(sound_env(pulse), LANG="C.UTF-8")
            started = time.monotonic()
            pid, fd = pty.fork()
            if pid == 0:
                os.chdir(folder)
                os.execve(program, [program, "--terminal"], env)
            give_up = time.monotonic() + HEARD_SECONDS
            heard = None
            while heard is None and time.monotonic() < give_up:
                # The screen is read, as a terminal would read it, so that
                # the game never waits on a full pseudo-terminal.
                while select.select([fd], [], [], 0.05)[0]:
                    try:
                        os.read(fd, 65536)
                    except OSError:
                        break
                found = first_sound(capture, started)
                if found is not None:
                    heard = found - lead - started
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
            os.close(fd)
        if heard is None:
            raise SystemExit("the opening sound never reached the sink")
        return heard
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--sessions", default="x11,wayland,terminal")
    parser.add_argument("--virtual-keyboard",
                        help="the tests' Wayland keyboard, which the "
                        "Wayland session starts")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if args.virtual_keyboard:
        args.virtual_keyboard = os.path.abspath(args.virtual_keyboard)
        desktop.VIRTUAL_KEYBOARD = args.virtual_keyboard
    sessions = args.sessions.split(",")
    if len(sessions) > 1:
        # A process for each session: the accessibility bindings keep the
        # first session's bus for good.
        print(f"\nStart to the opening sound at the sink, {args.starts} "
              f"starts each (median / p99, least to most):", flush=True)
        for session in sessions:
            command = [sys.executable, __file__, "--program", program,
                       "--starts", str(args.starts), "--sessions", session]
            if args.virtual_keyboard:
                command += ["--virtual-keyboard", args.virtual_keyboard]
            subprocess.run(command, check=True)
        return
    lead = opening_lead()
    for session in sessions:
        load_before = os.getloadavg()[0]
        if session == "terminal":
            results = terminal_starts(program, args.starts, lead)
        else:
            results = desktop_starts(program, session, args.starts, lead)
        load_after = os.getloadavg()[0]
        rows = [("opening sound at the sink",
                 [heard for heard, _ in results])]
        if session != "terminal":
            rows.append(("Form1 active on the bus",
                         [active for _, active in results]))
        for what, values in rows:
            _, median, p99, least, most = summary(values)
            print(f"  {session:8} {what:26} {1000 * median:6.1f} / "
                  f"{1000 * p99:6.1f} ms ({1000 * least:.1f} to "
                  f"{1000 * most:.1f})")
        print(f"  {session:8} load average {load_before:.1f} to "
              f"{load_after:.1f}")


if __name__ == "__main__":
    main()
