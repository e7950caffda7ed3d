#!/usr/bin/env python3
"""Runs the Windows test programs under Wine with their COM ports mapped to Linux ptys, and
holds the Linux end of each port: it checks the line settings and the exact bytes that the
Windows side writes, and feeds the bytes that the Windows side must receive.

Expects WINEPREFIX to name a booted private prefix; see scripts/test-windows."""

import argparse
import os
import pty
import select
import subprocess
import sys
import termios
import threading
import time

ROBOT_PORT = 5
PAD_PORT = 7  # the panel's port in the gamepad test
MISSING_PORT = 6  # never mapped
ASYNC_PORT = 12  # also one of the listed ports, opened under "\\.\COM12"
LISTED_PORTS = [9, ASYNC_PORT, 200]  # 9 is probed under its short name
DANGLING_PORT = 10  # mapped to a path that does not exist
ABSENT_PORTS = [DANGLING_PORT, 13]

# What CRobotLink writes: three stops when it connects, then the commands of the test in order.
STOP = b"\xbc"
ROBOT_BYTES = (STOP * 3 + b"\xc1\x3f\xc5\x3f" + b"\xc2\x3f\xc6\x3f" + b"\xc5\x1f\xc1\x00" +
               b"\xc1\x1f\xc5\x00" + STOP)

# What windows_pad_tests makes the panel write: the stops of the connection, then forward, the
# south button's stop, forward again, the stop of a pad unplugged while driving, forward after
# the focus came back, the stop of Use Gamepad turned off, forward once on again, and the stop
# of closing. Nothing from the pad while another window had the keyboard or Use Gamepad was off.
FORWARD = b"\xc1\x3f\xc5\x3f"
PAD_BYTES = STOP * 3 + (FORWARD + STOP) * 4

# Must match kChunkSizes and ChunkBytes in async_reader_wine_test.cpp.
CHUNK_SIZES = [1, 10, 100, 255, 1000]

PROGRAM_TIME_LIMIT = 240  # seconds; a hang guard only
PEER_WAIT = 60  # seconds for any one reply from the Windows side; a hang guard only


def chunk_bytes(index):
    return bytes((index * 31 + j * 7) & 0xFF for j in range(CHUNK_SIZES[index]))


class Pty:
    """A pty whose slave end the Windows side opens as a COM port."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def map_port(number, target):
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % number)
    if os.path.lexists(link):
        os.unlink(link)
    if target is not None:
        os.symlink(target, link)


def read_exact(fd, count, stop):
    data = b""
    deadline = time.monotonic() + PEER_WAIT
    while len(data) < count and not stop.is_set() and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            data += os.read(fd, count - len(data))
    return data


def run_program(wine, program, env_extra):
    env = dict(os.environ, **env_extra)
    print("--- %s" % os.path.basename(program), flush=True)
    try:
        result = subprocess.run([wine, program], env=env, timeout=PROGRAM_TIME_LIMIT)
    except subprocess.TimeoutExpired:
        print("%s did not finish within %d s" % (program, PROGRAM_TIME_LIMIT))
        return False
    return result.returncode == 0


def describe_line(attrs):
    """The faults of the robot's line (115200 baud, 8N1, raw, no flow control), if any."""
    iflag, oflag, cflag, lflag, ispeed, ospeed, _ = attrs
    faults = []
    if ispeed != termios.B115200 or ospeed != termios.B115200:
        faults.append("speed is not 115200")
    if cflag & termios.CSIZE != termios.CS8:
        faults.append("not 8 data bits")
    if cflag & termios.PARENB:
        faults.append("parity enabled")
    if cflag & termios.CSTOPB:
        faults.append("two stop bits")
    if cflag & termios.CRTSCTS:
        faults.append("hardware flow control")
    if iflag & (termios.IXON | termios.IXOFF):
        faults.append("software flow control")
    if lflag & (termios.ICANON | termios.ECHO | termios.ISIG):
        faults.append("not in binary mode")
    return faults


def check_robot(wine, bindir, program_name="windows_robot_tests.exe", port=ROBOT_PORT,
                expected=ROBOT_BYTES):
    robot = Pty()
    map_port(port, robot.path)
    map_port(MISSING_PORT, None)
    received = b""
    line_faults = ["port never written"]

    program = os.path.join(bindir, program_name)
    print("--- %s" % os.path.basename(program), flush=True)
    env = dict(os.environ, COMMS_TEST_ROBOT_PORT=str(port),
               COMMS_TEST_MISSING_PORT=str(MISSING_PORT))
    process = subprocess.Popen([wine, program], env=env, stdin=subprocess.PIPE)
    deadline = time.monotonic() + PEER_WAIT
    while len(received) < len(expected) and time.monotonic() < deadline:
        if process.poll() is not None and not select.select([robot.master], [], [], 0)[0]:
            break
        if select.select([robot.master], [], [], 0.1)[0]:
            if not received:
                # The port is open and configured once the first stop byte arrives.
                line_faults = describe_line(termios.tcgetattr(robot.slave))
            received += os.read(robot.master, 256)
    while select.select([robot.master], [], [], 0.2)[0]:  # anything written beyond
        received += os.read(robot.master, 256)
    # The program keeps the port open until it has the verdict (see robot_link_wine_test.cpp).
    verdict = "bytes ok" if received == expected else "bytes wrong"
    try:
        process.communicate(input=(verdict + "\n").encode(), timeout=PROGRAM_TIME_LIMIT)
    except BrokenPipeError:
        process.wait()
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        print("%s did not finish within %d s" % (program, PROGRAM_TIME_LIMIT))
    robot.close()

    ok = process.returncode == 0
    if received != expected:
        print("robot line: expected %s, got %s" % (expected.hex(" "), received.hex(" ")))
        ok = False
    if line_faults:
        print("robot line settings: %s" % ", ".join(line_faults))
        ok = False
    else:
        print("robot line: 115200 8N1, %d bytes as expected" % len(received))
    return ok


def async_peer(port, stop, faults):
    fd = port.master
    # Nothing is sent before the Windows side has set the line up: a pty starts out echoing.
    deadline = time.monotonic() + PEER_WAIT
    while termios.tcgetattr(port.slave)[3] & (termios.ICANON | termios.ECHO):
        if stop.is_set() or time.monotonic() > deadline:
            faults.append("the port was never set to binary mode")
            return
        time.sleep(0.05)
    # 1: 0x00 until the reader announces itself with 'R'.
    reply = b""
    while not stop.is_set() and time.monotonic() < deadline:
        os.write(fd, b"\x00")
        if select.select([fd], [], [], 0.1)[0]:
            reply = os.read(fd, 16)
            break
    if reply != b"R":
        faults.append("expected R from the reader, got %r" % reply)
        return
    # 2: the end of the preamble.
    os.write(fd, b"\xff")
    reply = read_exact(fd, 1, stop)
    if reply != b"G":
        faults.append("expected G from the reader, got %r" % reply)
        return
    # 3: each chunk in one write, then its echo.
    for index in range(len(CHUNK_SIZES)):
        chunk = chunk_bytes(index)
        os.write(fd, chunk)
        echo = read_exact(fd, len(chunk), stop)
        if echo != chunk:
            faults.append("chunk %d of %d bytes came back as %d bytes%s" %
                          (index, len(chunk), len(echo), "" if len(echo) != len(chunk) else
                           " with different contents"))
            os.write(fd, b"X")
            return
    # 4: the echoes are in, so the reader may close the port.
    os.write(fd, b"E")


def check_serial(wine, bindir):
    ptys = {number: Pty() for number in LISTED_PORTS}
    for number, device in ptys.items():
        map_port(number, device.path)
    map_port(DANGLING_PORT, "/nonexistent/tty")
    for number in ABSENT_PORTS:
        if number != DANGLING_PORT:
            map_port(number, None)

    stop = threading.Event()
    faults = []
    peer = threading.Thread(target=async_peer, args=(ptys[ASYNC_PORT], stop, faults))
    peer.start()
    ok = run_program(wine, os.path.join(bindir, "windows_serial_tests.exe"), {
        "COMMS_TEST_ASYNC_PORT": str(ASYNC_PORT),
        "COMMS_TEST_PRESENT_PORTS": ",".join(map(str, LISTED_PORTS)),
        "COMMS_TEST_ABSENT_PORTS": ",".join(map(str, ABSENT_PORTS)),
    })
    stop.set()
    peer.join()
    for device in ptys.values():
        device.close()
    if faults:
        print("async peer: " + "; ".join(faults))
        return False
    print("async peer: %d chunks delivered and echoed" % len(CHUNK_SIZES))
    return ok


def check_version(wine, bindir):
    return run_program(wine, os.path.join(bindir, "windows_version_tests.exe"), {})


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--wine", required=True, help="the wine64 loader")
    parser.add_argument("--bindir", required=True, help="folder of the Windows test programs")
    parser.add_argument("--core-tests", required=True, help="the panel core's test program")
    args = parser.parse_args()

    results = {
        "panel core": run_program(args.wine, args.core_tests, {}),
        "panel resources": run_program(args.wine,
                                       os.path.join(args.bindir, "windows_panel_tests.exe"), {}),
        "version resource": check_version(args.wine, args.bindir),
        "robot link": check_robot(args.wine, args.bindir),
        "gamepad": check_robot(args.wine, args.bindir, "windows_pad_tests.exe", PAD_PORT,
                               PAD_BYTES),
        "serial ports": check_serial(args.wine, args.bindir),
    }
    for name, passed in results.items():
        print("%-16s %s" % (name, "passed" if passed else "FAILED"))
    return 0 if all(results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
