#!/usr/bin/python3
"""Reads a stream through pyserial as its documentation suggests and prints the throughput
and the CPU time spent per MB. Started by receive_throughput, which appends the port's path and
the byte count and starts sending once a byte arrives on descriptor 3."""

import os
import sys
import time

import serial


def expected(total):
    # The sender's pattern: byte i is i ^ (i >> 8) ^ (i >> 16), low 8 bits.
    blocks = [bytes(x ^ k for x in range(256)) for k in range(256)]
    return b"".join(blocks[(h ^ (h >> 8)) & 255] for h in range(total // 256))


def main():
    path, total = sys.argv[1], int(sys.argv[2])
    port = serial.Serial(path, 115200, timeout=1)
    received = bytearray()
    os.write(3, b"r")
    os.close(3)
    start, cpu = time.perf_counter(), time.process_time()
    while len(received) < total:
        data = port.read(max(1, port.in_waiting))
        if not data:
            break
        received += data
    wall, cpu = time.perf_counter() - start, time.process_time() - cpu
    mb = total / (1 << 20)
    verdict = "complete, in order" if received == expected(total) else "DAMAGED"
    print(f"pyserial  {mb / wall:8.1f} MB/s   reader CPU {cpu * 1000 / mb:7.2f} ms/MB   {verdict}")
    return 0 if verdict.startswith("complete") else 1


if __name__ == "__main__":
    sys.exit(main())
