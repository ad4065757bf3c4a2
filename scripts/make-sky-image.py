#!/usr/bin/env python3
"""Writes the default sky dome picture: an equirectangular colour gradient
(sky blue at the zenith, pale at the horizon, a dark earth tone below it),
made here from numbers alone."""
import argparse
import os
import struct
import zlib

WIDTH, HEIGHT = 1024, 512


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def row_colour(row):
    # Row 0 is the top of the picture; the horizon lies in the middle.
    zenith, horizon, ground, nadir = (40, 90, 170), (200, 220, 235), (95, 85, 60), (45, 40, 30)
    v = row / (HEIGHT - 1)
    if v < 0.5:
        return mix(zenith, horizon, (v / 0.5) ** 0.6)
    return mix(ground, nadir, ((v - 0.5) / 0.5) ** 0.8)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output", metavar="OUTPUT.png", help="the picture to write")
    out = parser.parse_args().output
    raw = bytearray()
    for row in range(HEIGHT):
        raw.append(0)  # filter: none
        raw.extend(bytes(row_colour(row)) * WIDTH)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
