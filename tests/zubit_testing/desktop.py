#!/usr/bin/env python3
"""A desktop session of its own for one test: a display, a window manager
that gives windows the keyboard focus, a keyboard, a D-Bus session and the
accessibility bus that screen readers read programs through.

Two sessions, as Linux desktops start them:

- X11 (`Desktop`): a virtual X display (Xvfb) with openbox; keys are pressed
  through the X server (xdotool);
- Wayland (`WaylandDesktop`): a headless sway, run as an unprivileged user
  (sway refuses root; as root the session runs it as the system user
  `zubit-test`, made when missing), reached by its socket's path, with no
  X display for the programs (Xwayland's, lazily started, is kept in
  `x_display` for those that want one); keys come from a virtual keyboard
  of the session's own (wayland/virtual_keyboard.cpp).

Both press keys (`press`, `type_text`) and close a window as its close
button does (`close_window`). `open_desktop()` gives the session named by
ZUBIT_SESSION ("x11", the default, or "wayland").

Used as a module by the end-to-end tests, and as a command that runs one
program inside a fresh session:

    python3 -m zubit_testing.desktop PROGRAM [ARGUMENTS...]

Everything started here is ended when the session closes, whatever happened:
each process runs in a process group of its own, and this process adopts
every orphan its children leave, so that none outlives it.
"""

import ctypes
import os
import pwd
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from zubit_testing.harness import poll_until

# Seconds each piece of the session may take to come up; only a broken machine
# reaches them.
START_SECONDS = 30
STOP_SECONDS = 5
SCREEN = "1024x768x24"
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1
# Pause between keys, in milliseconds, as a quick typist's.
KEY_DELAY_MS = 30

# The Wayland session: the user sway runs as when the tests run as root,
# the virtual keyboard (its path from the build), and sway's settings: one
# headless output, Xwayland when a program asks for it, windows at the size
# they ask for (floating, as on GNOME's and KDE's desktops), and Alt+F4
# closing the focused window, as desktops bind it.
WAYLAND_USER = "zubit-test"
X11_SOCKETS = "/tmp/.X11-unix"
VIRTUAL_KEYBOARD = os.environ.get("ZUBIT_VIRTUAL_KEYBOARD",
                                  "zubit_virtual_keyboard")
SWAY_CONFIG = """\
output HEADLESS-1 resolution {resolution}
xwayland enable
for_window [title=".*"] floating enable
bindsym Mod1+F4 kill
exec sh -c 'printf "%s\\n" "$WAYLAND_DISPLAY" "$SWAYSOCK" "$DISPLAY" > {ready}.new && mv {ready}.new {ready}'
"""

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
        # The X display, for programs that need one.
        self.x_display = None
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

    # What each session does in its own way: the display and its window
    # manager, the keys, the close.
    name = "x11"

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
                   LANG=env.get("LANG", "C.UTF-8"))
        self.env = env
        self._start_display()

        # The session bus, then the accessibility bus that it leads to.
        bus = self.spawn(["dbus-daemon", "--session", "--nofork",
                          "--print-address=1"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(
            bus.stdout.fileno(), "the session bus address")
        self.spawn([AT_SPI_BUS_LAUNCHER, "--launch-immediately"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._start_window_manager()
        self._wait_for(self._accessibility_bus_ready, "the accessibility bus")

    def _start_display(self):
        # Xvfb picks a free number and writes it to the pipe.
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
        self.env.update(DISPLAY=":" + number, GDK_BACKEND="x11")
        self.x_display = self.env["DISPLAY"]

    def _start_window_manager(self):
        window_manager = self.spawn(["openbox", "--sm-disable"],
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        # For tests of a window manager that falls behind.
        self.env["DESKTOP_WINDOW_MANAGER_PID"] = str(window_manager.pid)
        self._wait_for(self._window_manager_ready, "the window manager")

    def open_x_display(self):
        """The X display, open to the session's programs."""
        return self.x_display

    def press(self, *keys):
        """Presses each key or chord ("Return", "alt+F4") in turn."""
        subprocess.run(["xdotool", "key", "--delay", str(KEY_DELAY_MS), *keys],
                       env=self.env, check=True)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", str(KEY_DELAY_MS), text],
                       env=self.env, check=True)

    def close_window(self, title):
        """Asks the window named `title` to close, as its close button does:
        through the window manager, with no key."""
        subprocess.run(["wmctrl", "-F", "-c", title], env=self.env, check=True)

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
        poll_until(ready, f"{what} did not come up", seconds=START_SECONDS,
                   failure=SessionError)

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


class WaylandDesktop(Desktop):
    name = "wayland"

    def _start_display(self):
        self._keyboard = None
        user = self._sway_user()
        # sway's own folder, which its user must own; the session's folder
        # lets it through.
        os.chmod(self.tmp, 0o711)
        sway = os.path.join(self.tmp, "sway")
        os.mkdir(sway, 0o700)
        ready = os.path.join(sway, "ready")
        config = os.path.join(self.tmp, "sway.config")
        width, height = SCREEN.split("x")[:2]
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(resolution=f"{width}x{height}",
                                       ready=ready))
        os.chmod(config, 0o644)
        ids = {}
        if user is not None:
            # Where Xwayland puts its socket, as the X servers share it; on
            # a machine where none has run yet, sway's user could not make
            # it.
            try:
                os.mkdir(X11_SOCKETS)
                os.chmod(X11_SOCKETS, 0o1777)
            except FileExistsError:
                pass
            os.chown(sway, user.pw_uid, user.pw_gid)
            ids = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
        self._sway_ids = ids
        self._sway_env = None
        sway_env = dict(PATH=self.env["PATH"], HOME=sway,
                        XDG_RUNTIME_DIR=sway, LANG=self.env["LANG"],
                        WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman")
        self._sway_env = sway_env
        with open(os.path.join(self.tmp, "sway.log"), "wb") as log:
            self.spawn(["sway", "--config", config], env=sway_env, cwd=sway,
                       stdout=log, stderr=subprocess.STDOUT, **ids)
        self._wait_for(lambda: os.path.exists(ready), "sway")
        with open(ready) as f:
            socket, self._sway_socket, self.x_display = f.read().split("\n")[:3]
        # Programs reach the compositor by its socket's path, and meet no X
        # display, as on a Wayland desktop that starts Xwayland for X
        # programs alone.
        self.env.update(WAYLAND_DISPLAY=os.path.join(sway, socket),
                        GDK_BACKEND="wayland", XDG_SESSION_TYPE="wayland")

    @staticmethod
    def _sway_user():
        """The user sway runs as: none but ours when we are not root."""
        if os.geteuid() != 0:
            return None
        for _ in range(10):
            try:
                return pwd.getpwnam(WAYLAND_USER)
            except KeyError:
                # Tests side by side may make it at once: one wins.
                subprocess.run(["useradd", "--system", "--no-create-home",
                                "--home-dir", "/nonexistent", "--shell",
                                "/usr/sbin/nologin", WAYLAND_USER],
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                time.sleep(0.1)
        raise SessionError(f"no user {WAYLAND_USER} to run sway as")

    def _start_window_manager(self):
        # sway is the window manager; the seat needs a keyboard before any
        # window opens, or no window gets the keyboard focus.
        self._keyboard = self.spawn([VIRTUAL_KEYBOARD], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE)
        answer = self._read_line(self._keyboard.stdout.fileno(),
                                 "virtual keyboard")
        if answer != "ready":
            raise SessionError(f"the virtual keyboard said {answer!r}")

    def open_x_display(self):
        # Xwayland, started by the first X program, lets in only its own
        # user: the session's programs are let in too, as sway's user.
        if self.x_display:
            subprocess.run(["xhost", f"+si:localuser:{pwd.getpwuid(os.geteuid()).pw_name}"],
                           env=dict(self._sway_env, DISPLAY=self.x_display),
                           stdout=subprocess.DEVNULL, check=True,
                           timeout=START_SECONDS, **self._sway_ids)
        return self.x_display

    def _keyboard_command(self, line):
        self._keyboard.stdin.write(line.encode() + b"\n")
        self._keyboard.stdin.flush()
        answer = self._keyboard.stdout.readline().decode().strip()
        if answer != "ok":
            raise SessionError(f"the virtual keyboard, asked {line!r}, "
                               f"said {answer!r}")

    def press(self, *keys):
        self._keyboard_command("key " + " ".join(keys))

    def type_text(self, text):
        self._keyboard_command("type " + text)

    def close_window(self, title):
        subprocess.run(["swaymsg", "--socket", self._sway_socket, "--quiet",
                        f'[title="^{title}$"] kill'], env=self.env, check=True)

    def stop(self):
        if getattr(self, "_keyboard", None) is not None:
            self._keyboard.stdin.close()
            self._keyboard = None
        super().stop()


SESSIONS = {"x11": Desktop, "wayland": WaylandDesktop}


def open_desktop(session=None):
    """A desktop of the session `session` names, by default ZUBIT_SESSION's
    (X11 when that is not set); not started yet."""
    name = session or os.environ.get("ZUBIT_SESSION") or "x11"
    if name not in SESSIONS:
        raise SessionError(f"no session {name!r}: {sorted(SESSIONS)}")
    return SESSIONS[name]()


def main(argv):
    if len(argv) < 2:
        print(f"usage: {argv[0]} PROGRAM [ARGUMENTS...]", file=sys.stderr)
        return 2
    with open_desktop() as desktop:
        program = desktop.spawn(argv[1:])
        return program.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
