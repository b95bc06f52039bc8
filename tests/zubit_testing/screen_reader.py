"""Orca, the screen reader, on a test desktop (desktop.py), and what it says.

Orca speaks through a speech-dispatcher of the session's own, to espeak-ng,
to ALSA's null device: the whole road of a player's speech but the sound
card. Its settings folder is a new one in the session's folder. Every
utterance, and every piece of a web page that Orca reads aloud as the page
loads, is read from Orca's debug log, which Orca writes to a pseudo-
terminal so that each line comes as it is written (to a file, Python would
hold it in a buffer until more follows).

    with Desktop() as desktop:
        orca = Orca(desktop)
        orca.start()                    # returns once Orca listens
        mark = orca.mark()
        ...start a program...
        first = orca.next_utterance(mark)

With ZUBIT_ORCA_LOG set to a folder, Orca's whole debug log is kept there
too, a file for each Orca, for a look at what Orca made of the events.
"""

import datetime
import os
import re
import select
import subprocess
import threading
import time
import tty

from zubit_testing.harness import poll_until

# Generous bounds that only a broken machine reaches: Orca and its speech
# come up in a few seconds even beside a full test run.
START_SECONDS = 120
WAIT_SECONDS = 30
READ_BYTES = 65536

# What Orca says once it has started and listens for events.
READY_UTTERANCE = "Screen reader on."

# One line of Orca's debug log: its wall-clock time, then the text. An
# utterance's text may run over several lines; the lines after the first
# are indented by 18 blanks. The text ends with a quote, a voice's name
# when it is not the default one, and the voice's settings in braces; keys
# and typed characters that Orca echoes have a blank before the braces.
LOG_LINE = re.compile(r"(\d\d:\d\d:\d\d\.\d{6}) - (.*)")
UTTERANCE_START = "SPEECH OUTPUT: '"
CONTINUATION = " " * 18
UTTERANCE_END = re.compile(r"(.*?)'(?: voice=\S+)?( ?)\{.*\}$")
# Orca's line when it hands an utterance to speech-dispatcher.
SPEECH_DISPATCHER_LINE = "SPEECH DISPATCHER: Speaking"
# Orca reads a web page aloud from the focus as it loads ("Say All"): each
# piece it speaks has a line of its own, the piece's object, its text in
# quotes, then its offsets.
SAY_ALL_START = "WEB SAY ALL: "
SAY_ALL_END = re.compile(r"(.*?)' \(\d+-\d+, current: \d+\)$")

SPEECHD_CONF = """\
LogLevel {log_level}
LogDir "{log_dir}"
AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultModule espeak-ng
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
"""
ESPEAK_NG_CONF = "/etc/speech-dispatcher/modules/espeak-ng.conf"

# Orca will not start while another Orca of the same user runs anywhere on
# the machine (it asks pgrep). Its tests run side by side, each on a
# desktop of its own: this pgrep looks only in the process session of the
# Orca that asks, which is that desktop's.
PGREP = """\
#!/bin/sh
exec /usr/bin/pgrep --session 0 "$@"
"""


def start_speech_dispatcher(folder, spawn, log_level=3):
    """Starts a speech-dispatcher of its own in `folder` (made here), to
    espeak-ng and ALSA's null device, with `spawn(argv, output)`, which
    starts a program with its output to the file `output` in the folder.
    Returns its socket, once it listens there, for SPEECHD_ADDRESS. At
    `log_level` 5 its log (speech_dispatcher_log(folder)) holds every
    message it is given to speak."""
    config = os.path.join(folder, "speechd")
    os.makedirs(os.path.join(config, "modules"))
    with open(os.path.join(config, "speechd.conf"), "w") as conf:
        conf.write(SPEECHD_CONF.format(log_dir=config, log_level=log_level))
    with open(ESPEAK_NG_CONF) as source, \
            open(os.path.join(config, "modules", "espeak-ng.conf"),
                 "w") as target:
        target.write(source.read())
    socket = os.path.join(folder, "speechd.sock")
    spawn(["speech-dispatcher", "--run-single", "--timeout", "0",
           "--config-dir", config, "--communication-method", "unix_socket",
           "--socket-path", socket,
           "--pid-file", os.path.join(folder, "speechd.pid")], "speechd.out")
    poll_until(lambda: os.path.exists(socket),
               "speech-dispatcher did not open its socket",
               seconds=START_SECONDS)
    return socket


def speech_dispatcher_log(folder):
    return os.path.join(folder, "speechd", "speech-dispatcher.log")


def sounds_like(text):
    """`text` with every run of white space one blank: what speech makes of
    line breaks and blanks."""
    return " ".join(text.split())


class Utterance:
    def __init__(self, index, when, text, echo, say_all=False):
        self.index = index      # its place in all that Orca said
        self.when = when        # seconds since the epoch, Orca's clock
        self.text = text
        self.echo = echo        # the echo of a key or a typed character
        self.say_all = say_all  # a piece of Orca's reading of a page

    def words(self):
        """The text with every run of white space one blank, as it sounds."""
        return sounds_like(self.text)

    def __repr__(self):
        return (f"{self.text!r}{' (echo)' if self.echo else ''}"
                f"{' (say all)' if self.say_all else ''}")


class Orca:
    def __init__(self, desktop):
        self.desktop = desktop
        self.folder = os.path.join(desktop.tmp, "orca")
        self._lock = threading.RLock()
        self._changed = threading.Condition(self._lock)
        self._utterances = []
        self._dispatched = 0
        self._pending = None      # (time, text lines, end) of an unfinished one
        self._partial = b""
        self._master = None
        self._slave = None
        self._reader = None
        self._stopping = False
        self._kept = None

    def start(self):
        """Starts speech-dispatcher and Orca; returns once Orca has said
        that it is on, through speech-dispatcher."""
        os.mkdir(self.folder)
        socket = self._start_speech_dispatcher()
        env = dict(self.desktop.env,
                   SPEECHD_ADDRESS="unix_socket:" + socket,
                   PATH=self._pgrep_folder() + ":" + self.desktop.env["PATH"],
                   GSETTINGS_BACKEND="memory")
        # Orca asks the X server for its keyboard map even on Wayland, as
        # GNOME's sessions let it through Xwayland.
        if "DISPLAY" not in env and self.desktop.open_x_display():
            env["DISPLAY"] = self.desktop.x_display
        self._master, self._slave = os.openpty()
        # No conversion of line ends: the log's bytes as Orca wrote them.
        tty.setraw(self._slave)
        if os.environ.get("ZUBIT_ORCA_LOG"):
            self._kept = open(os.path.join(
                os.environ["ZUBIT_ORCA_LOG"],
                f"orca-{os.getpid()}-{time.time():.0f}.log"), "wb")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        settings = os.path.join(self.folder, "settings")
        os.mkdir(settings)
        self._spawn(["orca", "--user-prefs", settings,
                     "--debug-file", os.ttyname(self._slave)], env, "orca.out")

        def ready():
            said = [u.text for u in self._utterances]
            return (READY_UTTERANCE in said and self._dispatched > 0) or None
        self._wait(ready, START_SECONDS, "Orca did not say it was on")

    def _start_speech_dispatcher(self):
        return start_speech_dispatcher(
            self.folder, lambda argv, output: self._spawn(
                argv, self.desktop.env, output))

    def _pgrep_folder(self):
        folder = os.path.join(self.folder, "bin")
        os.mkdir(folder)
        path = os.path.join(folder, "pgrep")
        with open(path, "w") as script:
            script.write(PGREP)
        os.chmod(path, 0o755)
        return folder

    def _spawn(self, argv, env, output):
        """Starts `argv` on the desktop, its output to the file `output`
        in Orca's folder."""
        with open(os.path.join(self.folder, output), "wb") as log:
            self.desktop.spawn(argv, env=env, stdout=log,
                               stderr=subprocess.STDOUT)

    # What Orca said.

    def mark(self):
        """A place in what Orca said: what it says from now on comes after."""
        with self._lock:
            return len(self._utterances)

    def said(self, since=0):
        """Every utterance since `since`, a mark, so far."""
        with self._lock:
            return list(self._utterances[since:])

    def next_utterance(self, since, seconds=WAIT_SECONDS):
        """The first utterance after the mark `since`, waiting for it up to
        `seconds`."""
        def look():
            said = self._utterances[since:]
            return said[0] if said else None
        return self._wait(look, seconds,
                          lambda: f"Orca said nothing more than "
                                  f"{self.said(since)}")

    def wait_for(self, found, since, what):
        """Waits until `found`, given the utterances after the mark `since`,
        gives something, and returns that."""
        return self._wait(lambda: found(self._utterances[since:]),
                          WAIT_SECONDS,
                          lambda: f"{what}: Orca said {self.said(since)}, "
                                  f"after {self._before(since)}")

    def _before(self, since, count=8):
        with self._lock:
            return self._utterances[max(since - count, 0):since]

    def _wait(self, look, seconds, what):
        give_up = time.monotonic() + seconds
        with self._changed:
            while True:
                found = look()
                if found is not None:
                    return found
                left = give_up - time.monotonic()
                if left <= 0:
                    raise AssertionError(what() if callable(what) else what)
                self._changed.wait(min(left, 0.5))

    # The reader of the log.

    def _read(self):
        while not self._stopping:
            if not select.select([self._master], [], [], 0.2)[0]:
                continue
            try:
                data = os.read(self._master, READ_BYTES)
            except OSError:
                return
            if self._kept is not None:
                self._kept.write(data)
            with self._changed:
                self._take(data)
                self._changed.notify_all()

    def _take(self, data):
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        for raw in lines:
            line = raw.decode("utf-8", "replace")
            if self._pending is not None:
                if line.startswith(CONTINUATION):
                    self._pending[1].append(line[len(CONTINUATION):])
                    self._finish()
                    continue
                # A broken entry; what Orca wrote is read on from here.
                self._pending = None
            found = LOG_LINE.match(line)
            if found is None:
                continue
            stamp, rest = found.groups()
            if rest.startswith(SPEECH_DISPATCHER_LINE):
                self._dispatched += 1
            elif rest.startswith(UTTERANCE_START):
                self._pending = (stamp, [rest[len(UTTERANCE_START):]],
                                 UTTERANCE_END)
                self._finish()
            elif rest.startswith(SAY_ALL_START):
                # The text follows the object's "[role | name]".
                piece = rest[len(SAY_ALL_START):]
                opening = piece.find("] '")
                if opening >= 0:
                    self._pending = (stamp, [piece[opening + 3:]],
                                     SAY_ALL_END)
                    self._finish()

    def _finish(self):
        stamp, lines, ending = self._pending
        end = ending.match(lines[-1])
        if end is None:
            return
        text = "\n".join(lines[:-1] + [end.group(1)])
        say_all = ending is SAY_ALL_END
        self._utterances.append(Utterance(
            len(self._utterances), _epoch(stamp), text,
            not say_all and bool(end.group(2)), say_all))
        self._pending = None

    def stop(self):
        """Stops reading the log; Orca itself ends with the desktop."""
        self._stopping = True
        if self._reader is not None:
            self._reader.join()
        for fd in (self._master, self._slave):
            if fd is not None:
                os.close(fd)
        self._master = self._slave = None
        if self._kept is not None:
            self._kept.close()
            self._kept = None


def _epoch(stamp):
    """Orca's time of day as seconds since the epoch: today's, or
    yesterday's when that is in the future (a test that ran past midnight)."""
    now = datetime.datetime.now()
    clock = datetime.datetime.strptime(stamp, "%H:%M:%S.%f").time()
    when = datetime.datetime.combine(now.date(), clock)
    if when > now + datetime.timedelta(hours=1):
        when -= datetime.timedelta(days=1)
    return when.timestamp()
