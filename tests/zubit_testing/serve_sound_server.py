"""Runs a private sound server for a program in another language (the C++
tests and bench, src/testing/private_sound_server.h), so that its rules
live only here.

    python3 -m zubit_testing.serve_sound_server pulseaudio|pipewire [--rate N] [--channels N]
        [--log-level LEVEL] [--realtime] [--properties TEXT]
        [--headset-ms N]

It starts the server and writes fields on standard output, each a line
"<name> <length>" and then <length> bytes of value and a newline:
"address" (the PulseAudio socket), "recorder-config" (the client
configuration a recorder of the sink's monitor uses), "monitor" (that
source's name), one "set" ("NAME=value") or "unset" (NAME) for each
variable that leads this program's clients to the server, and "ready"; or
"error" with the reason, and it exits 1. Then it answers requests, a line
each on standard input with tab-separated words:

    underruns<TAB>application<TAB>stream   ->  "underruns" and a count
    log                                    ->  "log" and what was logged

and ends the server when standard input closes or a signal ends it.
"""

import argparse
import os
import signal
import sys

from zubit_testing.private_pipewire import PipeWireError, PrivatePipeWire
from zubit_testing.private_pulse import CHANNELS, RATE, SINK, PrivatePulse, PulseError


def write_field(name, value):
    data = value.encode(errors="replace")
    out = sys.stdout.buffer
    out.write(f"{name} {len(data)}\n".encode() + data + b"\n")
    out.flush()


def server_of(args):
    if args.kind == "pipewire":
        return PrivatePipeWire(rate=args.rate, channels=args.channels,
                               properties=args.properties,
                               headset_ms=args.headset_ms)
    return PrivatePulse(rate=args.rate, channels=args.channels,
                        log_level=args.log_level, realtime=args.realtime,
                        headset_ms=args.headset_ms)


def underruns(server, application, stream):
    # PulseAudio names the stream itself, whoever its client.
    if isinstance(server, PrivatePulse):
        return server.underruns(stream)
    return server.underruns(application, stream)


def serve(server):
    for line in sys.stdin:
        words = line.rstrip("\n").split("\t")
        if words[0] == "underruns" and len(words) == 3:
            write_field("underruns", str(underruns(server, *words[1:])))
        elif words == ["log"]:
            write_field("log", server.log())
        elif words in (["hold"], ["release"]):
            # Only PulseAudio runs as the one daemon a signal stops.
            held = isinstance(server, PrivatePulse)
            if held:
                server.hold(words == ["hold"])
            write_field("held" if words == ["hold"] else "released",
                        "yes" if held else "no")
        else:
            write_field("error", f"no such request: {line!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=("pulseaudio", "pipewire"))
    parser.add_argument("--rate", type=int, default=RATE)
    parser.add_argument("--channels", type=int, default=CHANNELS)
    parser.add_argument("--log-level", default="debug")
    parser.add_argument("--realtime", action="store_true")
    parser.add_argument("--properties", default="")
    parser.add_argument("--headset-ms", type=int, default=None)
    args = parser.parse_args()
    # A signal ends the server as the end of the input does.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(1))
    server = server_of(args)
    try:
        server.start()
    except (PulseError, PipeWireError, OSError) as error:
        server.stop()
        write_field("error", f"{args.kind}: {error}")
        return 1
    try:
        write_field("address", server.address)
        write_field("recorder-config", server.recorder_config)
        write_field("monitor", SINK + ".monitor")
        for name, value in sorted(server.env.items()):
            if os.environ.get(name) != value:
                write_field("set", f"{name}={value}")
        for name in sorted(set(os.environ) - set(server.env)):
            write_field("unset", name)
        write_field("ready", "")
        serve(server)
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
