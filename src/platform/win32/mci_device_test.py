"""Runs zubit_mci_tests under wine with a private PulseAudio server.

    mci_device_test.py --wine-run WRAPPER --program EXE [--no-device]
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
import select
import subprocess
import sys
import tempfile

from zubit_testing import private_pulse


def windows_path(path):
    # Wine's drive Z: is the Unix root.
    return "Z:" + str(path).replace("/", "\\")


def lines_until_exit(program):
    """The program's output lines, until it has ended and said all.

    Wine's own background processes, started with the program, hold its
    standard output open after it ends, so the end of the output is not
    waited for: once the program has ended, what it wrote is all there.
    """
    stream = program.stdout.fileno()
    pending = b""
    while True:
        ended = program.poll() is not None
        readable, _, _ = select.select([stream], [], [], 0.05)
        chunk = os.read(stream, 65536) if readable else b""
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            yield line.decode(errors="replace") + "\n"
        if not chunk and (ended or readable):
            break
    if pending:
        yield pending.decode(errors="replace")


def run(command, env, pulse, folder):
    # Its errors too go through the pipe, which is let go of at its exit:
    # wine's background processes would hold CTest's own open.
    program = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    capture = None
    recordings = 0
    for line in lines_until_exit(program):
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
            sys.stdout.write(line.replace("\r\n", "\n"))
            sys.stdout.flush()
            continue
        program.stdin.write((answer + "\n").encode())
        program.stdin.flush()
    if capture is not None:
        capture.stop()
    program.stdin.close()
    program.stdout.close()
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
            env["WINEDLLOVERRIDES"] = private_pulse.WINE_DLL_OVERRIDES
            return run(command, env, None, folder)
        with private_pulse.PrivatePulse() as pulse:
            pulse.keep_busy()
            env = dict(pulse.env, ZUBIT_MONITOR="1",
                       WINEDLLOVERRIDES=private_pulse.WINE_DLL_OVERRIDES)
            return run(command, env, pulse, folder)


if __name__ == "__main__":
    sys.exit(main())
