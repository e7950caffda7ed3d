#!/usr/bin/env python3
"""The real panel on an X display (run under xvfb-run) while the robot's end of the line comes
and goes: closing stops a moving robot, so does another window taking the keyboard; a far end
that is killed shows the link lost and sends nothing, and once it is back the panel reconnects
by itself with the three stop bytes and the keys drive again; with hold-to-drive, letting go of
the driving key stops the robot and, with two keys held, the one still held drives.

Usage: panel_link_end_to_end.py PANEL_EXECUTABLE"""

import os
import subprocess
import sys
import tempfile
import time

from e2e_support import (STOP, FarEnd, find_window, focus, quiet, read_exactly, read_until_stop,
                         script_main, xdotool)

TITLE = "Tavi Robot Control Panel"
FORWARD = bytes([0xC1, 0x3F, 0xC5, 0x3F])
LEFT = bytes([0xC5, 0x1F, 0xC1, 0x00])
PROFILE = os.path.join("Local AppWizard-Generated Applications", "TaviRobotControlPanel.conf")


def link_line_is_red(window):
    """The foot of the view names the link in red while it is not healthy."""
    raw = subprocess.run(["import", "-silent", "-window", window, "-depth", "8", "rgb:-"],
                         capture_output=True,
                         timeout=20, check=True).stdout
    width, rows = 400, 30
    band = raw[(300 - rows) * width * 3:]
    for i in range(0, len(band) - 2, 3):
        r, g, b = band[i], band[i + 1], band[i + 2]
        if r > 150 and g < 80 and b < 80:
            return True
    return False


def start_panel(panel, env, far):
    proc = subprocess.Popen([panel], env=env)
    start = read_exactly(far.master, 3)
    assert start == STOP * 3, start.hex(" ")
    window = find_window(TITLE, timeout=20)
    focus(window)
    return proc, window


def finish(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait()


def closing_stops(panel, env, ports):
    far = FarEnd(ports)
    proc, _ = start_panel(panel, env, far)
    try:
        xdotool("key", "Up")
        assert read_exactly(far.master, 4) == FORWARD
        xdotool("key", "alt+F4")
        assert proc.wait(timeout=10) == 0
        got = quiet(far.master)
        assert got == STOP, "on closing: %s" % got.hex(" ")
    finally:
        finish(proc)
        far.close()


def focus_loss_stops(panel, env, ports):
    far = FarEnd(ports)
    proc, window = start_panel(panel, env, far)
    other = subprocess.Popen(["xmessage", "-name", "elsewhere", "elsewhere"], env=env)
    try:
        xdotool("key", "Left")
        assert read_exactly(far.master, 4) == LEFT
        elsewhere = xdotool("search", "--sync", "--onlyvisible", "--name", "^elsewhere$",
                            timeout=20).split()[0]
        focus(elsewhere)
        got = read_exactly(far.master, 1)
        assert got == STOP, "on losing the keyboard: %s" % got.hex(" ")
        # Stopped already: losing it again sends nothing.
        focus(window)
        focus(elsewhere)
        stray = quiet(far.master)
        assert stray == b"", "stray bytes: %s" % stray.hex(" ")
    finally:
        other.kill()
        other.wait()
        finish(proc)
        far.close()


def far_end_restarts(panel, env, ports):
    far = FarEnd(ports)
    proc, window = start_panel(panel, env, far)
    try:
        assert not link_line_is_red(window), "the healthy link is shown as trouble"
        far.kill()
        xdotool("key", "Down")
        deadline = time.monotonic() + 10
        while not link_line_is_red(window):
            assert time.monotonic() < deadline, "the lost link is not shown"
            time.sleep(0.2)

        far = FarEnd(ports)
        # Found by the panel's own watch, within about a second, then the settle time.
        start = read_exactly(far.master, 3, timeout=10)
        assert start == STOP * 3, "on reconnecting: %s" % start.hex(" ")
        deadline = time.monotonic() + 5
        while link_line_is_red(window):
            assert time.monotonic() < deadline, "the reconnected link is still shown as trouble"
            time.sleep(0.2)
        xdotool("key", "Up")
        assert read_exactly(far.master, 4) == FORWARD
        xdotool("key", "space")
        assert read_exactly(far.master, 1) == STOP
    finally:
        finish(proc)
        far.close()


def hold_to_drive(panel, env, ports, config):
    with open(os.path.join(config, PROFILE), "w") as f:
        f.write("[Settings]\nCommPort=1\nHoldToDrive=1\n")
    far = FarEnd(ports)
    proc, _ = start_panel(panel, env, far)
    try:
        xdotool("keydown", "Up")
        assert read_exactly(far.master, 4) == FORWARD
        xdotool("keyup", "Up")
        read_until_stop(far.master, FORWARD)

        # Two keys: letting go of the later one hands back to the one still held.
        xdotool("keydown", "Up")
        assert read_exactly(far.master, 4) == FORWARD
        xdotool("keydown", "Left")
        got = b""
        while not got.endswith(LEFT):
            got += read_exactly(far.master, 4)
        xdotool("keyup", "Left")
        got = read_exactly(far.master, 4)
        while got != FORWARD:
            assert got == LEFT, "after releasing Left: %s" % got.hex(" ")
            got = read_exactly(far.master, 4)
        xdotool("keyup", "Up")
        read_until_stop(far.master, FORWARD)
        assert quiet(far.master) == b""
    finally:
        xdotool("keyup", "Up", "Left")
        finish(proc)
        far.close()


def run(panel):
    if not os.environ.get("DISPLAY"):
        raise AssertionError("no DISPLAY: run this under xvfb-run")
    with tempfile.TemporaryDirectory() as tmp:
        ports = os.path.join(tmp, "ports")
        config = os.path.join(tmp, "config")
        os.makedirs(ports)
        os.makedirs(os.path.dirname(os.path.join(config, PROFILE)))
        env = dict(os.environ, COMMS_PORTS_DIR=ports, XDG_CONFIG_HOME=config)
        env.pop("QT_QPA_PLATFORM", None)
        for name, step in [
            ("closing stops", lambda: closing_stops(panel, env, ports)),
            ("focus loss stops", lambda: focus_loss_stops(panel, env, ports)),
            ("far end restarts", lambda: far_end_restarts(panel, env, ports)),
            ("hold to drive", lambda: hold_to_drive(panel, env, ports, config)),
        ]:
            try:
                step()
            except AssertionError as e:
                raise AssertionError("%s: %s" % (name, e)) from None


def main():
    return script_main(__doc__, "panel link end to end", run)


if __name__ == "__main__":
    sys.exit(main())
