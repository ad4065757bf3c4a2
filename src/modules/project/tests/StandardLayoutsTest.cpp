#include "StandardLayouts.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt_StandardLayoutsTest {

// Where a scan's points lie: a few stray far returns must not widen it, and
// the real points must all be inside.
TEST(StandardLayouts, RobustExtentLeavesStrayPointsOut)
{
    struct Case
    {
        const char *name;
        int points;                    // along a 10 m diagonal from base
        cv::Vec3d base;
        std::vector<cv::Vec3d> strays; // added once each
        double most;                   // the largest span the extent may have
    };
    const cv::Vec3d far(637012.25, 849034.5, 430.0);
    const Case cases[] = {
        {"room near the origin", 2000, {-3, -2, -1.5}, {}, 14.0},
        {"georeferenced room", 2000, far, {}, 14.0},
        {"three far returns", 2000, far, {far + cv::Vec3d(5000, 0, 0), far - cv::Vec3d(0, 4000, 0), far + cv::Vec3d(0, 0, 900)}, 14.0},
        {"five points", 5, far, {}, 10.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Vec3d> sample;
        cv::Vec3d lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
        for (int i = 0; i < c.points; ++i) {
            const double t = 10.0 * i / (c.points - 1);
            const cv::Vec3d p = c.base + cv::Vec3d(t, 0.6 * t, 0.3 * t);
            sample.push_back(p);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        sample.insert(sample.begin() + sample.size() / 2, c.strays.begin(), c.strays.end());
        standardlayouts::PointExtent extent;
        ASSERT_TRUE(standardlayouts::robustExtent(sample, extent));
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(extent.lo[k], lo[k]) << k;
            EXPECT_GE(extent.hi[k], hi[k]) << k;
            EXPECT_LE(extent.hi[k] - extent.lo[k], c.most) << k;
        }
    }
    standardlayouts::PointExtent none;
    EXPECT_FALSE(standardlayouts::robustExtent({}, none));
}

// Tiles of 1000 pixels: the pixel grows through 1, 2, 5 x 10^k until every
// view (x-y, x-z, y-z) has at most 10,000 tiles, counted by hand with a
// tile more each way for where the grid's edge falls.
TEST(StandardLayouts, PixelsGrowUntilTheViewsAreSmallEnough)
{
    struct Case
    {
        cv::Vec3d extent;
        double resolution;
    };
    const Case cases[] = {
        // 13 x 13 tiles of 5 m
        {{60, 60, 30}, 0.005},
        // 7 km apart: 1413 x 13 tiles of 5 m, 707 x 7 of 10 m
        {{7060, 60, 30}, 0.01},
        // 5 km each way: 103 x 103 tiles of 50 m, 52 x 52 of 100 m
        {{5060, 5060, 60}, 0.1},
        // a left view of 7060 x 7060 (y, z): 143 x 143 tiles of 50 m, 72 x 72 of 100 m
        {{60, 7060, 7060}, 0.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extent[0]);
        EXPECT_DOUBLE_EQ(standardlayouts::boundedResolution(c.extent, 0.005, 1000), c.resolution);
    }
}

} // namespace kvt_StandardLayoutsTest
