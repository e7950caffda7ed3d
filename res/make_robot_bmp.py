#!/usr/bin/env python3
"""Draws the status view's robot picture: a two-wheeled robot seen from above, front up, on white.

Writes res/robot.bmp (180 by 172, 24 bits per pixel, uncompressed). Standard library only, so the
picture can be made again anywhere: python3 res/make_robot_bmp.py [output]
"""

import math
import os
import struct
import sys

WIDTH, HEIGHT = 180, 172
SUPERSAMPLE = 3  # per axis; smooths the edges of the shapes

WHITE = (255, 255, 255)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def box(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        # Rounded corners: distance to the inner rectangle.
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius

    return inside


def shapes():
    """Back to front: each (test, colour); later shapes cover earlier ones."""
    cx, cy = 90.0, 88.0
    items = [
        # Shadow of the chassis, offset a little down and right.
        (disc(cx + 3, cy + 4, 63), (215, 215, 218)),
        # Wheels at the left and right, tyres dark with lighter tread ribs.
        (box(10, 52, 34, 124, 6), (35, 35, 38)),
        (box(146, 52, 170, 124, 6), (35, 35, 38)),
    ]
    for y in range(58, 122, 8):
        items.append((box(13, y, 31, y + 2), (80, 80, 86)))
        items.append((box(149, y, 167, y + 2), (80, 80, 86)))
    items += [
        # Chassis: a round base plate with a rim.
        (disc(cx, cy, 62), (55, 62, 74)),
        (disc(cx, cy, 57), (182, 188, 198)),
        (ring(cx, cy, 50, 51.5), (140, 146, 158)),
        # Rear caster.
        (disc(cx, cy + 44, 8), (70, 70, 76)),
        (disc(cx, cy + 44, 4), (150, 150, 156)),
        # Controller board with its chips.
        (box(58, 62, 122, 112, 3), (30, 110, 62)),
        (box(66, 70, 94, 90, 1), (28, 28, 30)),
        (box(100, 70, 114, 80, 1), (28, 28, 30)),
        (box(100, 86, 114, 96, 1), (28, 28, 30)),
        (box(66, 98, 114, 104), (212, 175, 55)),
        # Battery pack behind the board.
        (box(66, 116, 114, 128, 2), (40, 60, 150)),
        # Distance sensor at the front, with its two eyes.
        (box(64, 30, 116, 44, 3), (30, 32, 36)),
        (disc(76, 37, 5), (190, 200, 210)),
        (disc(104, 37, 5), (190, 200, 210)),
        (disc(76, 37, 2.5), (40, 90, 160)),
        (disc(104, 37, 2.5), (40, 90, 160)),
        # Status light.
        (disc(cx, 54, 3), (220, 40, 40)),
    ]
    return items


def render():
    items = shapes()
    step = 1.0 / SUPERSAMPLE
    offsets = [(i + 0.5) * step for i in range(SUPERSAMPLE)]
    pixels = []
    for py in range(HEIGHT):
        row = []
        for px in range(WIDTH):
            acc = [0, 0, 0]
            for oy in offsets:
                for ox in offsets:
                    x, y = px + ox, py + oy
                    colour = WHITE
                    for inside, c in items:
                        if inside(x, y):
                            colour = c
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
            n = SUPERSAMPLE * SUPERSAMPLE
            row.append(tuple(int(math.floor(v / n + 0.5)) for v in acc))
        pixels.append(row)
    return pixels


def bmp_bytes(pixels):
    row_size = (WIDTH * 3 + 3) & ~3
    image_size = row_size * HEIGHT
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, image_size, 2835, 2835, 0, 0)
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (row_size - len(line))
        body += line
    return header + info + bytes(body)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "robot.bmp")
    with open(out, "wb") as f:
        f.write(bmp_bytes(render()))


if __name__ == "__main__":
    main()
