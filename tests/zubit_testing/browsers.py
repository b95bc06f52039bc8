"""The three browser engines the page is tested in, behind one small driver:
Chromium (selenium and chromedriver, with the DevTools protocol for its
accessibility tree), Firefox ESR (its own remote protocol, Marionette, spoken
here directly) and WebKitGTK (selenium and WebKitWebDriver, its MiniBrowser on
a virtual display of its own).

Each driver opens pages, runs scripts in them, sends W3C key actions (real
key events to whatever has the focus), gives an element's computed role and
name as the browser's accessibility code has them, and opens and switches
tabs. `open_browser(engine, env)` starts one, fresh, with an empty profile,
playing its sound into the server that `env` leads to.
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.webelement import WebElement
from selenium.webdriver.webkitgtk.service import Service as WebKitService

from zubit_testing.desktop import Desktop
from zubit_testing.harness import poll_until
from zubit_testing.screen_reader import Orca

CHROMIUM = os.environ.get("ZUBIT_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("ZUBIT_CHROMEDRIVER", "/usr/bin/chromedriver")
FIREFOX = os.environ.get("ZUBIT_FIREFOX", "/usr/bin/firefox-esr")
WEBKIT_DRIVER = os.environ.get("ZUBIT_WEBKIT_DRIVER", "/usr/bin/WebKitWebDriver")
MINIBROWSER = os.environ.get(
    "ZUBIT_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")

ENGINES = ("chromium", "firefox", "webkit")
# A bound only a broken browser reaches.
START_SECONDS = 60
# The W3C reference to an element in a script's result.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
# The variables that lead a program to a sound server.
PULSE_VARIABLES = ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH",
                   "PULSE_CONFIG_PATH", "PULSE_COOKIE", "PULSE_CLIENTCONFIG")



def desktop_with_orca(test, pulse):
    """A desktop of its own for a browser that Orca reads, its sound led to
    `pulse`: (the desktop, Orca), both started and stopped at `test`'s
    end."""
    desktop = Desktop()
    desktop.start()
    test.addCleanup(desktop.stop)
    for name in PULSE_VARIABLES:
        if name in pulse.env:
            desktop.env[name] = pulse.env[name]
    orca = Orca(desktop)
    test.addCleanup(orca.stop)
    orca.start()
    return desktop, orca

class Unanswered(RuntimeError):
    """The browser did not answer a command in the time it was given: its
    page's thread is stuck."""


def thread_report(pid):
    """Where process `pid` waits, for a test to print when the page hangs:
    every thread's name and wait channel, the main thread's kernel stack,
    and its stack as gdb reads it."""
    lines = []

    def read(path):
        try:
            with open(path, "rb") as f:
                return f.read().decode(errors="replace").strip()
        except OSError as e:
            return f"({e.strerror})"
    command = read(f"/proc/{pid}/cmdline").replace("\0", " ")
    lines.append(f"process {pid}: {command[:200]}")
    try:
        tasks = sorted(os.listdir(f"/proc/{pid}/task"), key=int)
    except OSError:
        tasks = []
    for task in tasks:
        lines.append(f"  thread {task} {read(f'/proc/{pid}/task/{task}/comm')}"
                     f": {read(f'/proc/{pid}/task/{task}/wchan')}")
    lines.append("  main thread's kernel stack:")
    lines += ["    " + line for line in
              read(f"/proc/{pid}/stack").splitlines()]
    try:
        gdb = subprocess.run(
            ["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "bt 40"],
            stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=60)
        lines.append("  main thread's stack (gdb):")
        lines += ["    " + line for line in gdb.stdout.splitlines()
                  if line.startswith("#")]
    except (OSError, subprocess.TimeoutExpired) as e:
        lines.append(f"  gdb: {e}")
    return "\n".join(lines)


def key_actions(steps, pause_ms=0):
    """The W3C actions of one keyboard: `steps` are ("down", key) and
    ("up", key), with a pause of `pause_ms` after each key let go."""
    actions = []
    for kind, key in steps:
        actions.append({"type": "key" + kind.capitalize(), "value": key})
        if kind == "up" and pause_ms:
            actions.append({"type": "pause", "duration": pause_ms})
    return [{"type": "key", "id": "keyboard", "actions": actions}]


class SeleniumBrowser:
    """What Chromium and WebKitGTK share: a selenium session."""

    driver = None

    def get(self, url):
        self.driver.get(url)

    def refresh(self):
        self.driver.refresh()

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def perform(self, actions):
        self.driver.execute(Command.W3C_ACTIONS, {"actions": actions})
        self.driver.execute(Command.W3C_CLEAR_ACTIONS)

    def role_and_name(self, element):
        return element.aria_role, element.accessible_name

    def is_element(self, value):
        return isinstance(value, WebElement)

    def new_tab(self):
        self.driver.switch_to.new_window("tab")
        return self.driver.current_window_handle

    def tab(self):
        return self.driver.current_window_handle

    def switch_to(self, handle):
        self.driver.switch_to.window(handle)

    @property
    def version(self):
        return self.driver.capabilities["browserVersion"]


class Chromium(SeleniumBrowser):
    """Headless Chromium of its own (a fresh profile), by chromedriver."""

    name = "chromium"
    # The DevTools protocol gives the whole accessibility tree.
    has_ax_tree = True

    def __init__(self, env, block_storage=False, headless=True):
        """`headless` False: a window on the display of `env`, its
        accessibility on for the screen reader there."""
        self.profile = tempfile.mkdtemp(prefix="zubit-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new" if headless
                         else "--force-renderer-accessibility",
                         "--no-sandbox", "--no-first-run",
                         "--no-default-browser-check", "--disable-gpu",
                         "--autoplay-policy=no-user-gesture-required",
                         "--user-data-dir=" + self.profile):
            options.add_argument(argument)
        if block_storage:
            # The browser's setting that blocks every site's data.
            options.add_experimental_option("prefs", {
                "profile.default_content_setting_values.cookies": 2})
        service = ChromeService(CHROMEDRIVER, env=env)
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
            self.cdp("Accessibility.enable")
        except BaseException:
            self.quit()
            raise

    def cdp(self, command, **arguments):
        return self.driver.execute_cdp_cmd(command, arguments)

    def page_processes(self):
        """The renderer processes of this browser: the tab, and any other
        it keeps."""
        return processes_with(b"--type=renderer", self.profile.encode())

    def quit(self):
        try:
            if self.driver:
                self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


class WebKit(SeleniumBrowser):
    """WebKitGTK's MiniBrowser by WebKitWebDriver, on an Xvfb display of its
    own (MiniBrowser has no headless mode)."""

    name = "webkit"
    has_ax_tree = False

    def __init__(self, env, block_storage=False):
        self.desktop = Desktop()
        self.service = None
        try:
            self.desktop.start()
            session = dict(self.desktop.env)
            session.update({k: env[k] for k in PULSE_VARIABLES if k in env})
            self.service = WebKitService(WEBKIT_DRIVER)
            self.service.env = session
            self.service.start()
            options = webdriver.WebKitGTKOptions()
            options.binary_location = MINIBROWSER
            options.add_argument("--automation")
            if block_storage:
                raise ValueError("WebKitGTK's MiniBrowser has no setting "
                                 "that refuses a page its storage")
            self.driver = webdriver.Remote(
                command_executor=self.service.service_url, options=options)
        except BaseException:
            self.quit()
            raise

    def page_processes(self):
        return processes_with(b"WebKitWebProcess",
                              ancestor=self.service.process.pid)

    def quit(self):
        try:
            if self.driver:
                self.driver.quit()
        finally:
            if self.service:
                self.service.stop()
            self.desktop.stop()


class Firefox:
    """Headless Firefox ESR with a fresh profile, driven over Marionette, its
    own remote protocol, on a port it picks itself."""

    name = "firefox"
    has_ax_tree = False

    PREFS = {
        "marionette.port": 0,
        # Sound starts without a click, as in the other engines here.
        "media.autoplay.default": 0,
        "media.autoplay.blocking_policy": 0,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "app.update.disabledForTesting": True,
    }

    def __init__(self, env, block_storage=False, headless=True):
        """`headless` False: a window on the display of `env`."""
        self.profile = tempfile.mkdtemp(prefix="zubit-firefox-")
        self.process = None
        self.connection = None
        self.last_id = 0
        prefs = dict(self.PREFS)
        if block_storage:
            # Every site's cookies and data blocked.
            prefs["network.cookie.cookieBehavior"] = 2
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write(f"user_pref({json.dumps(name)}, "
                        f"{json.dumps(value)});\n")
        try:
            self.process = subprocess.Popen(
                [FIREFOX] + (["--headless"] if headless else []) +
                ["--marionette", "--no-remote", "--profile", self.profile],
                env=env,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
            self.connection = socket.create_connection(
                ("127.0.0.1", self._port()), timeout=START_SECONDS)
            self.reader = self.connection.makefile("rb")
            self._read()  # the greeting
            answer = self.command("WebDriver:NewSession", capabilities={
                "alwaysMatch": {"unhandledPromptBehavior": "ignore"}})
            self.capabilities = answer["capabilities"]
            self.command("WebDriver:SetTimeouts", script=WAIT_SCRIPT_MS)
        except BaseException:
            self.quit()
            raise

    def _port(self):
        path = os.path.join(self.profile, "MarionetteActivePort")
        what = "Firefox's remote protocol did not start"

        def port():
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            if self.process.poll() is not None:
                raise RuntimeError(f"{what}: Firefox ended")
            return None
        return poll_until(port, what, seconds=START_SECONDS,
                          failure=RuntimeError)

    def _read(self):
        length = b""
        while True:
            c = self.reader.read(1)
            if not c:
                raise RuntimeError("Firefox closed its remote protocol")
            if c == b":":
                break
            length += c
        return json.loads(self.reader.read(int(length)))

    def answer_within(self, seconds):
        """From here on, a command that the browser has not answered in
        `seconds` raises Unanswered (the connection is no use after it)."""
        self.connection.settimeout(seconds)

    def command(self, name, **parameters):
        self.last_id += 1
        data = json.dumps([0, self.last_id, name, parameters]).encode()
        try:
            self.connection.sendall(str(len(data)).encode() + b":" + data)
            while True:
                kind, answer_id, error, result = self._read()
                if kind == 1 and answer_id == self.last_id:
                    break
        except TimeoutError as e:
            # Where every tab and the browser's own process wait, so that
            # a page that hangs in any test says where.
            report = "\n".join(thread_report(pid) for pid in
                               [self.process.pid] + self.tab_processes())
            print(report, file=sys.stderr)
            raise Unanswered(f"{name} was not answered within "
                             f"{self.connection.gettimeout():g} s\n"
                             f"{report}") from e
        if error:
            raise RuntimeError(f"{name}: {error.get('error')}: "
                               f"{error.get('message')}")
        return result

    def get(self, url):
        self.command("WebDriver:Navigate", url=url)

    def refresh(self):
        self.command("WebDriver:Refresh")

    def js(self, script, *arguments):
        return self.command("WebDriver:ExecuteScript", script=script,
                            args=list(arguments))["value"]

    def perform(self, actions):
        self.command("WebDriver:PerformActions", actions=actions)
        self.command("WebDriver:ReleaseActions")

    def is_element(self, value):
        return isinstance(value, dict) and ELEMENT_KEY in value

    def role_and_name(self, element):
        element_id = element[ELEMENT_KEY]
        return (self.command("WebDriver:GetComputedRole",
                             id=element_id)["value"],
                self.command("WebDriver:GetComputedLabel",
                             id=element_id)["value"])

    def new_tab(self):
        handle = self.command("WebDriver:NewWindow", type="tab")["handle"]
        self.switch_to(handle)
        return handle

    def tab(self):
        return self.command("WebDriver:GetWindowHandle")["value"]

    def switch_to(self, handle):
        self.command("WebDriver:SwitchToWindow", handle=handle, focus=True)

    @property
    def version(self):
        return self.capabilities["browserVersion"]

    def page_processes(self):
        return processes_with(b"-contentproc", ancestor=self.process.pid)

    def tab_processes(self):
        """The content processes that hold web pages (not the browser's
        own helpers)."""
        tabs = []
        for pid in self.page_processes():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    command = f.read()
            except OSError:
                continue
            # Its last word, after the arguments that a fork server may
            # have joined into one.
            if command.rstrip(b"\0").replace(b"\0", b" ").endswith(b" tab"):
                tabs.append(pid)
        return tabs

    def quit(self):
        try:
            if self.connection:
                try:
                    self.command("WebDriver:DeleteSession")
                    self.command("Marionette:Quit")
                except (OSError, RuntimeError, ValueError):
                    pass
                self.connection.close()
        finally:
            if self.process:
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(self.process.pid, 9)
                    self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


# How long a script may run; the test's scripts return at once.
WAIT_SCRIPT_MS = 30000


def processes_with(*words, ancestor=None):
    """The processes whose command line holds every one of `words`, among
    the descendants of `ancestor` when it is given."""
    parents = {}
    commands = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                commands[int(pid)] = f.read()
            with open(f"/proc/{pid}/stat", "rb") as f:
                parents[int(pid)] = int(f.read().rsplit(b")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue

    def descends(pid):
        seen = set()
        while pid in parents and pid not in seen:
            if pid == ancestor:
                return True
            seen.add(pid)
            pid = parents[pid]
        return False

    return [pid for pid, command in commands.items()
            if all(word in command for word in words)
            and (ancestor is None or descends(pid))]


def open_browser(engine, env, block_storage=False):
    kinds = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}
    return kinds[engine](env, block_storage)


def page_clock(browser, rounds=20):
    """This clock (time.monotonic()) less the page's performance.now(), in
    seconds, from the quickest of `rounds` round trips; and that trip."""
    best = None
    for _ in range(rounds):
        sent = time.monotonic()
        theirs = browser.js("return performance.now();") / 1000
        back = time.monotonic()
        if best is None or back - sent < best[1]:
            best = ((sent + back) / 2 - theirs, back - sent)
    return best
