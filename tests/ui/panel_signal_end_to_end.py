#!/usr/bin/env python3
"""The real panel on an X display (run under xvfb-run), ended by a signal while the robot
drives: Ctrl+C (SIGINT), kill (SIGTERM) and a closed terminal or session (SIGHUP) each stop the
robot before the panel exits, and the panel exits cleanly.

Usage: panel_signal_end_to_end.py PANEL_EXECUTABLE"""

import signal
import subprocess
import sys

from e2e_support import focus, quiet, read_exactly, xdotool
from panel_end_to_end import find_window, panel_on_pty

FORWARD = bytes([0xC1, 0x3F, 0xC5, 0x3F])
STOP = bytes([0xBC])


def run(panel, number):
    with panel_on_pty(panel) as (proc, master, _):
        focus(find_window())
        xdotool("key", "Up")
        got = read_exactly(master, len(FORWARD))
        assert got == FORWARD, "Up sent %s" % got.hex(" ")
        proc.send_signal(number)
        got = read_exactly(master, len(STOP))
        assert got == STOP, "%s: the robot got %s" % (number.name, got.hex(" "))
        status = proc.wait(timeout=10)
        assert status == 0, "%s: the panel exited with %d" % (number.name, status)
        stray = quiet(master, 0.2)
        assert stray == b"", "%s: then %s" % (number.name, stray.hex(" "))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            run(sys.argv[1], number)
    except (AssertionError, subprocess.TimeoutExpired) as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    print("panel signal end to end: OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
