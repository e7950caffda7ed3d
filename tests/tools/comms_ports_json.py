#!/usr/bin/env python3
"""comms-ports --json read back with Python's json module: a pty made to look like a USB
adapter whose product text holds a quote, a backslash, a control character and a byte that is
not UTF-8, and a plain pty held by nobody. Usage: comms_ports_json.py <comms-ports>"""

import json
import os
import subprocess
import sys
import tempfile


def make_usb_tty(sysfs, slave, product):
    usb = os.path.join(sysfs, "devices/pci0000:00/usb1/1-2")
    owner = os.path.join(usb, "1-2:1.0/ttyUSB0")
    entry = os.path.join(owner, "tty/ttyUSB0")
    os.makedirs(entry)
    os.symlink(owner, os.path.join(entry, "device"))
    for name, value in (("idVendor", b"0403"), ("idProduct", b"6001"), ("serial", b"A5\"0"),
                        ("manufacturer", b"FTDI"), ("product", product)):
        with open(os.path.join(usb, name), "wb") as f:
            f.write(value + b"\n")
    rdev = os.stat(slave).st_rdev
    os.makedirs(os.path.join(sysfs, "dev/char"))
    os.symlink(entry, os.path.join(sysfs, "dev/char", f"{os.major(rdev)}:{os.minor(rdev)}"))


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as ports, tempfile.TemporaryDirectory() as sysfs:
        usb_master, usb_slave = os.openpty()
        pty_master, pty_slave = os.openpty()
        usb_path, pty_path = os.ttyname(usb_slave), os.ttyname(pty_slave)
        # Only the masters are needed; the tool must see the slaves as free.
        os.close(usb_slave)
        os.close(pty_slave)
        os.symlink(usb_path, os.path.join(ports, "COM150"))
        os.symlink(pty_path, os.path.join(ports, "COM151"))
        make_usb_tty(sysfs, usb_path, b"Caf\xc3\xa9 \"x\" \\ \x07 \xff")
        env = dict(os.environ, COMMS_PORTS_DIR=ports, COMMS_SYSFS_ROOT=sysfs)
        out = subprocess.run([tool, "--json"], env=env, check=True, capture_output=True).stdout
        os.close(usb_master)
        os.close(pty_master)

    ports = json.loads(out.decode("utf-8"))
    expected = [
        {"number": 150, "name": "COM150", "device": usb_path, "busy": False, "usb": True,
         "vendorId": 0x0403, "productId": 0x6001, "serialNumber": "A5\"0",
         "manufacturer": "FTDI", "product": "Caf\u00e9 \"x\" \\ \x07 \ufffd",
         "description": "Caf\u00e9 \"x\" \\ \x07 \ufffd (FTDI)"},
        {"number": 151, "name": "COM151", "device": pty_path, "busy": False, "usb": False,
         "vendorId": 0, "productId": 0, "serialNumber": "", "manufacturer": "", "product": "",
         "description": "pseudo-terminal"},
    ]
    if ports != expected:
        print("got:     ", json.dumps(ports, indent=1))
        print("expected:", json.dumps(expected, indent=1))
        return 1
    print("comms-ports --json: 2 ports read back as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
