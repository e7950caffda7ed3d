#!/usr/bin/env python3
"""Checks the unpacked Windows zip as a user at a desk meets it, under Wine on Xvfb: comms-ports.exe
runs from the zip's folder; at start-up with a port that cannot be opened the failure box comes
up only once the panel's window is on screen; the strip shows NOT CONNECTED in its trouble
colour; the legend and the foot line end inside the view; the About and COM Ports dialogs open
centred on the panel. All of it at 96 dpi and again at 144 dpi, where the window and the dialogs
are half as large again.

Expects WINEPREFIX and DISPLAY as scripts/test-windows sets them."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

from panel_xvfb_check import (ABOUT_TITLE, FRAME_TITLE, PORTS_TITLE, STRIP, WAIT,
                              WARNING_TITLE, Failure, Session, read_ppm)

MISSING_PORT = 77  # mapped to nothing in the prefix: no other check maps it
WHITE = (255, 255, 255)
TROUBLE_TEXT = (255, 200, 0)
FOOT_TROUBLE = (200, 0, 0)
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def geometry(session, window):
    """x, y, width and height of an X window."""
    out = session.xdotool("getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def visible_window(session, title):
    result = session.xdotool("search", "--onlyvisible", "--name", "^%s$" % title)
    ids = result.stdout.split()
    return ids[-1] if ids else None


def check_comms_ports(session, panel_dir):
    tool = os.path.join(panel_dir, "comms-ports.exe")
    result = session.wine_run(tool, "--help")
    if result.returncode != 0 or "Usage: comms-ports" not in result.stdout:
        raise Failure("comms-ports.exe from the zip's folder: exit code %d, said %r" %
                      (result.returncode, (result.stdout + result.stderr)[-300:]))
    print("comms-ports.exe runs from the zip's folder", flush=True)


def check_view(image, dpi):
    """The strip's trouble text, and nothing of the legend or the foot line at the view's last
    column: text that is cut runs to the edge."""
    width, height, rows = image
    strip_rows = [y for y in range(height) if rows[y].count(STRIP) > width // 2]
    if len(strip_rows) < 20:
        raise Failure("%d dpi: no grey strip in the screenshot" % dpi)
    first, last = strip_rows[0], strip_rows[-1]
    greys = [x for x in range(width) if rows[first][x] == STRIP]
    left, right = greys[0], greys[-1]
    amber = sum(row[left:right + 1].count(TROUBLE_TEXT) for row in rows[first:last + 1])
    whites = sum(row[left:right + 1].count(WHITE) for row in rows[first:last + 1])
    if amber < 20 or whites:
        raise Failure("%d dpi: the strip shows %d pixels of the trouble colour and %d white" %
                      (dpi, amber, whites))
    bottom = last + 1
    while bottom < height and rows[bottom][left] == WHITE:
        bottom += 1
    edge = [rows[y][right] for y in range(last + 1, bottom)]
    inked = [(last + 1 + i, p) for i, p in enumerate(edge) if p != WHITE]
    if inked:
        raise Failure("%d dpi: text reaches the view's last column at rows %s" %
                      (dpi, [y for y, _ in inked[:10]]))
    foot = [y for y in range(last + 1, bottom) if FOOT_TROUBLE in rows[y][left:right]]
    if not foot:
        raise Failure("%d dpi: no foot line" % dpi)
    print("%d dpi: view %d px wide, strip %d rows with its text in the trouble colour; legend and "
          "foot line (%d rows of ink) end inside the view" %
          (dpi, right - left + 1, len(strip_rows), len(foot)), flush=True)


def check_centred(session, frame, title, open_keys, close_keys, dpi):
    session.focus(frame)
    session.key(*open_keys)
    dialog = session.find_window(title)
    fx, fy, fw, fh = geometry(session, frame)
    dx, dy, dw, dh = geometry(session, dialog)
    off = (dx + dw / 2 - (fx + fw / 2), dy + dh / 2 - (fy + fh / 2))
    session.key(*close_keys)
    session.window_gone(title)
    if abs(off[0]) > 2 or abs(off[1]) > 2:
        raise Failure("%d dpi: %r is %+d, %+d px from the panel's centre" %
                      (dpi, title, off[0], off[1]))
    print("%d dpi: %r (%dx%d) is centred on the panel" % (dpi, title, dw, dh), flush=True)
    return dw, dh


def run_at(session, dpi):
    session.wine_run("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                     str(dpi), "/f")
    session.set_profile_port(MISSING_PORT)
    session.start_panel()
    # The failure box, and the panel's window already on screen behind it.
    box = session.find_window(WARNING_TITLE)
    frame = visible_window(session, FRAME_TITLE)
    if frame is None:
        raise Failure("%d dpi: the failure box came up before the panel's window" % dpi)
    shown = session.wine_run(session.window_texts, WARNING_TITLE).stdout
    if "Cannot open COM port [COM%d]" % MISSING_PORT not in shown:
        raise Failure("%d dpi: the box at start-up shows %r" % (dpi, shown))
    print("%d dpi: the failure box came up over the shown window" % dpi, flush=True)
    session.focus(box)
    session.key("Return")
    session.window_gone(WARNING_TITLE)

    _, _, width, height = geometry(session, frame)
    time.sleep(0.5)
    check_view(session.screenshot(frame), dpi)
    if os.environ.get("PANEL_SCREENSHOTS"):
        subprocess.run(["import", "-window", frame, os.path.join(
            os.environ["PANEL_SCREENSHOTS"], "panel-%d.png" % dpi)], env=session.env, check=False)
    about = check_centred(session, frame, ABOUT_TITLE, ("alt+h", "a"), ("space",), dpi)
    check_centred(session, frame, PORTS_TITLE, ("ctrl+p",), ("Escape",), dpi)
    # Cancel reconnects, and the port fails again.
    session.focus(session.find_window(WARNING_TITLE))
    session.key("Return")
    session.window_gone(WARNING_TITLE)

    session.focus(frame)
    session.key("alt+f", "x")
    try:
        session.process.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("%d dpi: the panel did not end after File > Exit" % dpi)
    session.process = None
    return {"window": (width, height), "About box": about}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--wine", required=True, help="the wine64 loader")
    parser.add_argument("--panel-dir", required=True, help="the unpacked zip's folder")
    parser.add_argument("--tools-dir", required=True, help="folder of window_texts.exe")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as out_dir:
        session = Session(args.wine, args.panel_dir, args.tools_dir, out_dir)
        link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % MISSING_PORT)
        try:
            session.start_display()
            if os.path.lexists(link):
                raise Failure("COM%d is mapped in the prefix" % MISSING_PORT)
            check_comms_ports(session, args.panel_dir)
            small = run_at(session, 96)
            large = run_at(session, 144)
            for name in small:
                (w96, h96), (w144, h144) = small[name], large[name]
                if not (w144 > w96 * 1.4 and h144 > h96 * 1.4):
                    raise Failure("the %s is %dx%d at 144 dpi against %dx%d at 96" %
                                  (name, w144, h144, w96, h96))
                print("the %s is %dx%d at 96 dpi and %dx%d at 144" % (name, w96, h96, w144, h144),
                      flush=True)
        except Failure as failure:
            print("panel at the desk: FAILED: %s" % failure, flush=True)
            if session.process is not None:
                print(session.describe_panel(), flush=True)
            return 1
        finally:
            session.wine_run("reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")
            session.stop()
    print("panel at the desk: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
