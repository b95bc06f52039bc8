"""Firefox driven through Marionette, its own remote protocol: no driver
program and no download, only the Firefox that is installed.

Firefox starts with a fresh profile that asks Marionette for a free port,
which Firefox writes to the profile's MarionetteActivePort; each message is
its length in digits, a colon and a JSON array.

    firefox = Marionette(argv_start, profile)  # argv_start(argv) starts it
    firefox.js("return document.title;")
"""

import json
import os
import socket
import time

START_SECONDS = 60
PORT_FILE = "MarionetteActivePort"

# A profile that opens the page and nothing else: no first-run pages, no
# default-browser question, no updates or reports.
PREFERENCES = {
    "marionette.port": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.aboutwelcome.enabled": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.tabs.warnOnClose": False,
    "media.autoplay.default": 0,
}


def write_profile(folder):
    with open(os.path.join(folder, "user.js"), "w") as prefs:
        for name, value in PREFERENCES.items():
            prefs.write(f"user_pref({json.dumps(name)}, "
                        f"{json.dumps(value)});\n")


class MarionetteError(RuntimeError):
    pass


class Marionette:
    def __init__(self, profile):
        """Connects to the Firefox that runs with `profile` (made by
        write_profile, started with --marionette)."""
        port_file = os.path.join(profile, PORT_FILE)
        give_up = time.monotonic() + START_SECONDS
        while True:
            try:
                with open(port_file) as f:
                    port = int(f.read().strip())
                self._socket = socket.create_connection(("127.0.0.1", port))
                break
            except (OSError, ValueError):
                if time.monotonic() > give_up:
                    raise MarionetteError("Firefox opened no Marionette port")
                time.sleep(0.1)
        self._buffer = b""
        self._id = 0
        self._receive()  # Marionette's greeting
        self.command("WebDriver:NewSession", {"capabilities": {}})

    def command(self, name, parameters):
        self._id += 1
        message = json.dumps([0, self._id, name, parameters]).encode()
        self._socket.sendall(str(len(message)).encode() + b":" + message)
        while True:
            reply = self._receive()
            if reply[0] == 1 and reply[1] == self._id:
                break
        if reply[2]:
            raise MarionetteError(f"{name}: {reply[2]}")
        return reply[3]

    def js(self, script, *arguments):
        """Runs `script` as a function's body in the page, with `arguments`;
        what it returns."""
        return self.command("WebDriver:ExecuteScript",
                            {"script": script, "args": list(arguments)}
                            )["value"]

    def close(self):
        self._socket.close()

    def _receive(self):
        while True:
            colon = self._buffer.find(b":")
            if colon > 0:
                size = int(self._buffer[:colon])
                if len(self._buffer) >= colon + 1 + size:
                    message = self._buffer[colon + 1:colon + 1 + size]
                    self._buffer = self._buffer[colon + 1 + size:]
                    return json.loads(message)
            data = self._socket.recv(65536)
            if not data:
                raise MarionetteError("Firefox closed Marionette")
            self._buffer += data
