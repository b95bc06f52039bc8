#!/usr/bin/env python3
"""A cue's response window as the player hears it, on the desktop and in the
terminal: the game plays into a private sound server's null sink (PulseAudio
by SDL's PulseAudio driver, or PipeWire by SDL's own PipeWire driver), its
monitor recorded, and a bot that plays by ear answers each cue from that recording, just
before and just after the window's heard end (the cue's first frame at the
sink plus the window the game gives it). A key 5 ms before it is a hit; a
key 15 ms after it a miss. The same through a private PipeWire whose
default sink holds 200 ms before the null sink plays it, and says so, as a
Bluetooth headset's does (tests/delay_sink): the window is heard whole
there too.

Every time is taken from the recording (when its frames reached the sink)
and the key is sent at that moment less or plus the margin, on the same
clock (time.monotonic(), CLOCK_MONOTONIC): on the desktop through the X
server's XTest extension from a connection held open, in the terminal as
the arrow's bytes written to the game's pseudo-terminal, so that neither
the test's own calls nor a program started per key stand between; and from
a thread at a real-time priority for that moment, so that a busy machine
does not hold the key up.

    PYTHONPATH=tests ZUBIT_BINARY=build/test/zubit tests/e2e/heard_window_e2e.py \\
        HeardWindow.test_pulseaudio
"""

import os
import pty
import select
import shutil
import signal
import tempfile
import threading
import time
import unittest
import wave

from zubit_testing.private_pipewire import PrivatePipeWire
from zubit_testing.private_pulse import CHANNELS, RATE, PrivatePulse
from zubit_testing.harness import WAIT_SECONDS
from zubit_testing.on_time import OnTime, sleep_until
from zubit_testing import scenarios
from zubit_testing.scenarios import (CUE_STYLE_QUESTION, CUES, LEVEL_QUESTION,
                                     READY_QUESTION, SOUND_STEMS,
                                     TERMINAL_ARROWS)
from zubit_testing.desktop_game import ZUBIT, GameTest, SoundWatch
from zubit_testing.xtest_keys import XTestKeys

# How CTest names these tests, each run in a process of its own on an X11
# desktop, where the desktop's run takes its keys through XTest
# (zubit_testing/discover.py).
CTEST = {"name": "e2e", "variants": {"": {"ZUBIT_SESSION": "x11"}}}

# How the terminal game ends a question.
QUESTION_END = b"? "

# The window the game gives each voice cue at the expert level: the level's
# starting allowance and the cue's own length, as the game's rules give
# them (the allowance shrinks only after ten hits).
EXPERT_ALLOWANCE = 0.52
CUE_LENGTHS = {"twistit": 0.39, "zubit": 0.38, "pullit": 0.25}
# A key this long before the window's heard end is in time; one this long
# after it is not.
EARLY = 0.005
LATE = 0.015
# What the sink of a Bluetooth headset holds.
HEADSET_MS = 200
# The cue sounds: a steady level the recording tells from silence at the
# first frame, as long as the shortest cue; every other sound is silence.
CUE_LEVEL = 6000
CUE_SECONDS = 0.2
# Where the recording tells a cue from silence: the middle of its rise, as
# the cue is played at the stream's rate and the server resamples it to the
# sink's (PipeWire's resampler rings a few samples of 1 to 3 just before a
# step, with a zero between that and the step).
HEARD_LEVEL = CUE_LEVEL // 2


def write_sounds(folder):
    """The game's sounds at the sink's own format, so that nothing is
    resampled: each voice cue a steady level, every other sound silence."""
    for stem in SOUND_STEMS:
        level = CUE_LEVEL if stem in CUE_LENGTHS else 0
        frames = int(CUE_SECONDS * RATE)
        sample = level.to_bytes(2, "little", signed=True)
        with wave.open(os.path.join(folder, stem + ".wav"), "wb") as sound:
            sound.setnchannels(CHANNELS)
            sound.setsampwidth(2)
            sound.setframerate(RATE)
            sound.writeframes(sample * CHANNELS * frames)


def send_at(moment, send):
    """Calls `send` at `moment` on time.monotonic(), on a thread kept on
    time meanwhile. Returns how late it was sent, and how long after
    `moment` the send had returned."""
    with OnTime():
        sleep_until(moment)
        sent = time.monotonic()
        send()
        done = time.monotonic()
    return sent - moment, done - moment


def answer_by_ear(test, capture, sounds, press):
    """Once the start sound is playing: the first cue answered by `press`
    (the cue's key, sent at once) EARLY before its window's heard end, a
    hit; the second LATE after it, a miss."""
    # Nothing the game has played so far sounds.
    heard_from = capture.frame_count()

    def heard_end(cue):
        """When the window of `cue` ends as the player hears it, and the
        cue's first frame."""
        first = capture.sound_from(heard_from, True, level=HEARD_LEVEL)
        end = capture.frame_time(first) + EXPERT_ALLOWANCE + CUE_LENGTHS[cue]
        return end, first

    cue = sounds.next_sound(CUES)
    key, feedback = CUES[cue]
    end, first = heard_end(cue)
    late, left = send_at(end - EARLY, lambda: press(key))
    test.assertEqual(sounds.next_sound(), feedback,
                     f"{key}, {EARLY * 1000:g} ms before the heard end of "
                     f"{cue}'s window (sent {late * 1000:.2f} ms after "
                     f"that, gone {left * 1000:.2f} ms after), was not a "
                     "hit")
    # What sounds from now on is the next cue: this one (CUE_SECONDS) was
    # heard to its end long before its window's, even where a stream that
    # ran dry under load broke it up with silence.
    heard_from = capture.frame_count()

    cue = sounds.next_sound(CUES)
    key, _ = CUES[cue]
    end, _ = heard_end(cue)
    late, left = send_at(end + LATE, lambda: press(key))
    test.assertEqual(sounds.next_sound(), "miss",
                     f"{key}, {LATE * 1000:g} ms after the heard end of "
                     f"{cue}'s window (sent {late * 1000:.2f} ms after "
                     f"that, gone {left * 1000:.2f} ms after), was a hit")


def listen(test, pulse):
    """Starts `pulse` (a PrivatePulse or PrivatePipeWire) with a stream of
    silence and the recording of its sink, both ended after the test;
    returns the recording."""
    pulse.start()
    test.addCleanup(pulse.stop)
    pulse.keep_busy()
    capture = pulse.capture()
    capture.start()
    test.addCleanup(capture.stop)
    return capture


class HeardWindow(GameTest):
    """The desktop game (GTK under Xvfb), keys through XTest."""

    def test_pulseaudio(self):
        self.play_by_ear(PrivatePulse())

    def test_pipewire(self):
        self.play_by_ear(PrivatePipeWire())

    def test_pipewire_200ms_sink(self):
        self.play_by_ear(PrivatePipeWire(headset_ms=HEADSET_MS))

    def play_by_ear(self, pulse):
        capture = listen(self, pulse)
        keys = XTestKeys(self.desktop.env["DISPLAY"])
        self.addCleanup(keys.close)
        write_sounds(self.folder)
        scenarios.write_files(self.folder, {"zubit.cfg": b" 1 \r\n"})
        sounds = self.watch_folder(self.folder)
        # The driver the server's environment names, or else the game's own
        # choice (SDL's PipeWire driver where PipeWire runs).
        self.start_game(**dict(
            pulse.env, SDL_AUDIODRIVER=pulse.env.get("SDL_AUDIODRIVER")))
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()
        self.set_up_game("v", "1", "Yes")
        self.assertEqual(sounds.next_sound(), "start")
        answer_by_ear(self, capture, sounds, keys.press)


class HeardWindowTerminal(unittest.TestCase):
    """The terminal game on a pseudo-terminal of its own, the arrows'
    bytes written to it as a terminal emulator writes them."""

    def test_pulseaudio(self):
        self.play_by_ear(PrivatePulse())

    def test_pipewire(self):
        self.play_by_ear(PrivatePipeWire())

    def test_pipewire_200ms_sink(self):
        self.play_by_ear(PrivatePipeWire(headset_ms=HEADSET_MS))

    def play_by_ear(self, pulse):
        capture = listen(self, pulse)
        folder = tempfile.mkdtemp(prefix="zubit-heard-")
        self.addCleanup(shutil.rmtree, folder, True)
        write_sounds(folder)
        scenarios.write_files(folder, {"zubit.cfg": b" 1 \r\n"})
        sounds = SoundWatch(folder)
        self.addCleanup(sounds.close)
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY",
                               "SDL_AUDIODRIVER")}
        env.update(pulse.env, LANG="C.UTF-8", ASAN_OPTIONS="detect_leaks=0")
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(folder)
            os.execve(ZUBIT, [ZUBIT, "--terminal"], env)
        self.addCleanup(self.end_game, pid, fd)
        sounds.skip_prepared(SOUND_STEMS)
        self.assertEqual(sounds.next_sound(), "ts")
        self.read_until(fd, b"Form1")
        # Any key ends the opening sound once its wait has begun.
        seen = b""
        while QUESTION_END not in seen:
            os.write(fd, b" ")
            if select.select([fd], [], [], 0.5)[0]:
                seen += os.read(fd, 65536)
        os.write(fd, b"n")
        self.read_until(fd, CUE_STYLE_QUESTION.encode())
        os.write(fd, b"v\r")
        self.read_until(fd, LEVEL_QUESTION.split("\n")[-1].encode())
        os.write(fd, b"1\r")
        self.assertIn(READY_QUESTION.encode(),
                      self.read_until(fd, QUESTION_END))
        os.write(fd, b"y")
        self.assertEqual(sounds.next_sound(), "start")
        # What the game writes meanwhile is read on a thread, so that the
        # terminal never fills.
        reader = threading.Thread(target=self.drain, args=(fd,), daemon=True)
        reader.start()
        answer_by_ear(self, capture, sounds,
                      lambda key: os.write(fd, TERMINAL_ARROWS[key]))

    def read_until(self, fd, marker):
        seen = b""
        give_up = time.monotonic() + WAIT_SECONDS
        while marker not in seen:
            left = give_up - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                self.fail(f"no {marker!r} on the terminal; it showed "
                          f"{seen[-300:]!r}")
            seen += os.read(fd, 65536)
        return seen

    @staticmethod
    def drain(fd):
        try:
            while os.read(fd, 65536):
                pass
        except OSError:
            pass

    @staticmethod
    def end_game(pid, fd):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)


if __name__ == "__main__":
    unittest.main()
