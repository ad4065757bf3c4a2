#pragma once

#include <cstdint>

// Where the samples of a block land in one layout view, a run of samples at
// a time: the view transform, the box test, the pixel and its tile, and the
// half size of the footprint, computed several samples at once where the
// processor has AVX2 and one by one otherwise. Both give the same numbers:
// the same IEEE operations in the same order (no fused multiply-add), so
// the pixels do not depend on the processor.
//
// Pixels and tiles follow SheetRaster: column = floor(u / res), row =
// floor(v / res), tile = floor(pixel / tilePixels). Runs are only placed
// here for views whose whole box lies within 2^30 pixels of the origin
// (fits), where every index is a 32-bit integer.
class SamplePlacement
{
public:
    static constexpr int kRunSamples = 256;
    // The largest footprint in pixels on each side of a point.
    static constexpr int kMaxHalfFootprint = 16;

    struct View {
        double m[12] = {};  // container -> view, rows u, v, depth
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0, d0 = 0, d1 = 0; // the box
        double res = 1.0;   // metres per pixel
        int pixels = 1;     // tile width in pixels
    };

    // The samples of a run, each where it lands.
    struct Run {
        std::int32_t tileColumn[kRunSamples];
        std::int32_t tileRow[kRunSamples];
        std::int32_t x[kRunSamples]; // pixel in the tile from its lower left corner
        std::int32_t y[kRunSamples];
        std::int32_t half[kRunSamples]; // footprint half size for a sample at its range
        float depth[kRunSamples];
        std::uint8_t inside[kRunSamples]; // valid and in the box
    };

    // Whether every pixel of the view's box is within 2^30 of the origin.
    static bool fits(const View &view);

    // Places n (at most kRunSamples) samples: X, Y, Z their coordinates,
    // valid their flags, ranges their distances from the scanner and step
    // the scan's angular step. The half size is computed for every sample
    // in the box; the caller leaves it out where a sample lies on a jump.
    static void place(const View &view, const double *X, const double *Y, const double *Z,
                      const std::uint8_t *valid, const double *ranges, double step, int n, Run &run);
    // The samples from .. n-1 one by one: the path of processors without
    // AVX2 and of the samples after the last group of four.
    static void placeScalar(const View &view, const double *X, const double *Y, const double *Z,
                            const std::uint8_t *valid, const double *ranges, double step, int from, int n,
                            Run &run);

private:
    // The groups of four samples at the start; returns how many were placed.
    static int placeAvx2(const View &view, const double *X, const double *Y, const double *Z,
                         const std::uint8_t *valid, const double *ranges, double step, int n, Run &run);
};
