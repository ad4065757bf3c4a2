# Reference implementation of the panorama range filters with plain loops
# over numpy arrays, written from the filters' description:
#   single: for every non-empty pixel of rows/cols 1..n-2, W = max(1,
#     floor(C/2pi * half / f + 0.5)); when the window lies inside the image,
#     count non-empty pixels g with |g - f| < t (near) and the others (far);
#     near < far empties the pixel.
#   fill: for every empty pixel of rows/cols 1..n-2, search rings 1..K
#     (K = max(1, floor(C/2pi * half + 0.5))) for the first non-empty pixel
#     (a - u, o - v); E from its range; the mean of the non-empty ranges of
#     the (2E+1)^2 window fills the pixel, with X, Y, Z of that distance in
#     the pixel's direction.
# Usage: pano_filters.py in.f32 rows cols mode patch [threshold] > out
import math
import sys

import numpy as np

EMPTY = np.frombuffer(np.uint32(0x7F666666).tobytes(), dtype=np.float32)[0]


def span(cols, length, dist):
    return max(1, int(math.floor(cols / (2 * math.pi) * length / dist + 0.5)))


def ring(r):
    # The border of the square of half-size r: left side downwards, bottom
    # side to the right, right side upwards, top side to the left.
    out = []
    for k in range(2 * r):
        out.append((-r, -r + k))
    for k in range(2 * r):
        out.append((-r + k, r))
    for k in range(2 * r):
        out.append((r, r - k))
    for k in range(2 * r):
        out.append((r - k, -r))
    return out


def single(rng, patch, t):
    rows, cols = rng.shape
    half = patch / 2
    out = rng.copy()
    for o in range(1, rows - 1):
        for i in range(1, cols - 1):
            f = rng[o, i]
            if f == EMPTY:
                continue
            w = span(cols, half, float(f))
            if o - w < 0 or o + w > rows - 1 or i - w < 0 or i + w > cols - 1:
                continue
            win = rng[o - w:o + w + 1, i - w:i + w + 1].astype(np.float64)
            win = win[win != np.float64(EMPTY)]
            near = int(np.sum(np.abs(win - np.float64(f)) < t))
            far = win.size - near
            if near < far:
                out[o, i] = EMPTY
    return out, None


def fill(rng, patch):
    rows, cols = rng.shape
    half = patch / 2
    k = span(cols, half, 1.0)
    out = rng.copy()
    xyz = np.zeros((rows, cols, 3))
    for a in range(1, rows - 1):
        for o in range(1, cols - 1):
            if rng[a, o] != EMPTY:
                continue
            d0 = None
            for i in range(1, k + 1):
                for (u, v) in ring(i):
                    pr, pc = a - u, o - v
                    if 0 <= pr < rows and 0 <= pc < cols and rng[pr, pc] != EMPTY:
                        d0 = float(rng[pr, pc])
                        break
                if d0 is not None:
                    break
            if d0 is None:
                continue
            e = span(cols, half, d0)
            if a - e < 0 or a + e > rows - 1 or o - e < 0 or o + e > cols - 1:
                continue
            win = rng[a - e:a + e + 1, o - e:o + e + 1].astype(np.float64)
            win = win[win != np.float64(EMPTY)]
            if win.size == 0:
                continue
            mean = np.float32(win.mean())
            out[a, o] = mean
            phi = math.fmod(-2 * math.pi * (o + 0.5) / cols, 2 * math.pi)
            if phi < 0:
                phi += 2 * math.pi
            theta = math.pi * (a + 0.5) / rows
            m = float(mean)
            xyz[a, o] = (m * math.sin(theta) * math.cos(phi), m * math.sin(theta) * math.sin(phi),
                         m * math.cos(theta))
    return out, xyz


def main():
    path, rows, cols, mode, patch = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], float(sys.argv[5])
    rng = np.fromfile(path, dtype=np.float32).reshape(rows, cols)
    if mode == "single":
        out, xyz = single(rng, patch, float(sys.argv[6]))
    else:
        out, xyz = fill(rng, patch)
    sys.stdout.buffer.write(out.astype(np.float32).tobytes())
    if xyz is not None:
        sys.stdout.buffer.write(xyz.astype(np.float64).tobytes())


main()
