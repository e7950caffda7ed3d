#!/usr/bin/env python3
"""The panel and the simulator end to end on an X display (run under xvfb-run): keys pressed in
the panel must come out of the simulator as the matching decoded commands, in order, and the
simulated pose must move as the keys say."""

import argparse
import math
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

TITLE = "Tavi Robot Control Panel"
LINE = re.compile(
    r"^(?P<head>[0-9A-F?]{2}.*?) \| wheels L=(?P<l>[-+]\d+) R=(?P<r>[-+]\d+) \| "
    r"pose x=(?P<x>[-\d.]+) y=(?P<y>[-\d.]+) heading=(?P<h>[-\d.]+)$")
END = re.compile(r"^end \| .* \| pose x=(?P<x>[-\d.]+) y=(?P<y>[-\d.]+) heading=(?P<h>[-\d.]+)$")


class Lines:
    """Reads the simulator's standard output line by line with a time-out."""

    def __init__(self, stream):
        self.stream = stream
        self.buffer = b""

    def next(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.stream], [], [], left)[0]:
                raise AssertionError("no line from the simulator within %.0f s" % timeout)
            chunk = os.read(self.stream.fileno(), 4096)
            if not chunk:
                raise AssertionError("the simulator's output ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()


def command(line):
    m = LINE.match(line)
    if not m:
        raise AssertionError("not a command line: %r" % line)
    return m


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--panel", required=True)
    parser.add_argument("--sim", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no X display; run under xvfb-run", file=sys.stderr)
        return 1

    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ)
        env["COMMS_PORTS_DIR"] = os.path.join(tmp, "ports")
        # A fresh profile, so the panel uses its default port, COM1.
        env["XDG_CONFIG_HOME"] = os.path.join(tmp, "config")
        env["HOME"] = tmp
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "xcb"

        sim = subprocess.Popen([args.sim, "--headless", "--port", "1"], env=env,
                               stdout=subprocess.PIPE)
        panel = None
        try:
            entry = os.path.join(env["COMMS_PORTS_DIR"], "COM1")
            deadline = time.monotonic() + 10
            while not os.path.islink(entry):
                assert time.monotonic() < deadline, "the simulator published no COM1"
                time.sleep(0.02)

            out = Lines(sim.stdout)
            panel = subprocess.Popen([args.panel], env=env)
            # Connecting sends three stops.
            for _ in range(3):
                assert command(out.next(timeout=20)).group("head") == "BC  stop"

            window = xdotool("search", "--sync", "--onlyvisible", "--name", TITLE).split()[0]
            xdotool("windowfocus", "--sync", window)

            keys = [("Up", ["C1 3F", "C5 3F"]), ("Left", ["C5 1F", "C1 00"]),
                    ("Right", ["C1 1F", "C5 00"]), ("Down", ["C2 3F", "C6 3F"]),
                    ("space", ["BC"])]
            seen = []
            for key, heads in keys:
                xdotool("key", key)
                for head in heads:
                    m = command(out.next())
                    assert m.group("head").startswith(head), (key, head, m.group(0))
                    seen.append(m)
                # Let the robot move for a while on this command.
                time.sleep(0.4)

            def pose(m):
                return float(m.group("x")), float(m.group("y")), float(m.group("h"))

            # Each key's first line shows the pose the previous key's motion led to.
            start_fwd, start_left, start_right, start_back, stop = (
                pose(seen[i]) for i in (0, 2, 4, 6, 8))
            assert start_left[0] > start_fwd[0] + 0.01, "forward did not move ahead"
            assert abs(start_left[2] - start_fwd[2]) < 0.5, "forward turned"
            assert start_right[2] > start_left[2] + 1.0, "left did not turn left"
            assert start_back[2] < start_right[2] - 1.0, "right did not turn right"
            heading = math.radians(start_back[2])
            moved = ((stop[0] - start_back[0]) * math.cos(heading) +
                     (stop[1] - start_back[1]) * math.sin(heading))
            assert moved < -0.01, "backward did not move back"

            time.sleep(0.3)
            panel.terminate()
            panel.wait(timeout=10)
            panel = None
            sim.send_signal(signal.SIGTERM)
            # A terminated panel closes as usual, with its closing stop.
            line = out.next()
            while line.startswith("BC  stop"):
                line = out.next()
            end = END.match(line)
            assert end, "no summary line: %r" % line
            final = (float(end.group("x")), float(end.group("y")), float(end.group("h")))
            assert final == stop, "the robot moved after stop: %s -> %s" % (stop, final)
            assert sim.wait(timeout=10) == 0
            assert not os.path.lexists(entry), "the simulator left its entry behind"
        finally:
            if panel:
                panel.kill()
                panel.wait()
            if sim.poll() is None:
                sim.kill()
                sim.wait()
    print("panel and simulator agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
