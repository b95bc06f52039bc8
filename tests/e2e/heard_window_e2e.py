#!/usr/bin/env python3
"""A cue's response window as the player hears it, on the desktop: the game
plays into a private PulseAudio server's null sink, its monitor recorded,
and a bot that plays by ear answers each cue from that recording, just
before and just after the window's heard end (the cue's first frame at the
sink plus the window the game gives it). A key 5 ms before it is a hit; a
key 15 ms after it a miss. The same through a sink that holds 200 ms as a
Bluetooth headset does.

Every time is taken from the recording (when its frames reached the sink)
and the key is sent at that moment less or plus the margin, on the same
clock (time.monotonic(), CLOCK_MONOTONIC), through the X server's XTest
extension from a connection held open, so that neither the test's own
calls nor a program started per key stand between.

    ZUBIT_BINARY=build/test/zubit heard_window_e2e.py HeardWindow.test_pulseaudio
"""

import ctypes
import os
import sys
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "pulse"))
from private_pulse import CHANNELS, RATE, PrivatePulse  # noqa: E402
import scenarios  # noqa: E402
from scenarios import CUES, SOUND_STEMS  # noqa: E402
from zubit_e2e import GameTest  # noqa: E402

# The window the game gives each voice cue at the expert level: the level's
# starting allowance and the cue's own length, as the game's rules give
# them (the allowance shrinks only after ten hits).
EXPERT_ALLOWANCE = 0.52
CUE_LENGTHS = {"twistit": 0.39, "zubit": 0.38, "pullit": 0.25}
# A key this long before the window's heard end is in time; one this long
# after it is not.
EARLY = 0.005
LATE = 0.015
# What a Bluetooth headset holds.
HEADSET_MS = 200
# The cue sounds: a steady level the recording tells from silence at the
# first frame, as long as the shortest cue; every other sound is silence.
CUE_LEVEL = 6000
CUE_SECONDS = 0.2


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
    """Calls `send` at `moment` on time.monotonic(): sleeps to just before
    it, then watches the clock."""
    while True:
        left = moment - time.monotonic()
        if left <= 0:
            break
        if left > 0.002:
            time.sleep(left - 0.002)
    send()


class XTestKeys:
    """Key presses through the XTest extension on one connection to the
    display, kept open."""

    def __init__(self, display_name):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XStringToKeysym.restype = ctypes.c_ulong
        self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x11.XFlush.argtypes = [ctypes.c_void_p]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [
            ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._display = self._x11.XOpenDisplay(display_name.encode())
        if not self._display:
            raise OSError(f"cannot open the display {display_name}")

    def press(self, name):
        code = self._x11.XKeysymToKeycode(
            self._display, self._x11.XStringToKeysym(name.encode()))
        self._xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        self._xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x11.XFlush(self._display)

    def close(self):
        self._x11.XCloseDisplay(self._display)


class HeardWindow(GameTest):
    def test_pulseaudio(self):
        self.play_by_ear(PrivatePulse())

    def test_a_sink_that_holds_200_ms(self):
        self.play_by_ear(PrivatePulse(headset_ms=HEADSET_MS))

    def play_by_ear(self, pulse):
        pulse.start()
        self.addCleanup(pulse.stop)
        pulse.keep_busy()
        capture = pulse.capture()
        capture.start()
        self.addCleanup(capture.stop)
        keys = XTestKeys(self.desktop.env["DISPLAY"])
        self.addCleanup(keys.close)

        write_sounds(self.folder)
        scenarios.write_files(self.folder, {"zubit.cfg": b" 1 \r\n"})
        sounds = self.watch_folder(self.folder)
        self.start_game(**pulse.env)
        self.assertEqual(sounds.next_sound(), "ts")
        self.skip_opening_sound()
        self.set_up_game("v", "1", "Yes")
        self.assertEqual(sounds.next_sound(), "start")
        # Nothing the game has played so far sounds.
        heard_from = capture.frame_count()

        def heard_end(cue):
            """When the window of `cue` ends as the player hears it, and the
            first frame after the cue's sound."""
            first = capture.sound_from(heard_from, True)
            end = (capture.frame_time(first) + EXPERT_ALLOWANCE +
                   CUE_LENGTHS[cue])
            return end, first

        cue = sounds.next_sound(CUES)
        key, feedback = CUES[cue]
        end, first = heard_end(cue)
        send_at(end - EARLY, lambda: keys.press(key))
        self.assertEqual(sounds.next_sound(), feedback,
                         f"{key}, {EARLY * 1000:g} ms before the heard end "
                         f"of {cue}'s window, was not a hit")
        heard_from = capture.sound_from(first, False)

        cue = sounds.next_sound(CUES)
        key, _ = CUES[cue]
        end, _ = heard_end(cue)
        send_at(end + LATE, lambda: keys.press(key))
        self.assertEqual(sounds.next_sound(), "miss",
                         f"{key}, {LATE * 1000:g} ms after the heard end of "
                         f"{cue}'s window, was a hit")


if __name__ == "__main__":
    unittest.main()
