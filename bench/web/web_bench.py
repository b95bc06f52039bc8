"""The browser host's figures, in each engine: Chromium, Firefox, WebKitGTK.

    web_bench.py --page build/web/bench/web/zubit_web_bench.html [--engine E]

Opens the bench page (bench/web/web_bench.cpp: the web host as in the game's
page) in each browser (tests/zubit_testing/browsers.py) playing into a private
PulseAudio server whose null sink is kept busy with silence, and records the
sink's monitor. Sets beside each other: how late the game's waits end past
their deadlines; a key sent through WebDriver to PressedKey; the page's
processor time in a Pause and in a KeyWait against a busy loop in the same
page; "play" to the first sound at the sink and "close" to silence; and
chains as the game plays after a key (a cue closed, the feedback played at
once and run out, the next cue played at once after its close), the cue in
the left channel and the feedback in the right. Then the same sounds from a
bare page (bench/web/web_bare.html: Web Audio alone, no program), stopped at
once, by the game's former fade and by suspending and resuming the context,
and its chains closed in each of those ways: what the engine itself
costs. The
page's clock is set beside this one by the quickest of many round trips,
before and after.
"""

import argparse
import os
import pathlib
import random
import sys
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
from zubit_testing import private_pulse
from zubit_testing.harness import poll_until
from zubit_testing.browsers import ENGINES, key_actions, open_browser, page_clock
from zubit_testing.harness import row
from zubit_testing.recording import THRESHOLD, Recording, measure
from selenium.webdriver.common.keys import Keys


# How often the driver looks at the page's output while it sends keys, and
# otherwise: every look costs the page's thread a little.
KEY_POLL_SECONDS = 0.01
POLL_SECONDS = 0.5
# The spans of the tab's processor time, as the page runs them.
SPANS_SECONDS = 22.5
SPAN_SECONDS = 4
# How long after a KeyWait begins its key is sent, at random in this range.
KEY_DELAY = (0.02, 0.12)
GIVE_UP_SECONDS = 120
RIGHT_ARROW = key_actions([("down", Keys.ARROW_RIGHT),
                           ("up", Keys.ARROW_RIGHT)])
ENTER = key_actions([("down", Keys.ENTER), ("up", Keys.ENTER)])
BARE_PAGE = HERE / "web_bare.html"
# How the bare page stops its sounds (its query), and what each is called.
BARE_STOPS = (("stop", "source stopped at once"),
              ("fade", "the game's 3 ms fade"),
              ("flush", "context suspended and resumed"))
# The bare page's chains (a cue closed, the feedback played at once and
# run out, the next cue played at once after its close), by how a close
# stops the sound.
BARE_CHAINS = (("chain", "stop()"),
               ("chain-flush", "stop(), the context suspended and resumed"),
               ("chain-flush-playing", "stop(), the context suspended and "
                "resumed when the sound still plays"),
               ("chain-flush-after", "stop(), the context suspended when the "
                "sound still plays, resumed once suspended"),
               ("chain-fade-after", "the 3 ms fade, the context suspended "
                "when the sound still plays, resumed once suspended"))
# The chain's feedback, played to its end, in seconds.
FEEDBACK_SECONDS = 0.2
# The cue in the left channel, the feedback in the right.
CUE_CHANNEL = 0
FEEDBACK_CHANNEL = 1
# The last stretch of a cue before its silence, and how loud a sample in it
# must be for the silence to have come as a cut rather than a fade (half
# the sine's peak of 12000).
EDGE_SECONDS = 0.001
CLICK_LEVEL = 6000


def process_cpu(pid):
    """Nanoseconds on a processor of every thread of `pid`."""
    total = 0
    tasks = f"/proc/{pid}/task"
    for task in os.listdir(tasks):
        try:
            with open(f"{tasks}/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


class CpuWatch:
    """The page's processor time (the processes the browser runs pages
    in), sampled every few milliseconds."""

    def __init__(self, browser):
        self.browser = browser
        self.samples = []  # (time.monotonic(), nanoseconds)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        found = 0
        pids = []
        while not self._stop.is_set():
            # The processes looked for once a second: the search costs.
            if time.monotonic() - found > 1:
                pids = self.browser.page_processes()
                found = time.monotonic()
            self.samples.append((time.monotonic(),
                                 sum(process_cpu(p) for p in pids)))
            time.sleep(0.02)

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join()

    def at(self, when):
        """Processor nanoseconds by `when`, from the samples either side."""
        before = max((s for s in self.samples if s[0] <= when),
                     default=self.samples[0])
        after = min((s for s in self.samples if s[0] >= when),
                    default=self.samples[-1])
        if after[0] == before[0]:
            return before[1]
        share = (when - before[0]) / (after[0] - before[0])
        return before[1] + share * (after[1] - before[1])

    def share(self, begin, end):
        """The share of one core the tab took from `begin` to `end`."""
        return (self.at(end) - self.at(begin)) / 1e9 / (end - begin)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--engine", choices=ENGINES, action="append",
                        help="one engine (again for more); all by default")
    parser.add_argument("--bare", action="append",
                        help="only the bare page, started with this query "
                        "(again for more)")
    parser.add_argument("--no-bare", action="store_true",
                        help="the bench page alone")
    args = parser.parse_args()
    chains = dict(BARE_CHAINS)
    stops = dict(BARE_STOPS)

    for engine in args.engine or ENGINES:
        with private_pulse.PrivatePulse() as pulse:
            pulse.keep_busy()
            browser = open_browser(engine, pulse.env)
            try:
                if args.bare:
                    print(f"\n{browser.name} {browser.version}")
                else:
                    run(browser, pulse, os.path.abspath(args.page))
                every = [] if args.no_bare else [
                    q for q, _ in BARE_STOPS + BARE_CHAINS]
                for query in args.bare or every:
                    if query in chains:
                        run_bare_chain(browser, pulse, query, chains[query])
                    else:
                        run_bare(browser, pulse, query,
                                 stops.get(query, query))
            finally:
                browser.quit()
    return 0


def page_lines(browser, pulse, url):
    """A bench page's lines, from its start by Enter to its "done", its
    recording and its clock's offset from this one."""
    browser.get(url)
    time.sleep(0.5)
    offset_before, _ = page_clock(browser, 50)
    with pulse.capture() as capture:
        browser.perform(ENTER)
        lines = []

        def done():
            lines.extend(browser.js("return zubitOutput.splice(0);"))
            return lines and lines[-1].startswith("done")
        poll_until(done, f"{url} did not finish",
                   seconds=GIVE_UP_SECONDS, interval=POLL_SECONDS,
                   failure=RuntimeError)
        time.sleep(0.3)
    offset_after, _ = page_clock(browser, 50)
    return lines, Recording(capture), (offset_before + offset_after) / 2


def bare_lines(browser, pulse, query):
    """The bare page's lines when started with `query` (page_lines)."""
    return page_lines(browser, pulse, f"file://{BARE_PAGE}?{query}")


def channel_sound(recording, channel, begin, end):
    """The first and one past the last frame with sound in `channel` in
    [begin, end), and the loudest sample of the last EDGE_SECONDS before
    that end; None when the channel is silent there."""
    first_frame = recording.frame_of(begin)
    last_frame = recording.frame_of(end)
    c = recording.channels
    samples = recording.samples[first_frame * c + channel:last_frame * c:c]
    loud = [i for i, s in enumerate(samples) if abs(s) > THRESHOLD]
    if not loud:
        return None
    edge = int(EDGE_SECONDS * recording.rate)
    peak = max(abs(s) for s in samples[max(0, loud[-1] - edge):loud[-1] + 1])
    frame_time = recording.capture.frame_time
    return (frame_time(first_frame + loud[0]),
            frame_time(first_frame + loud[-1] + 1), peak)


def chain_figures(pairs, recording, to_ours):
    """The figures of a chain: each pair is the times of a cue's play and
    close and of its feedback's play and close, on the page's clock."""
    figures = {"cue close": [], "feedback play": [], "feedback short": [],
               "next cue play": [], "clicks": 0, "unheard": 0}
    for i, (cue_play, cue_close, feedback_play, feedback_close) in \
            enumerate(pairs):
        later = pairs[i + 1] if i + 1 < len(pairs) else None
        cue = channel_sound(recording, CUE_CHANNEL, to_ours(cue_play) - 0.05,
                            to_ours(later[0] if later else cue_play + 1))
        feedback = channel_sound(
            recording, FEEDBACK_CHANNEL, to_ours(feedback_play) - 0.05,
            to_ours(later[2] if later else feedback_close + 0.5))
        if cue is None or feedback is None:
            figures["unheard"] += 1
            continue
        figures["cue close"].append(cue[1] - to_ours(cue_close))
        if cue[2] > CLICK_LEVEL:
            figures["clicks"] += 1
        figures["feedback play"].append(feedback[0] - to_ours(feedback_play))
        figures["feedback short"].append(
            FEEDBACK_SECONDS - (feedback[1] - feedback[0]))
        if i > 0:
            figures["next cue play"].append(cue[0] - to_ours(cue_play))
    return figures


def print_chain(figures):
    row("  cue's close to its silence", figures["cue close"])
    row("  feedback's play, at once after, to sound", figures["feedback play"])
    row("  feedback heard short of its 200 ms by", figures["feedback short"])
    row("  next cue's play, at once after, to sound", figures["next cue play"])
    print(f"    {figures['clicks']} cues cut rather than faded (a sample over "
          f"{CLICK_LEVEL} in their last ms)")
    if figures["unheard"]:
        print(f"    {figures['unheard']} pairs not heard whole")


def run_bare_chain(browser, pulse, query, label):
    """The bare page's chain, each close by `label`."""
    lines, recording, offset = bare_lines(browser, pulse, query)
    pairs = [[float(f) for f in line.split()[1:]] for line in lines
             if line.startswith("pair ")]
    print(f"  bare page, a cue closed and the feedback played at once, "
          f"closed by {label}:")
    print_chain(chain_figures(pairs, recording, lambda t: t + offset))


def run_bare(browser, pulse, query, label):
    """The bare page's sounds, stopped as `query` says."""
    lines, recording, offset = bare_lines(browser, pulse, query)
    sounds = [[float(f) for f in line.split()[1:]] for line in lines
              if line.startswith("sound ")]
    latency = [line.split()[1:] for line in lines
               if line.startswith("latency ")][0]

    def next_play(index):
        if index + 1 < len(sounds):
            return sounds[index + 1][0]
        return sounds[index][3] + 0.25
    heard = measure(sounds, recording, lambda t: t + offset, next_play)
    print(f"  bare page, {label} (baseLatency {float(latency[0]) * 1000:.1f}"
          f" ms, outputLatency {float(latency[1]) * 1000:.1f} ms):")
    row("  start() to first sound at the sink", heard["play"])
    row("  stop to silence at the sink", heard["close"])
    if heard["unheard"]:
        print(f"    {heard['unheard']} sounds not heard")


def run(browser, pulse, page):
    browser.get("file://" + page)
    lines = []
    figures = {}
    sent_keys = {}
    taken_keys = []
    marks = {}
    sounds = []
    delays = []
    pairs = []
    watch = CpuWatch(browser)
    watch.start()
    offset_before, trip_before = page_clock(browser, 50)
    # The page before its start: the program waits for the button, and no
    # sound runs yet.
    time.sleep(0.5)
    unstarted = (time.monotonic(), None)
    time.sleep(SPAN_SECONDS)
    unstarted = (unstarted[0], time.monotonic())
    # The start button takes Enter, as a player presses it.
    browser.perform(ENTER)
    capture = pulse.capture()
    capture.start()
    give_up = time.monotonic() + GIVE_UP_SECONDS
    done = False
    poll = POLL_SECONDS
    while not done:
        if time.monotonic() > give_up:
            raise RuntimeError("the bench page did not finish")
        lines = browser.js("return zubitOutput.splice(0);")
        for line in lines:
            fields = line.split()
            what = " ".join(f for f in fields if not f[:1].isdigit())
            numbers = [float(f) for f in fields if f[:1].isdigit()]
            if what == "key-wait":
                time.sleep(random.uniform(*KEY_DELAY))
                sent_keys[int(numbers[0])] = time.monotonic()
                browser.perform(RIGHT_ARROW)
            elif what in ("key-taken", "key-missed"):
                taken_keys.append((what, numbers[0]))
            elif what == "sound":
                sounds.append(numbers)
            elif what in ("delay", "delay none"):
                delays.append(numbers[0] if numbers else None)
            elif what == "pair":
                pairs.append(numbers)
            elif what.startswith("late "):
                figures.setdefault(what, []).append(numbers[0])
            else:
                marks[what] = numbers[0]
                if what == "keys-begin":
                    poll = KEY_POLL_SECONDS
                elif what == "keys-end":
                    poll = POLL_SECONDS
                elif what == "spans-begin":
                    time.sleep(SPANS_SECONDS)
                elif what == "done":
                    done = True
        time.sleep(poll)
    time.sleep(0.3)
    capture.stop()
    watch.stop()
    offset_after, trip_after = page_clock(browser, 50)
    offset = (offset_before + offset_after) / 2

    def to_ours(theirs):
        return theirs + offset

    keys = [to_ours(taken) - sent_keys[i]
            for i, (what, taken) in enumerate(taken_keys)
            if what == "key-taken"]
    # The page's own time of each key-down, as its listener saw it.
    events = browser.js("return zubitBenchKeys;")
    key_downs = [taken - event / 1000 for (what, taken), event in
                 zip(taken_keys, events) if what == "key-taken"]
    missed = sum(1 for what, _ in taken_keys if what == "key-missed")
    shares = {span: watch.share(to_ours(marks[span + "-begin"]),
                                to_ours(marks[span + "-end"]))
              for span in ("pause", "key-wait", "busy")}

    def next_play(index):
        if index + 1 < len(sounds):
            return sounds[index + 1][0]
        return sounds[index][3] + 0.25
    recording = Recording(capture)
    heard = measure(sounds, recording, to_ours, next_play)
    # The output's delay the device reported at each play beside the one
    # heard: from play's return to the first sound at the sink.
    reported = [d for d in delays if d is not None]
    heard_delay = []
    short = []
    for index, ((play, played, _, _), delay) in enumerate(
            zip(sounds, delays)):
        sound = recording.sound_in(to_ours(play) - 0.05,
                                   to_ours(next_play(index)) - 0.01)
        if sound is None or delay is None:
            continue
        heard_delay.append(sound[0] - to_ours(played))
        short.append(sound[0] - to_ours(played) - delay)
    chain = chain_figures(pairs, recording, to_ours)

    print(f"\nWeb host in {browser.name} {browser.version}, Web Audio into "
          f"a private PulseAudio null sink ({pulse.rate} Hz, kept busy);\n"
          f"clocks set side by side within "
          f"{1000 * max(trip_before, trip_after) / 2:.3f} ms (drift "
          f"{1000 * (offset_after - offset_before):+.3f} ms)")
    print(f"  {'':<44} {'n':>5} {'median':>9} {'p99':>9} {'min':>9} "
          f"{'max':>9}")
    row("Pause of 5-30 ms: past its deadline", figures["late pause"])
    row("KeyWait of 5-30 ms: past its deadline", figures["late key-wait"])
    row("key sent (WebDriver) to PressedKey", keys)
    row("keydown event to PressedKey", key_downs)
    if missed:
        print(f"  {missed} keys not taken")
    row("play given to first sound at the sink", heard["play"])
    print(f"  the page's first sound: play given to the sink "
          f"{1000 * heard['play'][0]:.1f} ms")
    row("play returned to first sound at the sink", heard["played"])
    if reported:
        row("output's delay the device reports", reported)
        row("  beside it, heard at the sink", heard_delay)
        row("  heard less reported", short)
    else:
        print("  output's delay the device reports: none")
    row("play takes", heard["play_takes"])
    row("close given to silence at the sink", heard["close"])
    row("close takes", heard["close_takes"])
    if heard["unheard"]:
        print(f"  {heard['unheard']} sounds not heard")
    print("  a cue closed and the feedback played at once, as after a key:")
    print_chain(chain)
    busy = shares["busy"]
    before = watch.share(*unstarted)
    print(f"  the page's processor share before the start (no sound running, "
          f"the program waiting for the button): {100 * before:.2f} % of a "
          f"core")
    for span, label in (("pause", "a Pause"), ("key-wait", "a KeyWait")):
        print(f"  the page's processor share in {label} of 4 s: "
              f"{100 * shares[span]:.2f} % of a core "
              f"({100 * shares[span] / busy:.2f} % of a busy loop's "
              f"{100 * busy:.1f} %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
