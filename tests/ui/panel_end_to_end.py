#!/usr/bin/env python3
"""The real panel on an X display (run under xvfb-run): it connects to a pty published as COM1,
the arrow keys and the space bar put their exact command bytes on the line, Alt with a key sends
nothing, and Alt+F4 closes the window cleanly with the port preference saved. Then again under
openbox: the window, its frame included, is 400 by 300.

Usage: panel_end_to_end.py PANEL_EXECUTABLE"""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import tty

from e2e_support import (find_window, focus, quiet, read_exactly, script_main, start_openbox,
                         stop_openbox, xdotool)

TITLE = "Tavi Robot Control Panel"
KEYS = [
    ("Up", bytes([0xC1, 0x3F, 0xC5, 0x3F])),
    ("Down", bytes([0xC2, 0x3F, 0xC6, 0x3F])),
    ("Left", bytes([0xC5, 0x1F, 0xC1, 0x00])),
    ("Right", bytes([0xC1, 0x1F, 0xC5, 0x00])),
    ("space", bytes([0xBC])),
]


@contextlib.contextmanager
def panel_on_pty(panel):
    """Starts the panel with a pty published as COM1 in a private port directory; yields the
    process, the pty's master and the config directory, and ends the panel afterwards."""
    with tempfile.TemporaryDirectory() as tmp:
        ports = os.path.join(tmp, "ports")
        config = os.path.join(tmp, "config")
        os.makedirs(ports)
        os.makedirs(config)
        master, slave = os.openpty()
        tty.setraw(master)
        tty.setraw(slave)
        os.symlink(os.ttyname(slave), os.path.join(ports, "COM1"))

        env = dict(os.environ, COMMS_PORTS_DIR=ports, XDG_CONFIG_HOME=config)
        env.pop("QT_QPA_PLATFORM", None)
        proc = subprocess.Popen([panel], env=env)
        try:
            # Connecting stops the robot three times before the window shows.
            start = read_exactly(master, 3)
            assert start == b"\xbc\xbc\xbc", start.hex(" ")
            yield proc, master, config
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            os.close(master)
            os.close(slave)


def run(panel):
    if not os.environ.get("DISPLAY"):
        raise AssertionError("no DISPLAY: run this under xvfb-run")
    with panel_on_pty(panel) as (proc, master, config):
        window = find_window(TITLE)
        geometry = xdotool("getwindowgeometry", window)
        # No window manager: no frame, so the window itself is 400 by 300.
        assert "Geometry: 400x300" in geometry, geometry
        focus(window)

        for key, expected in KEYS:
            xdotool("key", key)
            got = read_exactly(master, len(expected))
            assert got == expected, "%s sent %s" % (key, got.hex(" "))
        xdotool("key", "shift")
        xdotool("key", "alt+Up")
        stray = quiet(master)
        assert stray == b"", "stray bytes: %s" % stray.hex(" ")

        xdotool("key", "alt+F4")
        status = proc.wait(timeout=10)
        assert status == 0, "the panel exited with %d" % status

        profile = os.path.join(
            config, "Local AppWizard-Generated Applications", "TaviRobotControlPanel.conf")
        with open(profile) as f:
            text = f.read()
        assert "[Settings]" in text and "CommPort=1" in text, text


def frame_extents(window):
    """left, right, top, bottom of the frame the window manager drew, or None."""
    done = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                          text=True, timeout=5)
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", done.stdout)
    return tuple(int(v) for v in m.groups()) if m else None


def run_framed(panel):
    """Under a real window manager the whole window, frame included, is 400 by 300."""
    wm = start_openbox()
    try:
        with panel_on_pty(panel) as (proc, master, config):
            window = find_window(TITLE)
            extents = None
            deadline = time.monotonic() + 20
            while True:
                extents = frame_extents(window)
                inner = re.search(r"Geometry: (\d+)x(\d+)", xdotool("getwindowgeometry", window))
                width, height = int(inner.group(1)), int(inner.group(2))
                if extents and (width + extents[0] + extents[1],
                                height + extents[2] + extents[3]) == (400, 300):
                    break
                if time.monotonic() > deadline:
                    raise AssertionError("frame %s around %dx%d is not 400x300 in all"
                                         % (extents, width, height))
                time.sleep(0.1)
            assert extents[2] > 0, "openbox drew no title bar: %s" % (extents,)
            focus(window)
            xdotool("key", "Up")
            got = read_exactly(master, 4)
            assert got == KEYS[0][1], got.hex(" ")
            xdotool("key", "alt+F4")
            status = proc.wait(timeout=10)
            assert status == 0, "the panel exited with %d" % status
    finally:
        stop_openbox(wm)


def run_both(panel):
    run(panel)
    if shutil.which("openbox"):
        run_framed(panel)
    else:
        print("panel end to end: openbox not installed, the framed run is left out")


def main():
    return script_main(__doc__, "panel end to end", run_both)


if __name__ == "__main__":
    sys.exit(main())
