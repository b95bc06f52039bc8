"""A private PulseAudio server with a null sink, for tests that listen.

`PrivatePulse` starts `pulseaudio` in a runtime folder of its own, never the
user's server: one null sink, the default, and the native protocol on a
socket in that folder; no autospawn, no idle exit. `env` holds the variables
that lead a client (pacat, parec, SDL, wine's winepulse.drv) to it and to no
other server; the latencies a stream asks for are the client's own to set
(see STREAM_VARIABLES). `keep_busy` plays silence into the sink so that it
never idles (an idle sink makes the first sound of a new stream wait).
`Capture` records the sink's monitor with parec as raw s16le and tells when
each frame reached the sink, on time.monotonic(). The C++ tests and bench
run this server, and private_pipewire's, through serve_sound_server.py.

    with PrivatePulse() as pulse:
        pulse.keep_busy()
        with pulse.capture() as capture:
            subprocess.run(program, env=pulse.env)
        frames = capture.frames()

Run as a program, it runs one command with the server up:
    python3 -m zubit_testing.private_pulse [--busy] -- command args...
"""

import bisect
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SINK = "zubit_null"
# For a program run under wine: the wine wrapper's own overrides (no menu
# entries, no .NET or HTML installers), and wine's sound drivers other than
# PulseAudio's turned off, so that only this server can sound.
WINE_DLL_OVERRIDES = ("winemenubuilder.exe=d;mscoree=d;mshtml=d;"
                      "winealsa.drv,wineoss.drv=d")
MONITOR = SINK + ".monitor"
# A sink that holds what it plays as a Bluetooth headset does, before the
# null sink has it (each server's `headset_ms`).
HEADSET_SINK = "zubit_headset"
RATE = 48000
CHANNELS = 2
FRAME_BYTES = 2 * CHANNELS
# How long the server and parec may take to come up on a loaded machine.
START_LIMIT = 30.0
# What steers one client's stream, which neither a server's programs nor a
# client of the server inherit from the caller's environment: the game, or
# the test that plays it, sets them.
STREAM_VARIABLES = ("PULSE_LATENCY_MSEC", "PIPEWIRE_LATENCY")
# How long a program of the server has to end before it is killed.
END_LIMIT = 10.0


class PulseError(Exception):
    pass


def client_env(folder, socket):
    """The environment that leads a client to the server on `socket`, and
    to no other: everything the clients keep lives in `folder`, and none
    starts a server of its own."""
    client_conf = os.path.join(folder, "client.conf")
    with open(client_conf, "w") as f:
        f.write("autospawn = no\n")
    env = {name: value for name, value in os.environ.items()
           if name not in STREAM_VARIABLES}
    env.update({
        "XDG_RUNTIME_DIR": folder,
        "PULSE_RUNTIME_PATH": folder,
        "PULSE_STATE_PATH": folder,
        "PULSE_CONFIG_PATH": folder,
        "PULSE_COOKIE": os.path.join(folder, "cookie"),
        "PULSE_CLIENTCONFIG": client_conf,
        "PULSE_SERVER": "unix:" + socket,
    })
    return env


def end_process(process):
    """Ends one of a server's programs: SIGTERM, then SIGKILL if it has not
    ended within END_LIMIT."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(END_LIMIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def no_server_env(folder):
    """The environment of a machine with no sound server: a client finds
    none and starts none."""
    return client_env(folder, os.path.join(folder, "no-server"))


class Started:
    """A thing with start() and stop(), started for a `with` block."""

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()


class PrivatePulse(Started):
    # The silence asks for a short latency, which the null sink then keeps:
    # it renders at most this far ahead, so what it plays reaches the
    # monitor when it is played, not in bursts of two seconds.
    BUSY_LATENCY_MS = 10

    def __init__(self, rate=RATE, channels=CHANNELS, log_level="error",
                 realtime=False, headset_ms=None):
        """`log_level` "debug" logs, among much else, every time a stream
        runs dry (see underruns()); `realtime` lets the daemon take the
        real-time priority a desktop's server gets. SDL's clients take its
        PulseAudio driver. With `headset_ms`, the default sink is one that
        holds what it plays that long before the null sink plays it (a
        tunnel into the null sink at that fixed latency, which reports the
        whole way to it, as a Bluetooth headset's sink does); the monitor
        recorded is still the null sink's, where the sound is heard."""
        self.headset_ms = headset_ms
        self.rate = rate
        self.channels = channels
        self.log_level = log_level
        self.realtime = realtime
        self.folder = None
        self.address = None
        self.recorder_config = None
        self.env = None
        self._daemon = None
        self._busy = None

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="zubit-pulse-")
        socket = os.path.join(self.folder, "native")
        script = os.path.join(self.folder, "server.pa")
        with open(script, "w") as f:
            f.write(
                f"load-module module-null-sink sink_name={SINK} "
                f"rate={self.rate} channels={self.channels} format=s16le\n"
                f"load-module module-native-protocol-unix "
                f"socket={socket} auth-anonymous=1\n"
                f"set-default-sink {SINK}\n"
                f"set-default-source {MONITOR}\n")
            if self.headset_ms is not None:
                f.write(f"load-module module-tunnel-sink "
                        f"sink_name={HEADSET_SINK} server=unix:{socket} "
                        f"sink={SINK} latency_msec={self.headset_ms} "
                        f"rate={self.rate} channels={self.channels} "
                        f"format=s16le\n")
        self.address = "unix:" + socket
        self.env = dict(client_env(self.folder, socket),
                        SDL_AUDIODRIVER="pulseaudio")
        # A recorder of the sink's monitor in C++ (libpulse) takes the
        # sink's blocks by copy: PulseAudio 16 fails to hand a client blocks
        # of its shared memfd pool ("non-registered memfd ID") and falls
        # back to pushing them through the socket, which holds up the
        # played streams.
        self.recorder_config = os.path.join(self.folder, "recorder.conf")
        with open(self.recorder_config, "w") as f:
            f.write("autospawn = no\nenable-memfd = no\n")
        server_env = dict(self.env, HOME=self.folder)
        server_env.pop("PULSE_SERVER")
        server_env.pop("SDL_AUDIODRIVER")
        priority = "yes" if self.realtime else "no"
        with open(self._log_path(), "wb") as log:
            self._daemon = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                 "--disallow-exit", "--use-pid-file=no", "--system=no",
                 f"--realtime={priority}", f"--high-priority={priority}",
                 "--log-target=stderr", "--log-time=1",
                 f"--log-level={self.log_level}", "-F", script],
                env=server_env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=log,
                start_new_session=True)
        deadline = time.monotonic() + START_LIMIT
        while True:
            if self._daemon.poll() is not None:
                reason = self.log()
                self.stop()
                raise PulseError("pulseaudio did not start: " + reason)
            probe = subprocess.run(["pactl", "info"], env=self.env,
                                   capture_output=True)
            if probe.returncode == 0:
                break
            if time.monotonic() > deadline:
                self.stop()
                raise PulseError("pulseaudio did not answer")
            time.sleep(0.05)
        if self.headset_ms is not None:
            self._make_headset_default(deadline)

    def _make_headset_default(self, deadline):
        # The tunnel's sink comes once it has connected, after the script.
        while subprocess.run(["pactl", "set-default-sink", HEADSET_SINK],
                             env=self.env, capture_output=True).returncode:
            if time.monotonic() > deadline:
                self.stop()
                raise PulseError(f"no sink {HEADSET_SINK}")
            time.sleep(0.05)

    def keep_busy(self):
        """Plays silence into the sink until stop().

        Returns once the sink renders at the silence's short latency: when
        the server starts, the sink has rendered up to two seconds ahead,
        and nothing new reaches it or its monitor before that time is up.
        """
        if self._busy is None:
            self._busy = subprocess.Popen(
                ["pacat", "--playback", "--raw", "--format=s16le",
                 f"--rate={self.rate}", f"--channels={self.channels}",
                 "--volume=0", f"--latency-msec={self.BUSY_LATENCY_MS}",
                 "--client-name=zubit-silence",
                 f"--device={SINK}", "/dev/zero"],
                env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with self.capture():
                pass

    def capture(self):
        return Capture(self)

    def _log_path(self):
        return os.path.join(self.folder, "log.txt")

    def log(self):
        """What the daemon has logged so far."""
        with open(self._log_path(), "rb") as f:
            return f.read().decode(errors="replace")

    def underruns(self, stream):
        """How many times the daemon logged that the stream named `stream`
        ran dry ("Implicit underrun of ..." when the sink found it empty,
        "Actual underrun of ..." when a rewind did); needs log_level
        "debug"."""
        return self.log().count(f"underrun of '{stream}'")

    def hold(self, held):
        """Stops the daemon where it is (`held`), or lets it go on."""
        self._daemon.send_signal(signal.SIGSTOP if held else signal.SIGCONT)

    def stop(self):
        # A daemon held stopped would take its SIGTERM only when let go.
        if self._daemon is not None and self._daemon.poll() is None:
            self.hold(False)
        for process in (self._busy, self._daemon):
            end_process(process)
        self._busy = self._daemon = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None


class Capture(Started):
    """The sink's monitor from start() to stop(), as interleaved samples."""

    # parec's fragment: how often it hands over what it recorded.
    LATENCY_MS = 2
    # The stretch either side of a frame whose reads time it.
    STRETCH = 0.1

    def __init__(self, pulse):
        self.pulse = pulse
        self._data = bytearray()
        # (time.monotonic() when a read returned, bytes captured by then)
        self._arrivals = []
        self._process = None
        self._reader = None

    def start(self):
        self._process = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", f"--rate={self.pulse.rate}",
             f"--channels={self.pulse.channels}", f"--device={MONITOR}",
             f"--latency-msec={self.LATENCY_MS}",
             "--client-name=zubit-capture"],
            env=self.pulse.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # The capture counts once the monitor delivers.
        deadline = time.monotonic() + START_LIMIT
        while not self._arrivals:
            if self._process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise PulseError("parec recorded nothing")
            time.sleep(0.005)

    def _read(self):
        stream = self._process.stdout
        while True:
            chunk = stream.read(65536)
            now = time.monotonic()
            if not chunk:
                return
            self._data += chunk
            self._arrivals.append((now, len(self._data)))

    def stop(self):
        if self._process is None:
            return
        self._process.send_signal(signal.SIGINT)
        try:
            self._process.wait(10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._reader.join()
        self._process.stdout.close()
        self._process = None

    def sound_from(self, frame, sound, seconds=START_LIMIT, level=1):
        """Waits until the capture holds, at or after `frame`, the first
        frame that is silent (`sound` False) or not (`sound` True), and
        STRETCH beyond it, so that its time can be told; returns its
        index. A frame sounds when a sample reaches `level`: for a steady
        level that a server resampled, half of it finds the middle of its
        rise, and neither the filter's ripple just before it (a sample or
        two of 1 to 3) nor the zero between that ripple and the rise."""
        give_up = time.monotonic() + seconds
        searched = frame
        found = None
        channels = self.pulse.channels
        while True:
            # A copy: a view of the growing buffer would stop the reader
            # from adding to it.
            count = len(self._data) // FRAME_BYTES
            if found is None and count > searched:
                chunk = bytes(self._data[searched * FRAME_BYTES:
                                         count * FRAME_BYTES])
                samples = memoryview(chunk).cast("h")
                for offset in range(count - searched):
                    values = samples[offset * channels:
                                     (offset + 1) * channels]
                    if (max(map(abs, values)) >= level) == sound:
                        found = searched + offset
                        break
                searched = count
            if found is not None and (
                    count - found >= self.STRETCH * self.pulse.rate):
                return found
            if time.monotonic() > give_up:
                raise PulseError(f"no {'sound' if sound else 'silence'} "
                                 f"reached the sink from frame {frame}")
            time.sleep(0.005)

    def frame_count(self):
        """The frames captured so far."""
        return len(self._data) // FRAME_BYTES

    def raw(self):
        """The bytes captured: interleaved s16le frames."""
        return bytes(self._data[:len(self._data) // FRAME_BYTES * FRAME_BYTES])

    def frames(self):
        """The frames captured, each a tuple of one sample per channel."""
        count = len(self._data) // FRAME_BYTES
        samples = memoryview(self._data)[:count * FRAME_BYTES].cast("h")
        channels = self.pulse.channels
        return [tuple(samples[i:i + channels])
                for i in range(0, count * channels, channels)]

    def frame_time(self, index):
        """When frame `index` reached the sink, on time.monotonic().

        The sink mixes ahead of time, by a latency that changes as streams
        come and go, and the monitor hands each mixed block over as it is
        made. Within a short stretch the frames come at the sink's rate, so
        frame i was mixed i / rate after a start taken from the reads there
        that came back soonest after their last frame.
        """
        rate = self.pulse.rate
        ends = [size // FRAME_BYTES for _, size in self._arrivals]
        span = int(self.STRETCH * rate)
        low = bisect.bisect_left(ends, index - span)
        high = max(bisect.bisect_right(ends, index + span), low + 1)
        start = min(arrival - (size // FRAME_BYTES) / rate
                    for arrival, size in self._arrivals[low:high])
        return start + index / rate


def main(argv):
    busy = False
    if argv and argv[0] == "--busy":
        busy = True
        argv = argv[1:]
    if not argv or argv[0] != "--" or len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with PrivatePulse() as pulse:
        if busy:
            pulse.keep_busy()
        return subprocess.run(argv[1:], env=pulse.env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
