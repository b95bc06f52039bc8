"""Runs zubit_mci_tests under wine with a private PulseAudio server.

    mci_control_test.py --wine-run WRAPPER --program EXE [--no-device]
                        [-- program arguments]

The server has a null sink, kept busy with silence; wine's winepulse.drv
plays into it. The program asks for recordings of the sink's monitor on its
standard output and is answered on its standard input:

    "@@monitor start"  records from now on; answered "ok"
    "@@monitor stop"   answered "ok RATE CHANNELS FILE", FILE (a Windows
                       path) holding the raw s16le frames recorded

Every other line of the program is passed on. With --no-device no server
runs and none can be reached, so wine has no sound device.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] /
                       "tests" / "pulse"))
import private_pulse  # noqa: E402

# The wrapper's own overrides, and wine's other sound drivers turned off, so
# that only the private server (or, with --no-device, nothing) can sound.
DLL_OVERRIDES = ("winemenubuilder.exe=d;mscoree=d;mshtml=d;"
                 "winealsa.drv,wineoss.drv=d")


def windows_path(path):
    # Wine's drive Z: is the Unix root.
    return "Z:" + str(path).replace("/", "\\")


def run(command, env, pulse, folder):
    program = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
    capture = None
    recordings = 0
    for line in program.stdout:
        request = line.strip()
        if request == "@@monitor start" and pulse is not None:
            capture = pulse.capture()
            capture.start()
            answer = "ok"
        elif request == "@@monitor stop" and capture is not None:
            capture.stop()
            recordings += 1
            path = pathlib.Path(folder) / f"monitor-{recordings}.raw"
            path.write_bytes(capture.raw())
            capture = None
            answer = f"ok {pulse.rate} {pulse.channels} {windows_path(path)}"
        elif request.startswith("@@monitor"):
            answer = "no monitor"
        else:
            sys.stdout.write(line)
            sys.stdout.flush()
            continue
        program.stdin.write(answer + "\n")
        program.stdin.flush()
    if capture is not None:
        capture.stop()
    program.stdin.close()
    return program.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--no-device", action="store_true")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    command = [args.wine_run, args.program] + args.arguments

    with tempfile.TemporaryDirectory(prefix="zubit-mci-") as folder:
        if args.no_device:
            env = private_pulse.no_server_env(folder)
            env["WINEDLLOVERRIDES"] = DLL_OVERRIDES
            return run(command, env, None, folder)
        with private_pulse.PrivatePulse() as pulse:
            pulse.keep_busy()
            env = dict(pulse.env, ZUBIT_MONITOR="1",
                       WINEDLLOVERRIDES=DLL_OVERRIDES)
            return run(command, env, pulse, folder)


if __name__ == "__main__":
    sys.exit(main())
