#include "layout/SamplePlacement.h"
#include "layout/SheetRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kvt_layout_SamplePlacementTest {

namespace {

struct Expected {
    bool inside = false;
    int tileColumn = 0, tileRow = 0, x = 0, y = 0, half = 0;
    float depth = 0.0f;
};

// Where a sample lands by the raster's own pixel and tile arithmetic.
Expected expected(const SamplePlacement::View &view, double x, double y, double z, bool valid, double range,
                  double step)
{
    Expected e;
    const double *m = view.m;
    const double u = m[0] * x + m[1] * y + m[2] * z + m[3];
    const double v = m[4] * x + m[5] * y + m[6] * z + m[7];
    const double d = m[8] * x + m[9] * y + m[10] * z + m[11];
    if (!valid || !(u >= view.u0 && u <= view.u1 && v >= view.v0 && v <= view.v1 && d >= view.d0 && d <= view.d1)) {
        return e;
    }
    const SheetRaster raster(view.res, view.pixels, false);
    std::int64_t col = 0, row = 0;
    if (!raster.locate(u, v, col, row, e.tileColumn, e.tileRow)) {
        return e;
    }
    e.inside = true;
    e.x = int(col - std::int64_t(e.tileColumn) * view.pixels);
    e.y = int(row - std::int64_t(e.tileRow) * view.pixels);
    const double pixels = range * step / view.res;
    if (pixels > 1.0) {
        const double h = (pixels - 1.0) / 2.0;
        e.half = h >= SamplePlacement::kMaxHalfFootprint ? SamplePlacement::kMaxHalfFootprint : int(std::ceil(h));
    }
    e.depth = float(d);
    return e;
}

SamplePlacement::View makeView(const double m[12], double res, int pixels, double u0, double u1, double v0,
                               double v1, double d0, double d1)
{
    SamplePlacement::View view;
    for (int k = 0; k < 12; ++k) {
        view.m[k] = m[k];
    }
    view.res = res;
    view.pixels = pixels;
    view.u0 = u0;
    view.u1 = u1;
    view.v0 = v0;
    view.v1 = v1;
    view.d0 = d0;
    view.d1 = d1;
    return view;
}

} // namespace

// Both paths (groups of four and one by one) put every sample where the
// raster's pixel and tile arithmetic puts it: random samples around the
// box, samples on pixel and tile edges and on the box's faces, far and NaN
// samples, invalid ones; 255 samples so that the last ones go one by one.
TEST(SamplePlacementTest, SamplesLandWhereTheRasterPutsThem)
{
    const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const double top[12] = {1, 0, 0, 0.3, 0, 1, 0, -0.7, 0, 0, 1, -1.5};
    const double left[12] = {0, 1, 0, 0.1, 0, 0, 1, 0, -1, 0, 0, 0.2};
    const double tilted[12] = {0.8, 0.6, 0, 1.25, -0.6, 0.8, 0, -2.5, 0, 0, 1, 0};
    const struct {
        const char *name;
        SamplePlacement::View view;
    } cases[] = {
        {"quarter-metre pixels, 7-pixel tiles", makeView(identity, 0.25, 7, -6, 6, -4, 4, -2, 2)},
        {"2 cm pixels, 80-pixel tiles", makeView(top, 0.02, 80, -6, 6, -4, 4, -1.6, 0.5)},
        {"5 mm pixels, 1000-pixel tiles", makeView(left, 0.005, 1000, -6, 6, -0.5, 3.5, -6, 0)},
        {"turned view, 3 cm pixels, 16-pixel tiles", makeView(tilted, 0.03, 16, -5, 7, -6, 3, -3, 3)},
    };
    constexpr int n = 255;
    const double step = 0.0017;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(-8.0, 8.0);
    std::uniform_real_distribution<double> far(1.0, 200.0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SamplePlacement::fits(c.view));
        std::vector<double> X(n), Y(n), Z(n), ranges(n);
        std::vector<std::uint8_t> valid(n, 1);
        for (int j = 0; j < n; ++j) {
            X[j] = along(random);
            Y[j] = along(random);
            Z[j] = along(random) / 4.0;
            ranges[j] = far(random);
        }
        // Pixel and tile edges: multiples of the pixel size (exact for a
        // quarter metre), negative ones among them.
        for (int j = 0; j < 40; ++j) {
            X[j] = (j - 20) * c.view.res;
            Y[j] = (20 - j) * c.view.res * c.view.pixels / 4.0;
            Z[j] = 0.0;
        }
        // The box's faces in a plain view.
        X[40] = 6.0;
        X[41] = -6.0;
        Y[42] = 4.0;
        Y[43] = -4.0;
        Z[44] = 2.0;
        // Far off, not a number, invalid.
        X[45] = 1e300;
        Y[46] = std::numeric_limits<double>::quiet_NaN();
        Z[47] = std::numeric_limits<double>::infinity();
        valid[48] = 0;
        valid[49] = 0;
        // Footprints of every size up to the largest and beyond.
        for (int j = 50; j < 90; ++j) {
            X[j] = 0.1 * (j - 70);
            Y[j] = 0.05 * (j - 70);
            Z[j] = 0.0;
            ranges[j] = (j - 50) * c.view.res / step;
        }

        SamplePlacement::Run groups, single;
        SamplePlacement::place(c.view, X.data(), Y.data(), Z.data(), valid.data(), ranges.data(), step, n, groups);
        SamplePlacement::placeScalar(c.view, X.data(), Y.data(), Z.data(), valid.data(), ranges.data(), step, 0, n,
                                     single);
        int inside = 0;
        for (const SamplePlacement::Run *run : {&groups, &single}) {
            for (int j = 0; j < n; ++j) {
                SCOPED_TRACE(j);
                const Expected e = expected(c.view, X[j], Y[j], Z[j], valid[j] != 0, ranges[j], step);
                ASSERT_EQ(run->inside[j] != 0, e.inside);
                if (!e.inside) {
                    continue;
                }
                ++inside;
                EXPECT_EQ(run->tileColumn[j], e.tileColumn);
                EXPECT_EQ(run->tileRow[j], e.tileRow);
                EXPECT_EQ(run->x[j], e.x);
                EXPECT_EQ(run->y[j], e.y);
                EXPECT_EQ(run->half[j], e.half);
                EXPECT_EQ(run->depth[j], e.depth);
            }
        }
        EXPECT_GT(inside, 2 * 30);
    }
}

// Boxes beyond 2^30 pixels do not fit the 32-bit indices.
TEST(SamplePlacementTest, HugeBoxesDoNotFit)
{
    const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_TRUE(SamplePlacement::fits(makeView(identity, 0.001, 1000, -1e6, 1e6, -1e6, 1e6, -1, 1)));
    EXPECT_FALSE(SamplePlacement::fits(makeView(identity, 0.001, 1000, -2e6, 1e6, -1, 1, -1, 1)));
    EXPECT_FALSE(SamplePlacement::fits(makeView(identity, 0.001, 1000, -1, 1, -1, 2e6, -1, 1)));
}

} // namespace kvt_layout_SamplePlacementTest
