#!/usr/bin/env python3
"""Writes a synthetic structured scan of a room as a PTX file.

The scanner stands in a box-shaped room (8 m x 6 m x 3 m) with a tiled floor,
striped walls, a dark door, a window without returns and a column; every
cell holds the first surface its ray meets.

Columns run once around (azimuth), rows from the zenith down to 60 degrees
below the horizon; the lines of a column follow each other, lowest cell
first, as PTX writes them.
"""
import argparse
import math
import os

# Room walls relative to the scanner, metres.
X0, X1 = -3.0, 5.0
Y0, Y1 = -2.0, 4.0
Z0, Z1 = -1.5, 1.5
# A square column standing on the floor.
CX0, CX1, CY0, CY1 = 2.0, 2.6, 1.5, 2.1


def hit_box(d):
    """Distance to the inside of the room along unit direction d."""
    best = math.inf
    for axis, lo, hi in ((0, X0, X1), (1, Y0, Y1), (2, Z0, Z1)):
        v = d[axis]
        if v > 1e-12:
            best = min(best, hi / v)
        elif v < -1e-12:
            best = min(best, lo / v)
    return best


def hit_column(d):
    """Distance to the outside of the column, or infinity."""
    tmin, tmax = 0.0, math.inf
    for axis, lo, hi in ((0, CX0, CX1), (1, CY0, CY1)):
        v = d[axis]
        if abs(v) < 1e-12:
            if not lo <= 0.0 <= hi:
                return math.inf
            continue
        t0, t1 = lo / v, hi / v
        if t0 > t1:
            t0, t1 = t1, t0
        tmin, tmax = max(tmin, t0), min(tmax, t1)
    if tmin > tmax or tmin <= 0:
        return math.inf
    z = d[2] * tmin
    return tmin if Z0 <= z <= Z1 else math.inf


def shade(p, on_column):
    """Intensity 0..1 and colour of a surface point."""
    x, y, z = p
    if on_column:
        return 0.55, (150, 150, 160)
    if abs(z - Z0) < 1e-6:  # floor: 0.5 m tiles
        dark = (math.floor(x / 0.5) + math.floor(y / 0.5)) % 2
        return (0.35 if dark else 0.75), ((90, 70, 60) if dark else (200, 190, 170))
    if abs(z - Z1) < 1e-6:  # ceiling with light panels
        lit = (math.floor(x / 1.0) % 3 == 0) and (math.floor(y / 1.0) % 2 == 0)
        return (0.95 if lit else 0.6), ((250, 250, 240) if lit else (180, 180, 180))
    if abs(x - X0) < 1e-6 and -0.5 <= y <= 0.5 and z <= 0.6:  # door
        return 0.2, (80, 50, 30)
    stripe = math.floor((z - Z0) / 0.3) % 2
    base = 0.6 + 0.1 * stripe
    return base, (170 + 20 * stripe, 180, 200 - 20 * stripe)


def in_window(p):
    x, y, z = p
    return abs(y - Y1) < 1e-6 and 0.0 <= x <= 2.0 and -0.2 <= z <= 1.0


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive whole number")
    return value


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", metavar="OUT.ptx", help="the PTX file to write")
    parser.add_argument("columns", nargs="?", type=positive, default=2000, help="columns around (default 2000)")
    parser.add_argument("rows", nargs="?", type=positive, default=1000, help="rows from the zenith down (default 1000)")
    args = parser.parse_args()
    out, cols, rows = args.out, args.columns, args.rows
    theta_max = math.radians(150.0)
    # Written beside the target and renamed over it when complete.
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write(f"{cols}\n{rows}\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n")
        f.write("1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n")
        lines = []
        for c in range(cols):
            phi = 2.0 * math.pi * (c + 0.5) / cols
            cp, sp = math.cos(phi), math.sin(phi)
            for k in range(rows):
                # Lowest cell first: k = 0 is the last panorama row.
                r = rows - 1 - k
                theta = theta_max * (r + 0.5) / rows
                st, ct = math.sin(theta), math.cos(theta)
                d = (st * cp, st * sp, ct)
                tc = hit_column(d)
                tb = hit_box(d)
                t = min(tc, tb)
                p = (d[0] * t, d[1] * t, d[2] * t)
                if tb <= tc and in_window(p):
                    lines.append("0 0 0 0 0 0 0")
                    continue
                i, (cr, cg, cb) = shade(p, tc < tb)
                lines.append(f"{p[0]:.4f} {p[1]:.4f} {p[2]:.4f} {i:.3f} {cr} {cg} {cb}")
            if len(lines) > 100000:
                f.write("\n".join(lines) + "\n")
                lines = []
        if lines:
            f.write("\n".join(lines) + "\n")
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
