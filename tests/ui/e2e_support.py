"""What the panel's end-to-end runs share: keys and focus through xdotool, the robot's end of
the line, and reading what the panel sends down it."""

import os
import select
import subprocess
import sys
import time
import tty

STOP = bytes([0xBC])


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


def read_until_stop(fd, allowed, timeout=10.0):
    """Reads up to a stop byte; before it only whole repeats of `allowed` may come."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(STOP) or len(data) % len(allowed) != 1 % len(allowed):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError("no stop; got %s" % data.hex(" "))
        data += os.read(fd, 1)
    head = data[:-1]
    assert head == allowed * (len(head) // len(allowed)), "before the stop: %s" % head.hex(" ")
    return data


class FarEnd:
    """The robot's end of the line: a pty published as COM1 in the port directory (replacing
    whatever the entry named before)."""

    def __init__(self, ports):
        self.link = os.path.join(ports, "COM1")
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        tmp = self.link + ".new"
        os.symlink(os.ttyname(self.slave), tmp)
        os.replace(tmp, self.link)

    def kill(self):
        os.close(self.master)
        os.close(self.slave)
        self.master = self.slave = None

    def close(self):
        if self.master is not None:
            self.kill()


def find_window(title, timeout=45):
    """The visible window with exactly this title; generous, since a machine busy with builds may
    take long to start a Qt program."""
    return xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % title,
                   timeout=timeout).split()[0]


def start_openbox():
    """A window manager on the display, once it has taken over; the caller ends it."""
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                            capture_output=True, text=True,
                                            timeout=5).stdout:
        if time.monotonic() > deadline or wm.poll() is not None:
            wm.kill()
            raise AssertionError("openbox did not start")
        time.sleep(0.1)
    return wm


def stop_openbox(wm):
    wm.terminate()
    wm.wait(timeout=10)


def script_main(doc, name, run):
    """A script's main: run(panel) with the panel's path from the command line; a failed check
    is reported and ends the script with 1."""
    if len(sys.argv) != 2:
        print(doc, file=sys.stderr)
        return 2
    try:
        run(sys.argv[1])
    except (AssertionError, subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    print("%s: OK" % name)
    return 0
