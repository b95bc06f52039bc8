"""What a page can read of its output's delay, beside the delay heard.

    web_lead.py [--engine E]...

Opens web_lead.html in each engine (tests/zubit_testing/browsers.py), its
sound into a private PulseAudio server whose null sink is kept busy with
silence, and records the sink's monitor. For sounds started after silence,
as the game's cues are: the engine's outputLatency and baseLatency, what
getOutputTimestamp() says (how far its contextTime lies behind currentTime,
and its performanceTime behind the page's clock), the lead of the context's
clock at the start beyond its lowest over the silence before (what the
game's page counts beyond outputLatency), and the time from start() to the
first frame at the sink. The sounds' loudness rises over their length, so
the first and the last sample heard say how much of their start and end
the output cut.
"""

import argparse
import os
import pathlib
import sys

from zubit_testing import private_pulse
from zubit_testing.browsers import ENGINES, open_browser
from zubit_testing.harness import row
from zubit_testing.recording import THRESHOLD

from web_bench import page_lines

PAGE = pathlib.Path(__file__).resolve().parent / "web_lead.html"
# The page's sound: its length and its loudness at its start and its end.
SOUND_SECONDS = 0.15
FROM, TO = 3000, 15000
# How much of a sound's start and end is looked at for its loudness: one
# period of the sine and a little.
EDGE_FRAMES = 48


def edges(recording, begin, end):
    """The loudness of the first and of the last EDGE_FRAMES of sound in
    [begin, end) (this clock), from the samples themselves."""
    c = recording.channels
    first = recording.frame_of(begin)
    frames = recording.samples[first * c:recording.frame_of(end) * c]
    loud = [i // c for i, s in enumerate(frames) if abs(s) > THRESHOLD]
    if not loud:
        return None

    def peak(frame):
        return max(abs(s) for s in frames[frame * c:(frame + EDGE_FRAMES) * c])
    return peak(loud[0]), peak(loud[-1] + 1 - EDGE_FRAMES)


def cut_ms(level):
    """Where in the sound a sample this loud lies, in milliseconds."""
    return 1000 * SOUND_SECONDS * (level - FROM) / (TO - FROM)


def run(engine):
    with private_pulse.PrivatePulse() as pulse:
        pulse.keep_busy()
        browser = open_browser(engine, pulse.env)
        try:
            lines, recording, offset = page_lines(browser, pulse,
                                                  f"file://{PAGE}")
            version = browser.version
        finally:
            browser.quit()
    latency = [float(f) for f in next(
        l for l in lines if l.startswith("latency ")).split()[1:]]
    sounds = [l.split()[1:] for l in lines if l.startswith("sound ")]
    heard, beyond, leads, behind, stamped = [], [], [], [], []
    start_cut, end_cut = [], []
    unheard = 0
    for i, fields in enumerate(sounds):
        played, lead = float(fields[0]), float(fields[1])
        later = (float(sounds[i + 1][0]) if i + 1 < len(sounds)
                 else played + 1)
        sound = recording.sound_in(played + offset - 0.05,
                                   later + offset - 0.05)
        if sound is None:
            unheard += 1
            continue
        heard.append(sound[0] - (played + offset))
        leads.append(lead)
        beyond.append(heard[-1] - lead)
        if fields[2] != "none":
            behind.append(float(fields[2]))
            stamped.append(float(fields[3]))
        start, end = edges(recording, played + offset - 0.05,
                           later + offset - 0.05)
        start_cut.append(cut_ms(start) / 1000)
        end_cut.append(SOUND_SECONDS - cut_ms(end) / 1000)
    print(f"\n{engine} {version}: baseLatency {1000 * latency[0]:.2f} ms, "
          f"outputLatency {1000 * latency[1]:.2f} ms; load average "
          f"{os.getloadavg()[0]:.1f}")
    print(f"  {'':<44} {'n':>5} {'median':>9} {'p99':>9} {'min':>9} "
          f"{'max':>9}")
    row("start() to the first frame at the sink", heard)
    row("the clock's lead beyond its quiet lowest", leads)
    row("heard less that lead", beyond)
    row("getOutputTimestamp: contextTime behind", behind)
    row("  performanceTime behind the page's clock", stamped)
    row("start heard short by (from its loudness)", start_cut)
    row("end heard short by (from its loudness)", end_cut)
    if unheard:
        print(f"  {unheard} sounds not heard")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=ENGINES, action="append",
                        help="one engine (again for more); all by default")
    args = parser.parse_args()
    for engine in args.engine or ENGINES:
        run(engine)
    return 0


if __name__ == "__main__":
    sys.exit(main())
