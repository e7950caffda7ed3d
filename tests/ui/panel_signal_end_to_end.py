#!/usr/bin/env python3
"""The real panel on an X display (run under xvfb-run), ended by a signal while the robot
drives: Ctrl+C (SIGINT), kill (SIGTERM) and a closed terminal or session (SIGHUP) each stop the
robot before the panel exits, and the panel exits cleanly.

Usage: panel_signal_end_to_end.py PANEL_EXECUTABLE"""

import signal
import sys

from e2e_support import find_window, focus, quiet, read_exactly, script_main, xdotool
from panel_end_to_end import TITLE, panel_on_pty

FORWARD = bytes([0xC1, 0x3F, 0xC5, 0x3F])
STOP = bytes([0xBC])


def run_one(panel, number):
    with panel_on_pty(panel) as (proc, master, _):
        focus(find_window(TITLE))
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


def run(panel):
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        run_one(panel, number)


def main():
    return script_main(__doc__, "panel signal end to end", run)


if __name__ == "__main__":
    sys.exit(main())
