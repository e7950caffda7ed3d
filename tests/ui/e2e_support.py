"""What the panel's end-to-end runs share: keys and focus through xdotool, and reading what the
panel sends down the robot's line."""

import os
import select
import subprocess
import time


def xdotool(*args, timeout=10):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("xdotool %s failed: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout


def focus(window, attempts=50):
    """Gives the window the keyboard focus; mapping may still be under way."""
    for _ in range(attempts):
        try:
            xdotool("windowfocus", "--sync", window, timeout=5)
            return
        except AssertionError:
            time.sleep(0.1)
    xdotool("windowfocus", "--sync", window, timeout=5)


def read_exactly(fd, count, timeout=10.0):
    """count bytes from fd, or fails when they do not come within timeout."""
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < count:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError("expected %d bytes, got %s" % (count, data.hex(" ")))
        data += os.read(fd, count - len(data))
    return data


def quiet(fd, seconds=0.3):
    """Whatever arrives within seconds; nothing is expected."""
    data = b""
    while select.select([fd], [], [], seconds)[0]:
        data += os.read(fd, 256)
    return data
