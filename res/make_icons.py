#!/usr/bin/env python3
"""Draws the application icon: a small two-wheeled robot seen from above.

Writes res/panel-16.png and res/panel-32.png (for the window and the About box) and res/panel.ico
with 16 by 16 and 32 by 32 images in 16 and 256 colours (for Windows builds). Standard library
only: python3 res/make_icons.py [output directory]
"""

import os
import struct
import sys
import zlib

SUPERSAMPLE = 4

# At most 16 colours, so the same drawing serves the 4-bit and the 8-bit images.
PALETTE = [
    (0, 0, 0),
    (35, 35, 38),
    (55, 62, 74),
    (182, 188, 198),
    (30, 110, 62),
    (220, 40, 40),
    (190, 200, 210),
    (255, 255, 255),
]


def shapes():
    """In a unit square, back to front: (test, colour)."""

    def disc(cx, cy, r):
        return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def box(x0, y0, x1, y1):
        return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

    return [
        (box(0.03, 0.22, 0.19, 0.78), PALETTE[1]),
        (box(0.81, 0.22, 0.97, 0.78), PALETTE[1]),
        (disc(0.5, 0.5, 0.38), PALETTE[2]),
        (disc(0.5, 0.5, 0.31), PALETTE[3]),
        (box(0.34, 0.40, 0.66, 0.66), PALETTE[4]),
        (box(0.33, 0.16, 0.67, 0.28), PALETTE[1]),
        (disc(0.41, 0.22, 0.045), PALETTE[6]),
        (disc(0.59, 0.22, 0.045), PALETTE[6]),
        (disc(0.5, 0.33, 0.04), PALETTE[5]),
    ]


def render(size):
    """RGBA rows; alpha is the covered share of each pixel."""
    items = shapes()
    n = SUPERSAMPLE
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    colour = None
                    for inside, c in items:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if covered:
                rgb = tuple(round(v / covered) for v in acc)
            else:
                rgb = (0, 0, 0)
            row.append(rgb + (round(255 * covered / (n * n)),))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)

    def chunk(kind, data):
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)

    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for pixel in row:
            raw += bytes(pixel)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def nearest(rgb):
    return min(
        range(len(PALETTE)), key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], rgb))
    )


def ico_image(rows, bits):
    """One icon image: header, palette, colour bits and transparency mask, rows bottom-up."""
    size = len(rows)
    colours = 1 << bits
    palette = PALETTE + [(0, 0, 0)] * (colours - len(PALETTE))
    xor_row = ((size * bits + 31) // 32) * 4
    and_row = ((size + 31) // 32) * 4
    header = struct.pack(
        "<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, (xor_row + and_row) * size, 0, 0, colours, 0
    )
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    xor_bits = bytearray()
    and_bits = bytearray()
    for row in reversed(rows):
        indices = [nearest(p[:3]) if p[3] >= 128 else 0 for p in row]
        line = bytearray()
        if bits == 8:
            line += bytes(indices)
        else:
            for i in range(0, size, 2):
                line.append((indices[i] << 4) | indices[i + 1])
        line += b"\0" * (xor_row - len(line))
        xor_bits += line
        mask = bytearray(and_row)
        for x, p in enumerate(row):
            if p[3] < 128:
                mask[x // 8] |= 0x80 >> (x % 8)
        and_bits += mask
    return header + table + bytes(xor_bits) + bytes(and_bits)


def ico_bytes(images):
    """images: (size, bits, data) in directory order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, bits, data in images:
        colour_count = (1 << bits) if bits < 8 else 0
        entries += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, bits, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, _, data in images)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rendered = {size: render(size) for size in (16, 32)}
    for size, rows in rendered.items():
        with open(os.path.join(out, f"panel-{size}.png"), "wb") as f:
            f.write(png_bytes(rows))
    images = [(size, bits, ico_image(rendered[size], bits)) for bits in (4, 8) for size in (16, 32)]
    with open(os.path.join(out, "panel.ico"), "wb") as f:
        f.write(ico_bytes(images))


if __name__ == "__main__":
    main()
