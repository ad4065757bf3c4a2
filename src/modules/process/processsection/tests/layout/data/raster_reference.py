#!/usr/bin/env python3
"""Rasterises scan points with numpy and compares a rendered layout view.

    raster_reference.py <folder> <view>

<folder>/scans.bin holds, per scan: int64 n, int64 views, views x 12 float64
(the first three rows of each view's container-to-view motion), then n x 4
float64 (x, y, z, reflectivity). <folder>/view<k>.txt holds: resolution,
u0 u1 v0 v1 d0 d1 (the box), col0 row0 width height (global pixel index of
the rendered raster's lower left pixel and its size). view<k>_elev.bin
(float64, NaN where empty) and view<k>_grey.bin (uint8), rows top first, are
the rendered sheets.

Reference: every point inside the box falls into pixel floor(u / res),
floor(v / res); a pixel's value is the largest depth of its points (the
third coordinate in the view frame), unless the footprint of a point nearer
the viewer, at most 16 pixels away, hides it. Prints "compared N",
"elevation K" (pixels whose rendered value is missing or farther than their
nearest point by more than the 1 mm quantisation), "hidden H" (pixels that
show a nearer point's footprint), "unexplained U" (of those, pixels with no
point that near within 16 pixels), "grey K" (pixels not hidden whose grey is
not the reflectivity of a point of the largest depth) and "outside K"
(points in the box beyond the rendered raster).
"""
import sys

import numpy as np


def main():
    folder, view = sys.argv[1], int(sys.argv[2])
    raw = open(f"{folder}/scans.bin", "rb").read()
    pos = 0
    u_all, v_all, d_all, r_all = [], [], [], []
    while pos < len(raw):
        n, views = np.frombuffer(raw, np.int64, 2, pos)
        pos += 16
        m = np.frombuffer(raw, np.float64, 12 * views, pos).reshape(views, 3, 4)[view]
        pos += 8 * 12 * int(views)
        p = np.frombuffer(raw, np.float64, 4 * n, pos).reshape(n, 4)
        pos += 8 * 4 * int(n)
        x, y, z = p[:, 0], p[:, 1], p[:, 2]
        # Term by term, in the renderer's order.
        u_all.append(m[0, 0] * x + m[0, 1] * y + m[0, 2] * z + m[0, 3])
        v_all.append(m[1, 0] * x + m[1, 1] * y + m[1, 2] * z + m[1, 3])
        d_all.append(m[2, 0] * x + m[2, 1] * y + m[2, 2] * z + m[2, 3])
        r_all.append(p[:, 3].astype(np.int64))
    u, v, d, refl = (np.concatenate(a) for a in (u_all, v_all, d_all, r_all))

    cfg = open(f"{folder}/view{view}.txt").read().split()
    res, u0, u1, v0, v1, d0, d1 = (float(t) for t in cfg[:7])
    col0, row0, width, height = (int(t) for t in cfg[7:11])
    elev = np.fromfile(f"{folder}/view{view}_elev.bin", np.float64).reshape(height, width)
    grey = np.fromfile(f"{folder}/view{view}_grey.bin", np.uint8).reshape(height, width)

    inside = (u >= u0) & (u <= u1) & (v >= v0) & (v <= v1) & (d >= d0) & (d <= d1)
    u, v, d, refl = u[inside], v[inside], d[inside], refl[inside]
    col = np.floor(u / res).astype(np.int64) - col0
    row = height - 1 - (np.floor(v / res).astype(np.int64) - row0)
    ok = (col >= 0) & (col < width) & (row >= 0) & (row < height)
    print("outside", int(np.count_nonzero(~ok)))
    col, row, d, refl = col[ok], row[ok], d[ok], refl[ok]
    pixel = row * width + col

    best = np.full(width * height, -np.inf)
    np.maximum.at(best, pixel, d)
    filled = np.isfinite(best)
    print("compared", int(np.count_nonzero(filled)))

    rendered = elev.reshape(-1)
    expected = best
    bad = filled & (np.isnan(rendered) | (rendered < expected - 0.0006))
    print("elevation", int(np.count_nonzero(bad)))
    hidden = filled & ~bad & (rendered > expected + 0.0006)
    print("hidden", int(np.count_nonzero(hidden)))
    # The largest depth within 16 pixels of each pixel.
    reach = 16
    near = best.reshape(height, width)
    for axis in (0, 1):
        grown = near.copy()
        for shift in range(1, reach + 1):
            for sign in (-1, 1):
                moved = np.full_like(near, -np.inf)
                src = [slice(None)] * 2
                dst = [slice(None)] * 2
                if sign > 0:
                    src[axis], dst[axis] = slice(0, -shift), slice(shift, None)
                else:
                    src[axis], dst[axis] = slice(shift, None), slice(0, -shift)
                moved[tuple(dst)] = near[tuple(src)]
                grown = np.maximum(grown, moved)
        near = grown
    print("unexplained", int(np.count_nonzero(hidden & (rendered > near.reshape(-1) + 0.0006))))

    # The winner may be any point whose depth equals the largest (the
    # renderer keeps depths in single precision).
    tied = d >= best[pixel] - 1e-5
    allowed = np.unique(pixel[tied] * 256 + refl[tied])
    got = np.flatnonzero(filled & ~hidden)
    keys = got * 256 + grey.reshape(-1)[got].astype(np.int64)
    print("grey", int(np.count_nonzero(~np.isin(keys, allowed))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
