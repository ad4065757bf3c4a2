#include "ScannerPlace.h"
#include "SparseSurvey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kvt_ScannerPlaceTest {

namespace {

using scannerplace::GridPoint;

// A box-shaped room or hall (corners lo and hi, relative to the scanner)
// scanned on a grid of cols azimuths and rows elevations (zenith down to
// 60 degrees below the horizon), the scanner's axis turned by tilt radians
// about the x axis, every point moved by place, with uniform noise of
// +-noise metres on each coordinate. With transposed the grid's rows run
// about the axis and its columns down.
std::vector<GridPoint> boxScan(const cv::Vec3d &lo, const cv::Vec3d &hi, const cv::Vec3d &place, int rows, int cols,
                               double tilt, double noise, bool transposed)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    std::vector<GridPoint> out;
    for (int c = 0; c < cols; ++c) {
        const double az = 2 * M_PI * (c + 0.5) / cols;
        for (int r = 0; r < rows; ++r) {
            const double polar = (150.0 * M_PI / 180.0) * (r + 0.5) / rows;
            const cv::Vec3d axisFrame(std::sin(polar) * std::cos(az), std::sin(polar) * std::sin(az), std::cos(polar));
            // Turned about x by tilt.
            const cv::Vec3d d(axisFrame[0], std::cos(tilt) * axisFrame[1] - std::sin(tilt) * axisFrame[2],
                              std::sin(tilt) * axisFrame[1] + std::cos(tilt) * axisFrame[2]);
            double t = 1e300;
            for (int k = 0; k < 3; ++k) {
                if (d[k] > 1e-12) {
                    t = std::min(t, hi[k] / d[k]);
                } else if (d[k] < -1e-12) {
                    t = std::min(t, lo[k] / d[k]);
                }
            }
            cv::Vec3d p = d * t + place;
            if (noise > 0) {
                p += cv::Vec3d(jitter(rng), jitter(rng), jitter(rng));
            }
            out.push_back(transposed ? GridPoint{c, r, p} : GridPoint{r, c, p});
        }
    }
    return out;
}

} // namespace

// World coordinates under an identity header: the scanner's place comes
// back from the points alone, also where the points' middle lies far from
// it (a scanner in the corner of a hall), with the grid either way round,
// with noise and with a slightly tilted axis.
TEST(ScannerPlaceTest, FindsWhereTheScannerStood)
{
    const cv::Vec3d utm(512345.678, 5402345.321, 312.45);
    struct Case {
        const char *name;
        cv::Vec3d lo, hi;
        double tilt;
        double noise;
        bool transposed;
        double tolerance;
    };
    const Case cases[] = {
        {"room", {-3, -2, -1.5}, {5, 4, 1.5}, 0.0, 0.0, false, 1e-6},
        {"corner of a hall", {-1, -1.5, -1.6}, {80, 45, 12}, 0.0, 0.0, false, 1e-6},
        {"rows about the axis", {-3, -2, -1.5}, {5, 4, 1.5}, 0.0, 0.0, true, 1e-6},
        {"noise of 3 mm", {-3, -2, -1.5}, {5, 4, 1.5}, 0.0, 0.003, false, 0.01},
        {"axis tilted by 0.2 degrees", {-10, -8, -1.5}, {12, 9, 6}, 0.2 * M_PI / 180.0, 0.0, false, 0.05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GridPoint> points = boxScan(c.lo, c.hi, utm, 90, 180, c.tilt, c.noise, c.transposed);
        cv::Vec3d found(0, 0, 0);
        ASSERT_TRUE(scannerplace::estimate(points, found));
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(found[a], utm[a], c.tolerance) << "axis " << a;
        }
    }
}

// Points that do not lie as a scanner turning about a vertical axis puts
// them give no place: a grid of points on one plane, too few points, and a
// point list in one row.
TEST(ScannerPlaceTest, PointsThatShowNoScannerGiveNoPlace)
{
    std::vector<GridPoint> plane;
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 40; ++c) {
            plane.push_back({r, c, cv::Vec3d(600000.0 + 0.5 * c + 0.2 * r, 5400000.0 + 0.3 * r - 0.1 * c, 300.0)});
        }
    }
    std::vector<GridPoint> oneRow;
    for (int c = 0; c < 1000; ++c) {
        oneRow.push_back({0, c, cv::Vec3d(600000.0 + std::cos(c * 0.01) * c, 5400000.0 + c, 300.0 + 0.01 * c)});
    }
    const std::vector<GridPoint> few(boxScan({-3, -2, -1.5}, {5, 4, 1.5}, {0, 0, 0}, 2, 4, 0, 0, false));
    const std::vector<const std::vector<GridPoint> *> cases{&plane, &oneRow, &few};
    for (const std::vector<GridPoint> *points : cases) {
        cv::Vec3d found(1, 2, 3);
        EXPECT_FALSE(scannerplace::estimate(*points, found));
    }
}

// A sparse survey in world coordinates (15 x 71 points): points moved 5 km
// east of the rest are far strays, left out and named when fewer than 16 lie
// on a side (16 are part of the survey, as the standard views take them);
// without them the grid shows what it shows without the far points.
TEST(ScannerPlaceTest, FarStraysAreLeftOut)
{
    const auto grid = [](const std::vector<cv::Vec3d> &pts) {
        std::vector<GridPoint> out;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            out.push_back({int(i % sparsesurvey::kRows), int(i / sparsesurvey::kRows), pts[i]});
        }
        return out;
    };
    std::vector<cv::Vec3d> strays;
    const std::vector<GridPoint> all = grid(sparsesurvey::points());
    EXPECT_EQ(scannerplace::withoutFarStrays(all, &strays).size(), all.size());
    EXPECT_TRUE(strays.empty());
    for (const int n : {1, 6, 15, 16}) {
        SCOPED_TRACE(n);
        const std::vector<cv::Vec3d> pts = sparsesurvey::pointsWithFarEast(n);
        const std::vector<GridPoint> kept = scannerplace::withoutFarStrays(grid(pts), &strays);
        const int far = n < 16 ? n : 0;
        ASSERT_EQ(strays.size(), std::size_t(far));
        ASSERT_EQ(kept.size(), pts.size() - std::size_t(far));
        // The points kept are the survey's but the far ones, in grid order.
        std::vector<GridPoint> expected = grid(pts);
        std::vector<std::size_t> out;
        for (int k = 0; k < far; ++k) {
            EXPECT_NE(std::find(strays.begin(), strays.end(), pts[sparsesurvey::farPlace(k)]), strays.end()) << k;
            out.push_back(sparsesurvey::farPlace(k));
        }
        std::sort(out.rbegin(), out.rend());
        for (const std::size_t i : out) {
            expected.erase(expected.begin() + std::ptrdiff_t(i));
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].row, expected[i].row) << i;
            EXPECT_EQ(kept[i].col, expected[i].col) << i;
            EXPECT_EQ(kept[i].p, expected[i].p) << i;
        }
    }
    // A scan without far points keeps them all, its not finite points aside.
    std::vector<GridPoint> room = boxScan({-4, -3, -1.5}, {5, 6, 2.5}, {637012.25, 849034.5, 430.0}, 20, 40, 0, 0, false);
    room[5].p[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(scannerplace::withoutFarStrays(room, &strays).size(), room.size() - 1);
    EXPECT_TRUE(strays.empty());
}

} // namespace kvt_ScannerPlaceTest
