/*
 * Turns a run of scan points into raster positions: each point goes through the view's 3x4 motion,
 * is tested against the view's box and, when inside, gets a tile, a pixel in that tile, a half
 * footprint and a depth. place hands whole groups of four to the AVX2 path where the processor has
 * it, and the scalar path finishes the rest. Both paths have to agree to the last bit, or a
 * point's pixel would depend on the machine and on its position in the run, so a change to one
 * belongs in the other too. The run's other fields mean something only where inside is 1.
 */
#include "layout/SamplePlacement.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps pixel numbers below 2^30 in magnitude, so that pixel and tile numbers of points in the box
// fit the 32-bit integers they are stored in. With res 0.005 and a box reaching to 1000, the
// largest is 200000. place does not test this itself.
bool SamplePlacement::fits(const View &view)
{
    const double limit = double(1 << 30);
    const double most = std::max(std::max(std::abs(view.u0), std::abs(view.u1)),
                                 std::max(std::abs(view.v0), std::abs(view.v1)));
    return view.res > 0 && view.pixels >= 1 && most / view.res < limit;
}

void SamplePlacement::place(const View &view, const double *X, const double *Y, const double *Z,
                            const std::uint8_t *valid, const double *ranges, double step, int n, Run &run)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // Samples beyond kRunSamples are dropped here, so longer input has to be cut into runs by the
    // caller.
    n = std::min(n, kRunSamples);
    // With n = 10 the AVX2 path places samples 0 to 7 and returns 8; the scalar path then places 8
    // and 9.
    const int done = avx2 ? placeAvx2(view, X, Y, Z, valid, ranges, step, n, run) : 0;
    placeScalar(view, X, Y, Z, valid, ranges, step, done, n, run);
}

void SamplePlacement::placeScalar(const View &view, const double *X, const double *Y, const double *Z,
                                  const std::uint8_t *valid, const double *ranges, double step, int from,
                                  int n, Run &run)
{
    const double *m = view.m;
    const double res = view.res;
    const double P = double(view.pixels);
    const double perP = 1.0 / P;
    for (int j = from; j < n; ++j) {
        const double x = X[j], y = Y[j], z = Z[j];
        const double u = m[0] * x + m[1] * y + m[2] * z + m[3];
        const double v = m[4] * x + m[5] * y + m[6] * z + m[7];
        const double d = m[8] * x + m[9] * y + m[10] * z + m[11];
        // The box includes its faces. A NaN coordinate fails these comparisons and so counts as
        // outside.
        const bool in = valid[j] && u >= view.u0 && u <= view.u1 && v >= view.v0 && v <= view.v1 &&
                        d >= view.d0 && d <= view.d1;
        run.inside[j] = in ? 1 : 0;
        if (!in) {
            continue;
        }
        // Exact floor division of the pixel by the tile width: the
        // quotient in double is off by at most one.
        const auto split = [&](double pixel, std::int32_t &tile, std::int32_t &inTile) {
            // perP is rounded, so the quotient can fall just short of a whole number: for P = 49,
            // 49 * perP gives slightly less than 1, t becomes 0 and rest 49, which the second
            // correction turns into tile 1, pixel 0. Floor also keeps negative pixels right: -1
            // gives tile -1, pixel P - 1.
            double t = std::floor(pixel * perP);
            double rest = pixel - t * P;
            if (rest < 0) {
                t -= 1.0;
                rest += P;
            }
            if (rest >= P) {
                t += 1.0;
                rest -= P;
            }
            tile = std::int32_t(t);
            inTile = std::int32_t(rest);
        };
        split(std::floor(u / res), run.tileColumn[j], run.x[j]);
        split(std::floor(v / res), run.tileRow[j], run.y[j]);
        // Footprint width in pixels, range times angular step over pixel size: 20 * 0.001 / 0.005
        // = 4 gives h = 1.5 and half = 2.
        const double pixels = ranges[j] * step / res;
        int half = 0;
        if (pixels > 1.0) {
            // min(kMaxHalfFootprint, ceil((pixels - 1) / 2))
            const double h = (pixels - 1.0) * 0.5;
            // The limit is compared before the cast, since converting a huge double to int is
            // undefined.
            half = h >= kMaxHalfFootprint ? kMaxHalfFootprint : int(std::ceil(h));
        }
        run.half[j] = half;
        run.depth[j] = float(d);
    }
}

namespace {

// Floor division of four pixels by the tile width P, as in placeScalar.
__attribute__((target("avx2"), always_inline)) inline void splitAvx2(__m256d pixel, __m256d P, __m256d perP,
                                                                      std::int32_t *tile, std::int32_t *inTile)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d t = _mm256_floor_pd(_mm256_mul_pd(pixel, perP));
    __m256d rest = _mm256_sub_pd(pixel, _mm256_mul_pd(t, P));
    // The comparison yields all-ones or all-zero lanes, so the AND picks 1.0 or 0.0 and corrects
    // each lane without a branch.
    const __m256d below = _mm256_cmp_pd(rest, zero, _CMP_LT_OQ);
    t = _mm256_sub_pd(t, _mm256_and_pd(below, one));
    rest = _mm256_add_pd(rest, _mm256_and_pd(below, P));
    const __m256d beyond = _mm256_cmp_pd(rest, P, _CMP_GE_OQ);
    t = _mm256_add_pd(t, _mm256_and_pd(beyond, one));
    rest = _mm256_sub_pd(rest, _mm256_and_pd(beyond, P));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(tile), _mm256_cvttpd_epi32(t));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(inTile), _mm256_cvttpd_epi32(rest));
}

} // namespace

__attribute__((target("avx2"))) int SamplePlacement::placeAvx2(const View &view, const double *X, const double *Y,
                                                               const double *Z, const std::uint8_t *valid,
                                                               const double *ranges, double step, int n, Run &run)
{
    const double *m = view.m;
    __m256d M[12];
    for (int k = 0; k < 12; ++k) {
        M[k] = _mm256_set1_pd(m[k]);
    }
    const __m256d u0 = _mm256_set1_pd(view.u0), u1 = _mm256_set1_pd(view.u1);
    const __m256d v0 = _mm256_set1_pd(view.v0), v1 = _mm256_set1_pd(view.v1);
    const __m256d d0 = _mm256_set1_pd(view.d0), d1 = _mm256_set1_pd(view.d1);
    const __m256d res = _mm256_set1_pd(view.res);
    const __m256d P = _mm256_set1_pd(double(view.pixels));
    const __m256d perP = _mm256_set1_pd(1.0 / double(view.pixels));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d halfOne = _mm256_set1_pd(0.5);
    const __m256d most = _mm256_set1_pd(double(kMaxHalfFootprint));
    const __m256d stepV = _mm256_set1_pd(step);

    int j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d x = _mm256_loadu_pd(X + j);
        const __m256d y = _mm256_loadu_pd(Y + j);
        const __m256d z = _mm256_loadu_pd(Z + j);
        // ((m0 x + m1 y) + m2 z) + m3, as the scalar expression.
        const __m256d u = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(M[0], x), _mm256_mul_pd(M[1], y)), _mm256_mul_pd(M[2], z)),
            M[3]);
        // Floating-point sums depend on their grouping; regrouping could move a point across a
        // pixel edge or box face.
        const __m256d v = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(M[4], x), _mm256_mul_pd(M[5], y)), _mm256_mul_pd(M[6], z)),
            M[7]);
        const __m256d d = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(M[8], x), _mm256_mul_pd(M[9], y)), _mm256_mul_pd(M[10], z)),
            M[11]);
        __m256d in = _mm256_and_pd(_mm256_cmp_pd(u, u0, _CMP_GE_OQ), _mm256_cmp_pd(u, u1, _CMP_LE_OQ));
        in = _mm256_and_pd(in, _mm256_and_pd(_mm256_cmp_pd(v, v0, _CMP_GE_OQ), _mm256_cmp_pd(v, v1, _CMP_LE_OQ)));
        in = _mm256_and_pd(in, _mm256_and_pd(_mm256_cmp_pd(d, d0, _CMP_GE_OQ), _mm256_cmp_pd(d, d1, _CMP_LE_OQ)));
        const int mask = _mm256_movemask_pd(in);
        for (int l = 0; l < 4; ++l) {
            // Bit l of the mask belongs to sample j + l: mask 5 means samples j and j + 2 lie in
            // the box.
            run.inside[j + l] = ((mask >> l) & 1) && valid[j + l] ? 1 : 0;
        }
        if (mask == 0) {
            continue;
        }
        // All four lanes are computed and stored, including those outside the box, whose values
        // may be meaningless.
        splitAvx2(_mm256_floor_pd(_mm256_div_pd(u, res)), P, perP, run.tileColumn + j, run.x + j);
        splitAvx2(_mm256_floor_pd(_mm256_div_pd(v, res)), P, perP, run.tileRow + j, run.y + j);
        const __m256d pixels = _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(ranges + j), stepV), res);
        const __m256d h = _mm256_min_pd(_mm256_ceil_pd(_mm256_mul_pd(_mm256_sub_pd(pixels, one), halfOne)), most);
        // Clears the lanes of at most one pixel, and those where pixels is NaN, to 0, as the
        // scalar condition does.
        const __m256d half = _mm256_and_pd(_mm256_cmp_pd(pixels, one, _CMP_GT_OQ), h);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(run.half + j), _mm256_cvttpd_epi32(half));
        _mm_storeu_ps(run.depth + j, _mm256_cvtpd_ps(d));
    }
    // The number of samples handled, a multiple of four, where placeScalar takes over.
    return j;
}
