#!/usr/bin/env python3
"""Runs the real Windows panel under Wine on a private Xvfb display, with its COM port mapped to a
Linux pty, and checks it from outside as a user would: the stop bytes at start-up, the bytes of
each control key, a key that sends nothing, Ctrl+P opening "COM Ports", the About box's texts,
File > Exit saving CommPort in the registry, and the colours of the strip and legend in a
screenshot; and that control never ends with the robot driving: a stop when the panel loses the
keyboard, opens a menu or closes, and with hold-to-drive when the key is released, also after a
reconnection with the key held throughout; Help > Open Web Page with the manual missing shows a
warning; a far end that goes away and comes back is reconnected by itself, without the port
dialog.

Expects WINEPREFIX to name a booted private prefix whose programs ran on DISPLAY, if set (see
scripts/test-windows); without DISPLAY it starts a display of its own."""

import argparse
import os
import pty
import select
import subprocess
import sys
import tempfile
import termios
import time

PANEL_PORT = 7
PROFILE_KEY = r"HKCU\Software\Local AppWizard-Generated Applications\TaviRobotControlPanel\Settings"
FRAME_TITLE = "Tavi Robot Control Panel"
PORTS_TITLE = "COM Ports"
ABOUT_TITLE = "About TaviRobotControlPanel"
ABOUT_TEXTS = ["Vessik Tavi Robot Control Panel", "Version: 1.01.003", "Date: 05 July, 2010", "OK"]
WARNING_TITLE = "TaviRobotControlPanel"
CANNOT_OPEN_PAGE = "The web page could not be opened."

STOP = b"\xbc"
KEY_BYTES = [
    ("Up", b"\xc1\x3f\xc5\x3f"),
    ("Down", b"\xc2\x3f\xc6\x3f"),
    ("Left", b"\xc5\x1f\xc1\x00"),
    ("Right", b"\xc1\x1f\xc5\x00"),
    ("space", STOP),
]

# Colours of the view; the strip's text is white on the strip's grey.
STRIP = (100, 100, 100)
HEADER = (200, 0, 0)
KEY_NAMES = (0, 0, 100)
ACTIONS = (0, 0, 0)

WAIT = 30  # seconds for anything the panel must do; a hang guard only
QUIET = 1.0  # seconds of silence that show a key sent nothing


class Failure(Exception):
    pass


class Session:
    def __init__(self, wine, panel_dir, tools_dir, out_dir):
        self.wine = wine
        self.panel = os.path.join(panel_dir, "TaviRobotControlPanel.exe")
        self.manual = os.path.join(panel_dir, "manual.html")
        self.window_texts = os.path.join(tools_dir, "window_texts.exe")
        self.out_dir = out_dir
        self.xvfb = None
        self.process = None
        self.log_path = os.path.join(out_dir, "panel.log")
        self.master, self.slave = pty.openpty()
        self.env = dict(os.environ)

    # --- display, Wine and the port

    def start_display(self):
        # A prefix's desktop keeps the graphics driver of the display it started on, so the
        # display its earlier programs used is the one the panel must use too.
        if self.env.get("DISPLAY"):
            return
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 0.5)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def kill_far_end(self):
        """The robot's end goes away, and its COM number with it."""
        os.close(self.master)
        os.close(self.slave)
        self.master = self.slave = None
        os.unlink(self.port_link())

    def new_far_end(self):
        """A new robot's end comes up under the same COM number."""
        self.master, self.slave = pty.openpty()
        self.map_port()

    def port_link(self):
        return os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % PANEL_PORT)

    def map_port(self):
        link = self.port_link()
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(self.slave), link)

    def wine_run(self, *args):
        return subprocess.run([self.wine, *args], env=self.env, capture_output=True, text=True,
                              errors="replace", timeout=WAIT)

    def set_profile_port(self, port):
        self.wine_run("reg", "add", PROFILE_KEY, "/v", "CommPort", "/t", "REG_DWORD", "/d",
                      str(port), "/f")

    def delete_profile_port(self):
        self.wine_run("reg", "delete", PROFILE_KEY, "/v", "CommPort", "/f")

    def profile_value(self, name):
        result = self.wine_run("reg", "query", PROFILE_KEY, "/v", name)
        for line in result.stdout.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[0] == name and fields[1] == "REG_DWORD":
                return int(fields[2], 16)
        return None

    def start_panel(self):
        # Wine's own diagnostics (a missing display driver, say) are kept for a failure report.
        env = dict(self.env, WINEDEBUG="-all,err+winediag")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([self.wine, self.panel], env=env, stdout=log,
                                            stderr=log)

    def describe_panel(self):
        """The panel's state and what Wine said, for a failure report."""
        state = "running" if self.process is None or self.process.poll() is None else (
            "ended with exit code %d" % self.process.returncode)
        try:
            with open(self.log_path, "rb") as log:
                said = log.read().decode(errors="replace").strip().splitlines()[-20:]
        except OSError:
            said = []
        return "the panel is %s; Wine said:%s" % (
            state, "".join("\n  " + line for line in said) if said else " nothing")

    # --- the robot's end of the line

    def read_bytes(self, count, wait=WAIT):
        data = b""
        deadline = time.monotonic() + wait
        while len(data) < count and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.1)[0]:
                data += os.read(self.master, count - len(data))
        return data

    def expect_bytes(self, what, expected):
        got = self.read_bytes(len(expected))
        got += self.read_bytes(64, QUIET)  # anything beyond is a fault too
        if got != expected:
            raise Failure("%s: expected %s, got %s" % (what, expected.hex(" "), got.hex(" ")))
        print("%s: %s" % (what, expected.hex(" ")), flush=True)

    def expect_bytes_start(self, what, expected):
        """The next bytes are these; more may follow."""
        got = self.read_bytes(len(expected))
        if got != expected:
            raise Failure("%s: expected %s, got %s" % (what, expected.hex(" "), got.hex(" ")))
        print("%s: %s" % (what, expected.hex(" ")), flush=True)

    def check_line(self):
        iflag, _, cflag, lflag, ispeed, ospeed, _ = termios.tcgetattr(self.slave)
        if ispeed != termios.B115200 or ospeed != termios.B115200:
            raise Failure("the line is not at 115200 baud")
        if cflag & termios.CSIZE != termios.CS8 or cflag & (termios.PARENB | termios.CSTOPB):
            raise Failure("the line is not 8N1")

    # --- windows and keys

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              errors="replace", timeout=WAIT)

    def find_window(self, title):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            result = self.xdotool("search", "--name", "^%s$" % title)
            ids = result.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.2)
        raise Failure("no window titled %r" % title)

    def window_gone(self, title):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if not self.xdotool("search", "--name", "^%s$" % title).stdout.split():
                return
            time.sleep(0.2)
        raise Failure("the window %r stays open" % title)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def key(self, *keys):
        self.xdotool("key", "--delay", "100", *keys)

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def control_texts(self, title):
        result = self.wine_run(self.window_texts, title)
        if result.returncode != 0:
            raise Failure("cannot read the controls of %r" % title)
        return [line.split("\t", 1) for line in result.stdout.splitlines() if "\t" in line]

    def strip_text(self, title):
        """The status view's strip, from the first line of its window text."""
        for kind, text in self.control_texts(title):
            if kind == "TaviRobotStatusView":
                return text.split("\n")[0]
        raise Failure("no status view in %r" % title)

    def screenshot(self, window):
        path = os.path.join(self.out_dir, "panel.ppm")
        subprocess.run(["import", "-window", window, "-depth", "8", path], env=self.env, check=True,
                       timeout=WAIT)
        return read_ppm(path)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
        if self.master is not None:
            os.close(self.master)
            os.close(self.slave)


def read_ppm(path):
    """Width, height and rows of (r, g, b) of a binary PPM."""
    with open(path, "rb") as image:
        data = image.read()
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("unexpected screenshot format")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position:position + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def check_colours(image):
    """The strip is a band of grey across the view; the legend shows the three text colours,
    the header's above the others."""
    width, height, rows = image
    strip_rows = [y for y in range(height) if rows[y].count(STRIP) > width // 2]
    if len(strip_rows) < 20:
        raise Failure("no grey strip in the screenshot (%d grey rows)" % len(strip_rows))
    found = {}
    for name, colour in (("header", HEADER), ("key names", KEY_NAMES), ("actions", ACTIONS)):
        ys = [y for y in range(strip_rows[-1] + 1, height) if colour in rows[y]]
        if not ys:
            raise Failure("no %s colour %s below the strip" % (name, colour))
        found[name] = ys[0]
    if not found["header"] < found["key names"]:
        raise Failure("the header does not stand above the key names")
    print("screenshot: strip %d rows of grey at the top; header, key names and actions in their "
          "colours" % len(strip_rows), flush=True)


def run_checks(session):
    session.start_display()
    session.map_port()
    session.set_profile_port(PANEL_PORT)
    session.start_panel()

    session.expect_bytes("start-up", STOP * 3)
    session.check_line()
    frame = session.find_window(FRAME_TITLE)
    session.focus(frame)
    for key, expected in KEY_BYTES:
        session.key(key)
        session.expect_bytes("key %s" % key, expected)
    session.key("a")
    session.expect_bytes("key a", b"")

    session.key("Up")
    session.expect_bytes("key Up", KEY_BYTES[0][1])
    time.sleep(0.5)
    check_colours(session.screenshot(frame))

    # Ctrl+P opens the port dialog with the port in use listed; the dialog takes the keyboard,
    # which stops the robot; Cancel reconnects.
    session.key("ctrl+p")
    session.expect_bytes("keyboard lost to the port dialog while moving", STOP)
    session.find_window(PORTS_TITLE)
    items = [text for kind, text in session.control_texts(PORTS_TITLE) if kind == "ListBox item"]
    if "COM%d" % PANEL_PORT not in items:
        raise Failure("COM%d is not listed in %r: %s" % (PANEL_PORT, PORTS_TITLE, items))
    print("%s lists %s" % (PORTS_TITLE, ", ".join(items)), flush=True)
    session.key("Escape")
    session.window_gone(PORTS_TITLE)
    session.expect_bytes("reconnection after Cancel", STOP * 3)

    # Help > About... shows the identity texts; the space bar closes it and sends nothing.
    session.focus(frame)
    session.key("alt+h", "a")
    session.find_window(ABOUT_TITLE)
    texts = [text for _, text in session.control_texts(ABOUT_TITLE)]
    missing = [text for text in ABOUT_TEXTS if text not in texts]
    if missing:
        raise Failure("the About box lacks %s; it shows %s" % (missing, texts))
    print("About box: %s" % "; ".join(t for t in texts if t), flush=True)
    session.key("space")
    session.window_gone(ABOUT_TITLE)
    session.expect_bytes("space bar in the About box", b"")

    # Help > Open Web Page with the manual gone from beside the program: a warning naming the
    # page, not a silent nothing.
    if not os.path.isfile(session.manual):
        raise Failure("no manual.html beside the panel")
    hidden = session.manual + ".hidden"
    os.rename(session.manual, hidden)
    try:
        session.focus(frame)
        session.key("alt+h", "Return")
        session.find_window(WARNING_TITLE)
        # The box's text spans lines, so it is read whole.
        shown = session.wine_run(session.window_texts, WARNING_TITLE).stdout
        if CANNOT_OPEN_PAGE not in shown or "\\manual.html" not in shown:
            raise Failure("the missing manual's box shows %r" % shown)
        print("manual missing: %s" % " ".join(shown.split()), flush=True)
        session.key("Return")
        session.window_gone(WARNING_TITLE)
    finally:
        os.rename(hidden, session.manual)
    session.expect_bytes("the missing manual's box", b"")

    # A menu opened while driving takes the keyboard from the driving keys: a stop, whichever
    # way it opened; Escape leaves the menu and the menu bar again.
    for opener in (("alt+f",), ("F10",)):
        session.focus(frame)
        session.key("Up")
        session.expect_bytes("key Up", KEY_BYTES[0][1])
        session.key(*opener)
        session.expect_bytes("%s while driving" % "+".join(opener), STOP)
        session.key("Escape", "Escape")
        session.expect_bytes("leaving the menu", b"")

    # Hold-to-drive: on from the File menu and kept in the profile; releasing the key stops.
    session.focus(frame)
    session.key("alt+f", "h")
    if session.profile_value("HoldToDrive") != 1:
        raise Failure("turning hold-to-drive on did not save it")
    session.key_down("Down")
    moving = session.read_bytes(4)
    time.sleep(0.3)
    session.key_up("Down")
    released = moving + session.read_bytes(64, QUIET)
    backward = KEY_BYTES[1][1]
    repeats = len(released) // 4
    if not released.startswith(backward) or released != backward * repeats + STOP:
        raise Failure("holding and releasing Down sent %s" % released.hex(" "))
    print("hold-to-drive: Down held sent it %d time(s), the release a stop" % repeats, flush=True)

    # A key held while the far end dies and comes back: once reconnected by itself, its
    # repeats drive again and its release stops.
    session.key_down("Up")
    session.expect_bytes_start("Up held", KEY_BYTES[0][1])
    session.kill_far_end()
    time.sleep(2)
    session.new_far_end()
    session.expect_bytes_start("reconnection with Up held", STOP * 3)
    session.expect_bytes_start("Up still held after reconnecting", KEY_BYTES[0][1])
    session.key_up("Up")
    released = session.read_bytes(64, QUIET)
    forward = KEY_BYTES[0][1]
    if released != forward * (len(released) // 4) + STOP:
        raise Failure("releasing Up after the reconnection sent %s" % released.hex(" "))
    print("hold through a reconnection: the release sent a stop", flush=True)
    session.key("alt+f", "h")
    if session.profile_value("HoldToDrive") != 0:
        raise Failure("turning hold-to-drive off did not save it")

    # Use Gamepad: on at first; off and on again from the File menu, kept in the profile.
    for wanted in (0, 1):
        session.key("alt+f", "g")
        if session.profile_value("UseGamepad") != wanted:
            raise Failure("File > Use Gamepad did not save UseGamepad = %d" % wanted)
    print("File > Use Gamepad saved UseGamepad = 0, then 1", flush=True)

    # The robot's end goes away: the next key finds the line dead, the strip says so instead of
    # a motion, and keys send nothing; once a robot is back under the same COM number the panel,
    # trying every second, reconnects by itself with the three stops, and keys drive again.
    session.kill_far_end()
    session.key("Up")
    strip = session.strip_text(FRAME_TITLE)
    if strip != "LINK LOST":
        raise Failure("after a failed write the strip reads %r" % strip)
    print("a dead far end: the strip reads %s" % strip, flush=True)
    session.key("Right")
    strip = session.strip_text(FRAME_TITLE)
    if strip != "LINK LOST":
        raise Failure("after Right with the link lost the strip reads %r" % strip)
    session.new_far_end()
    session.expect_bytes("the reconnection by itself", STOP * 3)
    if session.xdotool("search", "--name", "^%s$" % PORTS_TITLE).stdout.split():
        raise Failure("the port dialog came up")
    session.check_line()
    session.focus(frame)
    session.key("Left")
    session.expect_bytes("key Left after reconnecting", KEY_BYTES[2][1])
    strip = session.strip_text(FRAME_TITLE)
    if strip != "TURNING LEFT":
        raise Failure("after reconnecting and Left the strip reads %r" % strip)

    # File > Exit stops the robot (the menu already did, and closing stops it again) and writes
    # the preference back.
    session.delete_profile_port()
    session.focus(frame)
    session.key("alt+f")
    session.expect_bytes("the File menu opened while turning", STOP)
    session.key("x")
    session.expect_bytes("File > Exit", STOP)
    try:
        session.process.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("the panel did not end after File > Exit")
    port = session.profile_value("CommPort")
    if port != PANEL_PORT:
        raise Failure("CommPort after Exit is %r, expected %d" % (port, PANEL_PORT))
    print("File > Exit saved CommPort = %d" % port, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--wine", required=True, help="the wine64 loader")
    parser.add_argument("--panel-dir", required=True, help="folder of the panel and its DLL")
    parser.add_argument("--tools-dir", required=True, help="folder of window_texts.exe")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as out_dir:
        session = Session(args.wine, args.panel_dir, args.tools_dir, out_dir)
        try:
            run_checks(session)
        except Failure as failure:
            print("panel under Xvfb: FAILED: %s" % failure, flush=True)
            if session.process is not None:
                print(session.describe_panel(), flush=True)
            return 1
        finally:
            session.stop()
    print("panel under Xvfb: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
