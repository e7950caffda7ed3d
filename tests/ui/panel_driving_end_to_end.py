#!/usr/bin/env python3
"""The real panel under a window manager (openbox) on an X display with the server's own key
auto-repeat on (run under xvfb-run with the server's "r -ardelay -arinterval" options), against a
pty published as COM1: with hold-to-drive, a steady two-second hold of Up drives without a single
stop and its release stops (the delay is printed); a key held while the far end is killed and
recreated drives again once the panel reconnected and its release stops; a device swapped under
the port's name between two looks of the panel is taken without the user; a port that another
program holds at start is taken once freed, with no further box; and a menu opened while driving
stops the robot.

Usage: panel_driving_end_to_end.py PANEL_EXECUTABLE"""

import fcntl
import os
import select
import subprocess
import sys
import tempfile
import time

from e2e_support import (STOP, FarEnd, find_window, focus, quiet, read_exactly, read_until_stop,
                         script_main, start_openbox, stop_openbox, xdotool)

TITLE = "Tavi Robot Control Panel"
BOX_TITLE = "TaviRobotControlPanel"
FORWARD = bytes([0xC1, 0x3F, 0xC5, 0x3F])
PROFILE = os.path.join("Local AppWizard-Generated Applications", "TaviRobotControlPanel.conf")
HOLD_SECONDS = 2.0
# Generous: the panel waits about 50 ms for a repeat's press; a busy machine may add more.
RELEASE_BOUND = 1.0


def collect(fd, seconds):
    """Everything that arrives within seconds."""
    data = b""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return data
        if select.select([fd], [], [], left)[0]:
            data += os.read(fd, 256)


def write_profile(config, hold):
    with open(os.path.join(config, PROFILE), "w") as f:
        f.write("[Settings]\nCommPort=1\nHoldToDrive=%d\n" % (1 if hold else 0))


def window_absent(title):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                          capture_output=True, text=True, timeout=10)
    return done.stdout.split() == []


def start_panel(panel, env, far):
    proc = subprocess.Popen([panel], env=env)
    start = read_exactly(far.master, 3, timeout=30)
    assert start == STOP * 3, start.hex(" ")
    window = find_window(TITLE)
    focus(window)
    return proc, window


def finish(proc):
    xdotool("keyup", "Up")
    if proc.poll() is None:
        proc.kill()
        proc.wait()


def busy_loops(count):
    """Processes that keep the processors busy, as other work on the machine would."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]


def steady_hold(panel, env, ports, config):
    write_profile(config, hold=True)
    far = FarEnd(ports)
    proc, _ = start_panel(panel, env, far)
    try:
        for label, load in (("idle", 0), ("busy", 2)):
            others = busy_loops(load)
            try:
                xdotool("keydown", "Up")
                held = collect(far.master, HOLD_SECONDS)
                # The release happens while xdotool runs: between its start and its return.
                before = time.monotonic()
                xdotool("keyup", "Up")
                after = time.monotonic()
                tail = read_until_stop(far.master, FORWARD, timeout=10)
                stopped = time.monotonic()
            finally:
                for other in others:
                    other.kill()
                    other.wait()
            count = len(held) // len(FORWARD)
            assert held == FORWARD * count, "during the hold: %s" % held.hex(" ")
            # More than the first press: the server's auto-repeat is live.
            assert count >= 2, "only %d forward command(s) in %.1f s" % (count, HOLD_SECONDS)
            print("steady hold (%s): %d forward commands and 0 stops in %.1f s; the stop came "
                  "%.0f to %.0f ms after the release (from xdotool's return and start), %d "
                  "forward after it" % (label, count, HOLD_SECONDS, (stopped - after) * 1000,
                                        (stopped - before) * 1000,
                                        (len(tail) - 1) // len(FORWARD)), flush=True)
            assert stopped - before < RELEASE_BOUND, "the stop came %.0f ms after the release" % (
                (stopped - before) * 1000)
            assert quiet(far.master) == b""
    finally:
        finish(proc)
        far.close()


def hold_through_reconnection(panel, env, ports, config):
    write_profile(config, hold=True)
    far = FarEnd(ports)
    proc, _ = start_panel(panel, env, far)
    try:
        xdotool("keydown", "Up")
        assert read_exactly(far.master, 4) == FORWARD
        far.kill()
        # Long enough for the panel to see the link go.
        time.sleep(1.5)
        far = FarEnd(ports)
        start = read_exactly(far.master, 3, timeout=15)
        assert start == STOP * 3, "on reconnecting: %s" % start.hex(" ")
        # Still held: its repeats drive again.
        assert read_exactly(far.master, 4) == FORWARD
        xdotool("keyup", "Up")
        read_until_stop(far.master, FORWARD)
        assert quiet(far.master) == b""
    finally:
        finish(proc)
        far.close()


def device_swapped(panel, env, ports, config):
    write_profile(config, hold=False)
    far = FarEnd(ports)
    proc, _ = start_panel(panel, env, far)
    try:
        # Unplugged and another device plugged in under the same name within a second.
        new = FarEnd(ports)
        far.kill()
        far = new
        start = read_exactly(far.master, 3, timeout=15)
        assert start == STOP * 3, "on the new device: %s" % start.hex(" ")
        xdotool("key", "Up")
        assert read_exactly(far.master, 4) == FORWARD
        xdotool("key", "space")
        assert read_exactly(far.master, 1) == STOP
    finally:
        finish(proc)
        far.close()


def busy_at_start(panel, env, ports, config):
    write_profile(config, hold=False)
    far = FarEnd(ports)
    # Another program has the port, with the advisory lock that says so.
    holder = os.open(os.ttyname(far.slave), os.O_RDWR | os.O_NOCTTY)
    fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
    proc = subprocess.Popen([panel], env=env)
    try:
        box = find_window(BOX_TITLE)
        focus(box)
        xdotool("key", "Return")
        window = find_window(TITLE)
        focus(window)
        # Tried again and again while held, and refused each time.
        assert quiet(far.master, 2.0) == b""
        os.close(holder)
        holder = None
        start = read_exactly(far.master, 3, timeout=15)
        assert start == STOP * 3, "once freed: %s" % start.hex(" ")
        assert window_absent(BOX_TITLE), "a box came up on reconnecting"
        focus(window)
        xdotool("key", "Up")
        assert read_exactly(far.master, 4) == FORWARD
    finally:
        if holder is not None:
            os.close(holder)
        finish(proc)
        far.close()


def menu_while_driving(panel, env, ports, config):
    write_profile(config, hold=False)
    far = FarEnd(ports)
    proc, window = start_panel(panel, env, far)
    openers = [
        ("Alt+F", lambda: xdotool("key", "alt+f")),
        ("F10", lambda: xdotool("key", "F10")),
        ("a click on File", lambda: xdotool("mousemove", "--window", window, "15", "10",
                                            "click", "1")),
    ]
    try:
        for name, open_menu in openers:
            focus(window)
            xdotool("key", "Up")
            assert read_exactly(far.master, 4) == FORWARD
            open_menu()
            got = read_exactly(far.master, 1)
            assert got == STOP, "%s while driving: %s" % (name, got.hex(" "))
            xdotool("key", "Escape", "Escape")
            xdotool("mousemove", "--window", window, "200", "200")
            assert quiet(far.master) == b"", "after %s" % name
            print("menu while driving: %s stopped the robot" % name, flush=True)
    finally:
        finish(proc)
        far.close()


def run(panel):
    if not os.environ.get("DISPLAY"):
        raise AssertionError("no DISPLAY: run this under xvfb-run")
    wm = start_openbox()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            ports = os.path.join(tmp, "ports")
            config = os.path.join(tmp, "config")
            os.makedirs(ports)
            os.makedirs(os.path.dirname(os.path.join(config, PROFILE)))
            env = dict(os.environ, COMMS_PORTS_DIR=ports, XDG_CONFIG_HOME=config)
            env.pop("QT_QPA_PLATFORM", None)
            for name, step in [
                ("steady hold", steady_hold),
                ("hold through a reconnection", hold_through_reconnection),
                ("device swapped", device_swapped),
                ("busy at start", busy_at_start),
                ("menu while driving", menu_while_driving),
            ]:
                try:
                    step(panel, env, ports, config)
                except AssertionError as e:
                    raise AssertionError("%s: %s" % (name, e)) from None
    finally:
        stop_openbox(wm)


def main():
    return script_main(__doc__, "panel driving end to end", run)


if __name__ == "__main__":
    sys.exit(main())
