#!/usr/bin/env python3
"""python3-serial side by side with the others: pyserial_peer.py <scenario> <slave path> [parameter]

Runs the same scenarios as the C++ peers (serial_peer.cpp) and prints the same result line.
"""
import resource
import sys
import time

import serial

READ_SOME_S = 0.5
WARM_UP = 100


def usage():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return (u.ru_utime + u.ru_stime) * 1e3, u.ru_nvcsw + u.ru_nivcsw


def since(start):
    cpu, switches = usage()
    return cpu - start[0], switches - start[1]


def ready():
    print("ready", flush=True)


def read_some(port, count):
    # What a pyserial program does: take what is waiting, or wait for the first byte.
    return port.read(min(count, port.in_waiting) or 1)


def bulk(port, total):
    ready()
    start = usage()
    got, first, last = 0, 0.0, 0.0
    give_up = time.monotonic() + 60
    while got < total and time.monotonic() < give_up:
        data = read_some(port, 65536)
        if not data:
            if got:
                break
            continue
        if not got:
            first = time.monotonic()
        got += len(data)
        last = time.monotonic()
    cpu, switches = since(start)
    print(f"result bytes={got} lost={total - got} seconds={last - first:.6f} "
          f"cpu_ms={cpu:.3f} switches={switches}", flush=True)


def echo(port, rounds):
    ready()
    times = []
    start = usage()
    for i in range(-WARM_UP, rounds):
        if i == 0:
            start = usage()
        sent = time.monotonic()
        port.write(b"ping")
        got = b""
        while len(got) < 4:
            data = read_some(port, 4 - len(got))
            if not data:
                print(f"echo: no answer in round {i}", file=sys.stderr)
                return 1
            got += data
        if i >= 0:
            times.append((time.monotonic() - sent) * 1e6)
    cpu, switches = since(start)
    times.sort()
    print(f"result rounds={rounds} warmup={WARM_UP} p50_us={times[len(times) // 2]:.1f} "
          f"p90_us={times[len(times) * 9 // 10]:.1f} cpu_ms={cpu:.3f} switches={switches}",
          flush=True)
    return 0


def line(port, seconds):
    ready()
    while not read_some(port, 4096):
        pass
    start = usage()
    begin = time.monotonic()
    got = 0
    while time.monotonic() - begin < seconds:
        got += len(read_some(port, 4096))
    cpu, switches = since(start)
    print(f"result bytes={got} seconds={time.monotonic() - begin:.6f} cpu_ms={cpu:.3f} "
          f"switches={switches}")


def idle(port, seconds):
    ready()
    start = usage()
    time.sleep(seconds)
    idle_cpu, idle_switches = since(start)
    port.timeout = seconds
    start = usage()
    data = port.read(1)
    wait_cpu, wait_switches = since(start)
    print(f"result seconds={seconds:.3f} idle_cpu_ms={idle_cpu:.3f} "
          f"idle_switches={idle_switches} wait_cpu_ms={wait_cpu:.3f} "
          f"wait_switches={wait_switches} wait_bytes={len(data)}")


def open_close(path):
    rounds = 20
    ready()
    start = usage()
    begin = time.monotonic()
    for _ in range(rounds):
        serial.Serial(path, 115200, timeout=READ_SOME_S).close()
    took = time.monotonic() - begin
    cpu, switches = since(start)
    print(f"result rounds={rounds} seconds={took:.6f} cpu_ms={cpu:.3f} switches={switches}")


def main():
    scenario, path = sys.argv[1], sys.argv[2]
    parameter = sys.argv[3] if len(sys.argv) > 3 else None
    if scenario == "open":
        open_close(path)
        return 0
    port = serial.Serial(path, 115200, timeout=READ_SOME_S)
    try:
        if scenario == "bulk":
            bulk(port, int(parameter or 16 << 20))
        elif scenario == "echo":
            return echo(port, int(parameter or 2000))
        elif scenario == "line":
            line(port, float(parameter or 3))
        elif scenario == "idle":
            idle(port, float(parameter or 2))
        else:
            print(f"unknown scenario {scenario}", file=sys.stderr)
            return 2
    finally:
        port.close()
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
