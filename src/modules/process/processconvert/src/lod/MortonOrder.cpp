/*
 * Converts between cell indices or points and Morton codes by table lookup one way and bit by bit
 * the other. Points are shifted by half the box, divided by the cell edge and floored, and the
 * three indices are interleaved a byte at a time. The single-point and bulk encoders share these
 * steps, so they give equal codes for equal input. The tables are the only shared state and are
 * constant once built.
 */
#include "lod/MortonOrder.h"

#include "parallel/ParallelRun.h"

#include <array>
#include <cmath>

namespace {

// Spreads a byte so that two free bits follow each of its bits; y and z hold the same pattern
// moved up by one and two. For b = 5, bits 0 and 2 go to 0 and 6, giving x 65, y 130 and z 260.
struct SpreadTables {
    std::array<std::uint32_t, 256> x{};
    std::array<std::uint32_t, 256> y{};
    std::array<std::uint32_t, 256> z{};
    SpreadTables()
    {
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t v = 0;
            for (int i = 0; i < 8; ++i) {
                if (b & (1u << i))
                    v |= 1u << (3 * i);
            }
            x[b] = v;
            y[b] = v << 1;
            z[b] = v << 2;
        }
    }
};

const SpreadTables &tables()
{
    // Initialised on first use, which the language makes thread-safe.
    static const SpreadTables t;
    return t;
}

inline std::uint64_t encode(const SpreadTables &t, std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    const std::uint64_t low = t.x[x & 0xFF] | t.y[y & 0xFF] | t.z[z & 0xFF];
    const std::uint64_t mid = t.x[(x >> 8) & 0xFF] | t.y[(y >> 8) & 0xFF] | t.z[(z >> 8) & 0xFF];
    const std::uint64_t high = t.x[(x >> 16) & 0xFF] | t.y[(y >> 16) & 0xFF] | t.z[(z >> 16) & 0xFF];
    // A byte of each axis fills 24 bits, so the three groups never overlap. Shifting high by 48
    // pushes its top 8 bits out of the word.
    return (high << 48) | (mid << 24) | low;
}

// The floor as a double, converted so that a negative index keeps its two's
// complement bits.
inline std::uint64_t cellIndex(double v, double half, double cell, double offset)
{
    // A plain cast would truncate toward zero and put -0.5 into cell 0 instead of cell -1.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor((v + half) / cell + offset)));
}

} // namespace

std::uint64_t mortonEncode(std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    return encode(tables(), x, y, z);
}

std::uint64_t mortonEncodePoint(double x, double y, double z, double cell, const cv::Mat &box, bool rounding)
{
    const double offset = rounding ? 0.5 : 0.0;
    const double *b = box.ptr<double>(0);
    return encode(tables(), cellIndex(x, b[0] * 0.5, cell, offset), cellIndex(y, b[1] * 0.5, cell, offset),
                  cellIndex(z, b[2] * 0.5, cell, offset));
}

void mortonDecode(std::uint64_t code, std::uint64_t &x, std::uint64_t &y, std::uint64_t &z)
{
    x = y = z = 0;
    // Stops at 21 bits per axis, so bit 63 is ignored: an x index of 2097152 encodes to that bit
    // alone and decodes to 0.
    for (int i = 0; i < 21; ++i) {
        x |= ((code >> (3 * i)) & 1u) << i;
        y |= ((code >> (3 * i + 1)) & 1u) << i;
        z |= ((code >> (3 * i + 2)) & 1u) << i;
    }
}

void mortonDecodePosition(std::uint64_t code, double cell, const cv::Mat &box, double &x, double &y, double &z)
{
    std::uint64_t ix, iy, iz;
    mortonDecode(code, ix, iy, iz);
    const double *b = box.ptr<double>(0);
    // Index 3 with cell 2 and box edge 256 gives 6 - 128 = -122, the cell's lower corner and not
    // its centre.
    x = double(ix) * cell - b[0] / 2.0;
    y = double(iy) * cell - b[1] / 2.0;
    z = double(iz) * cell - b[2] / 2.0;
}

cv::Mat &mortonEncodePoints(cv::Mat &out, int n, const double *X, const double *Y, const double *Z, double cell,
                            const cv::Mat &box, bool rounding, int tasks)
{
    // Done before the empty check, so that no points leave an empty matrix instead of earlier
    // codes.
    out.create(std::max(n, 0), 1, CV_64F);
    if (n <= 0)
        return out;
    const double *b = box.ptr<double>(0);
    const double hx = b[0] * 0.5, hy = b[1] * 0.5, hz = b[2] * 0.5;
    const double offset = rounding ? 0.5 : 0.0;
    const SpreadTables &t = tables();
    std::uint64_t *codes = out.ptr<std::uint64_t>(0);
    // Both bounds are inclusive. A call writes only the codes of its own range, so disjoint ranges
    // need no lock.
    auto part = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            codes[i] = encode(t, cellIndex(X[i], hx, cell, offset), cellIndex(Y[i], hy, cell, offset),
                              cellIndex(Z[i], hz, cell, offset));
    };
    if (tasks <= 0)
        tasks = cv::parallelWorkerCount();
    // Tested after the default is resolved, so a worker count of 1 also stays on the calling
    // thread.
    if (tasks == 1 || n < 16384) {
        part(0, n - 1);
        return out;
    }
    cv::parallelRun(tasks, [&](int parts, int p) {
        int first = 0, last = -1;
        if (cv::getPartRange(parts, n, p, first, last))
            part(first, last);
    });
    return out;
}
