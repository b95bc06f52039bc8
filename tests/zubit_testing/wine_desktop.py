#!/usr/bin/env python3
"""A Windows desktop of its own for one test: a fresh X desktop (desktop.py)
and a fresh wine session on it, in the build's wine prefix named by
ZUBIT_E2E_WINEPREFIX.

Windows keeps one foreground window and one keyboard focus per session, and
a wine session keeps the display it was started on, so every test that
shows windows starts the session afresh and ends it afterwards. As a
command it runs one Windows program that way:

    python3 -m zubit_testing.wine_desktop WINE_RUN PROGRAM.exe [ARGUMENTS...]
"""

import os
import subprocess
import sys

from zubit_testing.desktop import Desktop

WINESERVER = os.environ.get("ZUBIT_WINESERVER", "wineserver")
PREFIX = os.environ.get("ZUBIT_E2E_WINEPREFIX", "")
STOP_SECONDS = 15


def end_wine_session():
    """Ends every process of the wine session in the test prefix, and only
    there."""
    if not PREFIX:
        raise RuntimeError("ZUBIT_E2E_WINEPREFIX names no wine prefix")
    env = dict(os.environ, WINEPREFIX=PREFIX)
    for flag in ("-k", "-w"):
        subprocess.run([WINESERVER, flag], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=STOP_SECONDS)


def wine_env(desktop):
    """The desktop's environment, leading the wine wrapper to the test
    prefix."""
    return dict(desktop.env, ZUBIT_WINEPREFIX=PREFIX)


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} WINE_RUN PROGRAM.exe [ARGUMENTS...]",
              file=sys.stderr)
        return 2
    with Desktop() as desktop:
        end_wine_session()
        try:
            program = desktop.spawn(argv[1:], env=wine_env(desktop))
            status = program.wait()
            if status != 0:
                # What ended it, for a run whose program printed no
                # failure of its own (a wine process that died).
                how = (f"signal {-status}" if status < 0
                       else f"status {status} ({status:#x})")
                print(f"{argv[2]} ended with {how}", file=sys.stderr)
            return status
        finally:
            end_wine_session()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
