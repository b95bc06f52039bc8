"""A private PipeWire with a null sink, as Debian's desktop plays sound.

`PrivatePipeWire` starts, in a folder of its own, a D-Bus session bus,
PipeWire, its session manager WirePlumber and its PulseAudio server
pipewire-pulse; the user's buses and servers are never touched. `env` leads
a client to it, native (libpipewire) or through PulseAudio's protocol, and
to no other server; SDL's driver is left to the program (SDL_AUDIODRIVER
unset), and so are the latencies (private_pulse.STREAM_VARIABLES). Both
servers log what tells of a stream that ran dry (see underruns()).

    with PrivatePipeWire() as pipewire:
        subprocess.run(program, env=pipewire.env)
        print(pipewire.underruns("zubit", "zubit cues"))

With `headset_ms`, the default sink is the tests' own zubit_delay_sink
(tests/delay_sink), which holds what it plays that long before the null
sink plays it and says so on its ports, as a Bluetooth headset's node does;
the program is found by ZUBIT_DELAY_SINK.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

from zubit_testing.private_pulse import (CHANNELS, HEADSET_SINK, RATE, SINK,
                                         START_LIMIT, STREAM_VARIABLES,
                                         Capture, Started, end_process)

# pipewire-pulse's protocol at debug level (its "underrun" lines), PipeWire's
# nodes at info level (its "client too slow!" lines), warnings elsewhere.
PULSE_LOG_LEVELS = "W,mod.protocol-pulse:D"
PIPEWIRE_LOG_LEVELS = "W,pw.node:I"


class PipeWireError(Exception):
    pass


class PrivatePipeWire(Started):
    # The channels' positions in the null sink, by their number.
    POSITIONS = {1: "MONO", 2: "FL FR"}

    def __init__(self, rate=RATE, channels=CHANNELS, properties="",
                 headset_ms=None):
        """`properties` are added to PipeWire's own context properties
        ("default.clock.min-quantum = 64"), as a desktop's configuration
        may. With `headset_ms`, the default sink holds what it plays that
        long before the null sink plays it (the monitor recorded is still
        the null sink's, where the sound is heard)."""
        self.headset_ms = headset_ms
        self.rate = rate
        self.channels = channels
        self.properties = properties
        self.folder = None
        self.address = None
        self.recorder_config = None
        self.env = None
        self._server_env = None
        self._programs = []

    def _path(self, name):
        return os.path.join(self.folder, name)

    def _spawn(self, argv, **extra):
        with open(self._path(argv[0] + ".log"), "wb") as log:
            process = subprocess.Popen(
                argv, env=dict(self._server_env, **extra),
                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        self._programs.append(process)
        return process

    def _wait_for(self, what, ready):
        deadline = time.monotonic() + START_LIMIT
        while not ready():
            for process in self._programs:
                if process.poll() is not None:
                    name = process.args[0]
                    log = self._read(name + ".log")
                    self.stop()
                    raise PipeWireError(f"{name} stopped, waiting for {what}: "
                                        f"{log}")
            if time.monotonic() > deadline:
                self.stop()
                raise PipeWireError(f"no {what} in time")
            time.sleep(0.02)

    def _pactl(self, *words):
        """What pactl answers, or None when it fails."""
        try:
            answer = subprocess.run(["pactl", *words], env=self.env,
                                    capture_output=True, text=True,
                                    timeout=5)
        except subprocess.TimeoutExpired:
            return None
        return answer.stdout if answer.returncode == 0 else None

    def _is_default(self, sink):
        return (self._pactl("get-default-sink") or "").strip() == sink

    def _start_headset(self):
        """The delay sink, linked on to the null sink, as the default."""
        program = os.environ.get("ZUBIT_DELAY_SINK")
        if not program:
            self.stop()
            raise PipeWireError("no ZUBIT_DELAY_SINK: the delay sink's "
                                "program")
        self._spawn([program, HEADSET_SINK, SINK, str(self.headset_ms),
                     str(self.rate), *self.POSITIONS[self.channels].split()])
        self._wait_for(f"sink {HEADSET_SINK}", lambda: HEADSET_SINK in (
            self._pactl("list", "short", "sinks") or ""))
        self._wait_for(f"{HEADSET_SINK} played into {SINK}",
                       self._headset_plays_on)
        self._pactl("set-default-sink", HEADSET_SINK)
        self._wait_for(f"{HEADSET_SINK} as the default sink",
                       lambda: self._is_default(HEADSET_SINK))

    def _headset_plays_on(self):
        """Whether the session manager has linked every channel of the
        delay sink's playback stream to the null sink."""
        try:
            answer = subprocess.run(["pw-link", "--links", "--output"],
                                    env=self.env, capture_output=True,
                                    text=True, timeout=5)
        except subprocess.TimeoutExpired:
            return False
        links = re.findall(r"^" + re.escape(HEADSET_SINK) +
                           r"\.output:output_(\S+)\n\s*\|-> " +
                           re.escape(SINK) + r":playback_(\S+)$",
                           answer.stdout, re.MULTILINE)
        positions = self.POSITIONS[self.channels].split()
        return sorted(a for a, b in links if a == b) == sorted(positions)

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="zubit-pipewire-")
        runtime = self._path("runtime")
        config = self._path("config")
        for sub in ("pipewire/pipewire.conf.d",
                    "pipewire/pipewire-pulse.conf.d"):
            os.makedirs(os.path.join(config, sub))
        os.mkdir(runtime, 0o700)
        os.mkdir(self._path("state"))
        with open(os.path.join(config, "pipewire/pipewire.conf.d/"
                               "zubit-sink.conf"), "w") as f:
            f.write("context.objects = [\n"
                    "  { factory = adapter\n"
                    "    args = {\n"
                    "      factory.name = support.null-audio-sink\n"
                    f"      node.name = {SINK}\n"
                    "      media.class = Audio/Sink\n"
                    "      audio.format = S16LE\n"
                    f"      audio.rate = {self.rate}\n"
                    f"      audio.channels = {self.channels}\n"
                    "      audio.position = "
                    f"[ {self.POSITIONS[self.channels]} ]\n"
                    "    }\n"
                    "  }\n"
                    "]\n")
        # The graph runs at the sink's rate, so that a stream of that rate
        # reaches the sink as it was played, resampled nowhere.
        with open(os.path.join(config, "pipewire/pipewire.conf.d/"
                               "zubit-clock.conf"), "w") as f:
            f.write(f"context.properties = {{\n"
                    f"  default.clock.rate = {self.rate}\n"
                    f"  {self.properties}\n}}\n")
        socket = self._path("native")
        self.address = "unix:" + socket
        with open(os.path.join(config, "pipewire/pipewire-pulse.conf.d/"
                               "zubit-socket.conf"), "w") as f:
            f.write('pulse.properties = {\n  server.address = [ "unix:'
                    f'{socket}" ]\n}}\n')
        client_conf = self._path("client.conf")
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
        self.recorder_config = client_conf
        bus = "unix:path=" + self._path("bus")
        moved = ("PULSE_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR",
                 "PIPEWIRE_DEBUG", "SDL_AUDIODRIVER") + STREAM_VARIABLES
        base = {name: value for name, value in os.environ.items()
                if name not in moved}
        self._server_env = dict(
            base, HOME=self.folder, XDG_RUNTIME_DIR=runtime,
            XDG_CONFIG_HOME=config, XDG_STATE_HOME=self._path("state"),
            DBUS_SESSION_BUS_ADDRESS=bus, DBUS_SYSTEM_BUS_ADDRESS=bus,
            PULSE_CLIENTCONFIG=client_conf)
        # A client's: the servers' sockets by path, the rest its own.
        self.env = {
            "PULSE_SERVER": "unix:" + socket,
            "PULSE_CLIENTCONFIG": client_conf,
            "PIPEWIRE_RUNTIME_DIR": runtime,
            "PIPEWIRE_REMOTE": "pipewire-0",
        }
        self.env = dict(base, **self.env)

        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--address=" + bus])
        self._wait_for("D-Bus session bus",
                       lambda: os.path.exists(self._path("bus")))
        self._spawn(["pipewire"], PIPEWIRE_DEBUG=PIPEWIRE_LOG_LEVELS)
        self._wait_for("PipeWire socket",
                       lambda: os.path.exists(os.path.join(runtime,
                                                           "pipewire-0")))
        self._spawn(["wireplumber"])
        self._spawn(["pipewire-pulse"], PIPEWIRE_DEBUG=PULSE_LOG_LEVELS)
        self._wait_for("PulseAudio socket", lambda: os.path.exists(socket))
        self._wait_for("null sink as the default sink",
                       lambda: self._is_default(SINK))
        if self.headset_ms is not None:
            self._start_headset()

    def keep_busy(self):
        """Nothing to do: PipeWire's null sink runs at its cycle from the
        start, and does not render ahead as PulseAudio's does."""

    def capture(self):
        """The null sink's monitor, recorded through pipewire-pulse."""
        return Capture(self)

    def _read(self, name):
        try:
            with open(self._path(name), "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def log(self):
        """What pipewire-pulse and PipeWire have logged so far."""
        return self._read("pipewire-pulse.log") + self._read("pipewire.log")

    def underruns(self, application, stream):
        """How many times either server logged that the game's stream ran
        dry. pipewire-pulse: "[<application>] underrun read:<position>" at
        every cycle short of data, one underrun for each position it stays
        at. PipeWire: "(<node>-<id>) client too slow!" for a node that
        missed a cycle, which leaves the sink without its part of it; SDL
        names its native stream's node after the stream, pipewire-pulse a
        client's node after the client. PipeWire logs at most one such
        cycle in 2 s, so that count is a least count."""
        count = 0
        last = {}
        pulse = re.compile(r"(\S+): \[" + re.escape(application) +
                           r"\] underrun read:(\S+)")
        native = re.compile(r"\((?:" + re.escape(stream) + "|" +
                            re.escape(application) +
                            r")-\d+\) client too slow!")
        for line in self.log().splitlines():
            if native.search(line):
                count += 1
                continue
            found = pulse.search(line)
            if found:
                where, position = found.groups()
                if last.get(where) != position:
                    count += 1
                last[where] = position
        return count

    def route(self, stream):
        """How the stream reached PipeWire: "pipewire" when PipeWire logged
        a node of that name (SDL's native driver), else "pipewire-pulse"."""
        if re.search(r"\(" + re.escape(stream) + r"-\d+\)",
                     self._read("pipewire.log")):
            return "pipewire"
        return "pipewire-pulse"

    def stop(self):
        for process in reversed(self._programs):
            end_process(process)
        self._programs = []
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None
