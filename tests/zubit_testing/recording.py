"""What a private sound server's sink played (a Capture of
private_pulse.py), frame by frame on this process's clock, and the sounds in
it set beside the commands that played them."""

import array

# A sample louder than this is sound; the tones the tests and benches play
# peak at 9000 to 12000.
THRESHOLD = 1000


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
