#!/usr/bin/env python3
"""A desktop session of its own for one test: a virtual X display (Xvfb), a
window manager (openbox) that gives windows the keyboard focus, a D-Bus
session and the accessibility bus that screen readers read programs through.

Used as a module by the end-to-end tests, and as a command that runs one
program inside a fresh session:

    desktop.py PROGRAM [ARGUMENTS...]

Everything started here is ended when the session closes, whatever happened:
each process runs in a process group of its own, and this process adopts
every orphan its children leave, so that none outlives it.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Seconds each piece of the session may take to come up; only a broken machine
# reaches them.
START_SECONDS = 30
STOP_SECONDS = 5
SCREEN = "1024x768x24"
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1

# Variables of the caller's desktop that must not leak into the session.
FOREIGN_VARIABLES = (
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
    "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_MODULES", "GNOME_ACCESSIBILITY",
    "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "SESSION_MANAGER",
)


class SessionError(RuntimeError):
    pass


def _prctl(option, value):
    try:
        ctypes.CDLL(None, use_errno=True).prctl(option, value, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def adopt_orphans():
    """Makes this process the parent of its descendants' orphans, and turns
    the signals that stop a test run into an exception, so that the session
    is still taken down."""
    _prctl(PR_SET_CHILD_SUBREAPER, 1)

    def interrupted(signum, frame):
        raise SessionError(f"stopped by signal {signum}")

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, interrupted)


def _die_with_parent():
    # Should this process be killed outright, its children go with it.
    _prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def children_of(pid):
    """The process ids whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


class Desktop:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="zubit-desktop-")
        self.env = {}
        self._processes = []

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def spawn(self, argv, **options):
        """Starts a process of the session in a process group of its own."""
        options.setdefault("env", self.env)
        options.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(argv, start_new_session=True,
                                   preexec_fn=_die_with_parent, **options)
        self._processes.append(process)
        return process

    def start(self):
        adopt_orphans()
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "run")
        os.mkdir(home)
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in FOREIGN_VARIABLES}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   GDK_BACKEND="x11", LANG=env.get("LANG", "C.UTF-8"))
        self.env = env

        # The display: Xvfb picks a free number and writes it to the pipe.
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                    SCREEN, "-nolisten", "tcp", "-noreset"],
                   pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = self._read_line(read_end, "Xvfb's display number")
        finally:
            os.close(read_end)
        env["DISPLAY"] = ":" + number

        # The session bus, then the accessibility bus that it leads to.
        bus = self.spawn(["dbus-daemon", "--session", "--nofork",
                          "--print-address=1"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(
            bus.stdout.fileno(), "the session bus address")
        self.spawn([AT_SPI_BUS_LAUNCHER, "--launch-immediately"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        window_manager = self.spawn(["openbox", "--sm-disable"],
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        # For tests of a window manager that falls behind.
        env["DESKTOP_WINDOW_MANAGER_PID"] = str(window_manager.pid)
        self._wait_for(self._window_manager_ready, "the window manager")
        self._wait_for(self._accessibility_bus_ready, "the accessibility bus")

    def _read_line(self, fd, what):
        data = b""
        give_up = time.monotonic() + START_SECONDS
        while not data.endswith(b"\n"):
            left = give_up - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise SessionError(f"no {what} within {START_SECONDS} s")
            chunk = os.read(fd, 256)
            if not chunk:
                raise SessionError(f"no {what}: the process ended")
            data += chunk
        return data.decode().strip()

    def _wait_for(self, ready, what):
        give_up = time.monotonic() + START_SECONDS
        while not ready():
            if time.monotonic() > give_up:
                raise SessionError(f"{what} did not come up in {START_SECONDS} s")
            time.sleep(0.05)

    def _window_manager_ready(self):
        # Answered only once a window manager that follows the desktop
        # conventions manages the screen.
        return subprocess.run(["xdotool", "get_num_desktops"], env=self.env,
                              stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def _accessibility_bus_ready(self):
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def stop(self):
        """Ends every process of the session, the latest first."""
        for process in reversed(self._processes):
            self._end_group(process)
        # Whatever the groups left behind was handed to this process.
        for pid in children_of(os.getpid()):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    break
                if self._reap(pid, STOP_SECONDS):
                    break
        for process in self._processes:
            if process.stdout:
                process.stdout.close()
        self._processes = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _end_group(self, process):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                process.wait(STOP_SECONDS)
                return
            except subprocess.TimeoutExpired:
                continue

    @staticmethod
    def _reap(pid, seconds):
        give_up = time.monotonic() + seconds
        while time.monotonic() < give_up:
            try:
                done, _ = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                return True
            if done:
                return True
            time.sleep(0.02)
        return False


def main(argv):
    if len(argv) < 2:
        print(f"usage: {argv[0]} PROGRAM [ARGUMENTS...]", file=sys.stderr)
        return 2
    with Desktop() as desktop:
        program = desktop.spawn(argv[1:])
        return program.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
