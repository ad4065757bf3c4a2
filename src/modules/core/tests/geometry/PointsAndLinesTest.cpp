#include "geometry/PointsAndLines.h"

#include "geometry/GeometryTestUtil.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

namespace kvt_geometry_PointsAndLinesTest {

namespace {

using kvtest::maxDiff;
using kvtest::col;

TEST(PointsAndLines, PointsAndNorms)
{
    EXPECT_EQ(maxDiff(cv::create3DPoint(1, 2, 3), col({1, 2, 3})), 0.0);
    const cv::Mat p = cv::create4DPoint(0, 0, 0, 1);
    EXPECT_EQ(p.rows, 4);
    EXPECT_EQ(p.type(), CV_64F);
    EXPECT_EQ(maxDiff(p, col({0, 0, 0, 1})), 0.0);

    EXPECT_EQ(cv::matSquaredNorm((cv::Mat_<double>(2, 2) << 1, 2, 3, 4)), 30.0);
    EXPECT_EQ(cv::matSquaredNorm((cv::Mat_<cv::Vec3d>(1, 2) << cv::Vec3d(1, 9, 9), cv::Vec3d(2, 9, 9))), 5.0);
    EXPECT_EQ(cv::matSquaredNorm(cv::Mat()), 0.0);

    EXPECT_LT(maxDiff(cv::normalizedDirection(col({1, 1, 1}), col({4, 5, 1})), col({0.6, 0.8, 0})), 1e-15);
    EXPECT_TRUE(cv::normalizedDirection(col({1, 2}), col({1, 2})).empty());

    const cv::Mat set = (cv::Mat_<double>(3, 4) << 0, 2, 4, 6, 1, 1, 1, 1, -1, 0, 1, 8);
    EXPECT_LT(maxDiff(cv::computeMean(set), col({3, 1, 2})), 1e-15);
    const cv::Mat none = cv::computeMean(cv::Mat(3, 0, CV_64F));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.type(), CV_64F);
}

TEST(PointsAndLines, NormalizeHomogeneous)
{
    cv::Mat three = (cv::Mat_<double>(3, 2) << 2, 1, 4, 1, 2, 0);
    cv::normalizeHomogeneous(three);
    // The third row keeps its value; a direction (w = 0) stays as it is.
    EXPECT_EQ(maxDiff(three, (cv::Mat_<double>(3, 2) << 1, 1, 2, 1, 2, 0)), 0.0);

    cv::Mat four = (cv::Mat_<double>(4, 2) << 2, 3, 4, 0, 6, 0, 2, 0);
    cv::normalizeHomogeneous(four);
    EXPECT_EQ(maxDiff(four, (cv::Mat_<double>(4, 2) << 1, 3, 2, 0, 3, 0, 1, 0)), 0.0);
}

TEST(PointsAndLines, LinesDistancesAndFeet)
{
    const cv::Mat l = cv::create2DLine({0, 0}, {1, 0});
    EXPECT_EQ(maxDiff(l, col({0, 1, 0})), 0.0);
    EXPECT_EQ(cv::computeDistPointLine2D(l, col({5, 3, 1})), 3.0);
    EXPECT_EQ(cv::computeDistPointLine2D(l, col({10, 6, 2})), 3.0);
    EXPECT_EQ(cv::computeDistPointLine2D(l, col({10, -6, 2})), 3.0);
    EXPECT_EQ(maxDiff(cv::create2DLine({2, 3}, {2, 3}), col({0, 0, 0})), 0.0);

    EXPECT_LT(maxDiff(cv::computeClosestPoint2D(l, col({5, 3, 1})), col({5, 0, 1})), 1e-15);
    EXPECT_LT(maxDiff(cv::computeClosestPoint2D(col({1, 1, -2}), col({0, 0, 1})), col({1, 1, 1})), 1e-15);
    EXPECT_LT(maxDiff(cv::computeClosestPoint2D(col({1, 1, -2}), col({0, 0, 5})), col({1, 1, 1})), 1e-15);

    // Random lines: the foot lies on the line and the offset is along the normal.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int k = 0; k < 20; ++k) {
        const cv::Mat line = cv::create2DLine({u(rng), u(rng)}, {u(rng), u(rng)});
        const cv::Mat x = col({u(rng), u(rng), 1});
        const cv::Mat f = cv::computeClosestPoint2D(line, x);
        EXPECT_NEAR(f.dot(line), 0.0, 1e-9);
        const cv::Mat off = x - f;
        EXPECT_NEAR(off.at<double>(0) * line.at<double>(1) - off.at<double>(1) * line.at<double>(0), 0.0, 1e-8);
        EXPECT_NEAR(cv::norm(off), cv::computeDistPointLine2D(line, x), 1e-9);
    }

    // A line without a normal and points at infinity give no foot and an
    // infinite distance, never NaN.
    EXPECT_TRUE(cv::computeClosestPoint2D(col({0, 0, 1}), col({1, 1, 1})).empty());
    EXPECT_TRUE(cv::computeClosestPoint2D(l, col({1, 1, 0})).empty());
    EXPECT_TRUE(std::isinf(cv::computeDistPointLine2D(col({0, 0, 0}), col({1, 1, 1}))));
    EXPECT_TRUE(std::isinf(cv::computeDistPointLine2D(l, col({1, 1, 0}))));
}

TEST(PointsAndLines, LineParameter)
{
    EXPECT_EQ(cv::lineParameter(col({1, 1}), col({0, 0}), col({2, 2})), 0.5);
    // Equal extents use y; here only the y branch gives the right answer.
    EXPECT_EQ(cv::lineParameter(col({0, 3}), col({0, 0}), col({2, 2})), 1.5);
    EXPECT_EQ(cv::lineParameter(col({15, 0, 7}), col({10, 1, 0}), col({20, 2, 0})), 0.5);
    EXPECT_EQ(cv::lineParameter(col({0, 6}), col({0, 2}), col({1, 10})), 0.5);
    EXPECT_EQ(cv::lineParameter(col({5, 5}), col({1, 1}), col({1, 1})), 0.0);
}

TEST(PointsAndLines, PointOnSegment)
{
    const struct {
        double ax, ay, bx, by, px, py, tol;
        bool hit;
    } cases[] = {
        {0, 0, 10, 0, 5, 3, 4, true},    {0, 0, 10, 0, 5, 5, 4, false},  {0, 0, 10, 0, 13, 0, 4, true},
        {0, 0, 10, 0, 15, 0, 4, false},  {0, 0, 10, 0, -4, 4, 4, true},  {0, 0, 10, 0, -4.1, 0, 4, false},
        {3, 3, 3, 3, 3, 3, 4, false},    {0, 0, 0, 0, 1, 1, 100, false}, {0, 0, 10, 10, 5, 5, 0, true},
        {0, 0, 10, 10, 6, 4, 1, false},  {0, 0, 10, 10, 5.5, 4.5, 1, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cv::isPointOnLineSegment({c.ax, c.ay}, {c.bx, c.by}, {c.px, c.py}, c.tol), c.hit)
            << c.px << "," << c.py;
    }
}

using Cells = std::vector<std::pair<int64_t, int64_t>>;

Cells cellsOf(const QList<cv::RasterCell> &list)
{
    Cells out;
    for (const cv::RasterCell &c : list) {
        out.emplace_back(c[0], c[1]);
    }
    return out;
}

TEST(PointsAndLines, BresenhamSupercoverExamples)
{
    const struct {
        int64_t x0, y0, x1, y1;
        Cells cells;
    } cases[] = {
        {0, 0, 0, 0, {{0, 0}}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {0, 0, -2, -2, {{0, 0}, {-1, 0}, {0, -1}, {-1, -1}, {-2, -1}, {-1, -2}, {-2, -2}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 3}}},
        {0, 0, 2, 1, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
        {5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}, {5, 2}}},
    };
    kvtest::LogCapture log;
    for (const auto &c : cases) {
        EXPECT_EQ(cellsOf(cv::lineBresenham2(c.x0, c.y0, c.x1, c.y1)), c.cells) << c.x1 << "," << c.y1;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

// t-interval of the segment inside [lo, hi] along one axis, as fractions.
struct Frac {
    int64_t n, d; // d > 0
};
bool lessEq(const Frac &a, const Frac &b)
{
    return a.n * b.d <= b.n * a.d;
}

// Whether the segment between the centres of two cells meets the closed
// square of cell (cx, cy), in exact integer arithmetic (coordinates doubled).
bool segmentMeetsCell(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t cx, int64_t cy)
{
    Frac lo{0, 1}, hi{1, 1};
    const int64_t p[2] = {2 * x0, 2 * y0}, d[2] = {2 * (x1 - x0), 2 * (y1 - y0)};
    const int64_t c[2] = {2 * cx, 2 * cy};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (std::llabs(p[k] - c[k]) > 1) {
                return false;
            }
            continue;
        }
        Frac a{c[k] - 1 - p[k], d[k]}, b{c[k] + 1 - p[k], d[k]};
        if (a.d < 0) {
            a = {-a.n, -a.d};
            b = {-b.n, -b.d};
            std::swap(a, b);
        }
        if (lessEq(lo, a)) {
            lo = a;
        }
        if (lessEq(b, hi)) {
            hi = b;
        }
    }
    return lessEq(lo, hi);
}

TEST(PointsAndLines, BresenhamListsEveryCellTheLineTouches)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> u(-12, 12);
    kvtest::LogCapture log;
    for (int k = 0; k < 300; ++k) {
        const int64_t x0 = u(rng), y0 = u(rng), x1 = u(rng), y1 = u(rng);
        const Cells cells = cellsOf(cv::lineBresenham2(x0, y0, x1, y1));
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.front(), std::make_pair(x0, y0));
        EXPECT_EQ(cells.back(), std::make_pair(x1, y1));
        std::set<std::pair<int64_t, int64_t>> listed(cells.begin(), cells.end());
        EXPECT_EQ(listed.size(), cells.size()) << "repeated cell";
        std::set<std::pair<int64_t, int64_t>> touched;
        for (int64_t cx = std::min(x0, x1) - 1; cx <= std::max(x0, x1) + 1; ++cx) {
            for (int64_t cy = std::min(y0, y1) - 1; cy <= std::max(y0, y1) + 1; ++cy) {
                if (segmentMeetsCell(x0, y0, x1, y1, cx, cy)) {
                    touched.emplace(cx, cy);
                }
            }
        }
        EXPECT_EQ(listed, touched) << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(PointsAndLines, MedianFilterOutliers)
{
    const struct {
        std::vector<double> in;
        uint32_t window;
        double threshold, marker;
        std::vector<double> out;
    } cases[] = {
        {{1, 1, 100, 1, 1}, 3, 5, 0, {1, 1, 1, 1, 1}},
        {{1, 0, 100, 0, 1}, 3, 5, 0, {1, 0, 100, 0, 1}},
        // Window 4 is used as 5: the ends keep their values.
        {{50, 1, 2, 60, 3, 4, 70}, 4, 5, 0, {50, 1, 3, 3, 4, 4, 70}},
        // Within the threshold nothing changes.
        {{1, 2, 3, 4, 5}, 3, 5, -1, {1, 2, 3, 4, 5}},
        // An invalid value is never replaced, even when it is an outlier.
        {{1, 1, -9, 1, 1}, 3, 0.5, -9, {1, 1, -9, 1, 1}},
        // Markers are left out of the window; an even count takes the upper
        // middle value (12 becomes 14 of 10, 12, 14, 100).
        {{10, 0, 12, 100, 14, 0, 16}, 5, 5, 0, {10, 0, 14, 14, 16, 0, 16}},
        // A window larger than the data leaves it as it is.
        {{1, 100, 1}, 7, 5, 0, {1, 100, 1}},
    };
    for (const auto &c : cases) {
        const cv::Mat in(1, static_cast<int>(c.in.size()), CV_64F, const_cast<double *>(c.in.data()));
        const cv::Mat before = in.clone();
        const cv::Mat out = cv::medianFilterOutliers(in, c.window, c.threshold, c.marker);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_EQ(std::vector<double>(out.begin<double>(), out.end<double>()), c.out);
        EXPECT_EQ(maxDiff(in, before), 0.0);
    }
    // A column of values works the same; NaN values are gathered but are no
    // marker.
    const double nan = std::nan("");
    cv::Mat column = (cv::Mat_<double>(5, 1) << 1, 1, 100, nan, 1);
    const cv::Mat out = cv::medianFilterOutliers(column, 3, 5, 0);
    EXPECT_EQ(out.rows, 5);
    EXPECT_EQ(out.at<double>(0), 1);
    EXPECT_TRUE(std::isnan(out.at<double>(3)));
}

TEST(PointsAndLines, PointSetScale)
{
    const cv::Mat b = (cv::Mat_<double>(4, 4) << 0, 1, 0, 3, 0, 0, 2, 1, 0, 0, 0, 5, 1, 1, 1, 1);
    cv::Mat a = b * 2.5;
    a.row(3).setTo(1);
    a.row(0) += 100; // a shift of the whole set changes nothing
    EXPECT_NEAR(cv::pointSetScale(a, b), 2.5, 1e-14);
    EXPECT_NEAR(cv::pointSetScale(b, a), 0.4, 1e-14);
    EXPECT_EQ(cv::pointSetScale(a.col(0), b), 1.0);
    EXPECT_EQ(cv::pointSetScale(a, b.col(0)), 1.0);

    // A point of B on its centroid makes the result infinite.
    const cv::Mat c = (cv::Mat_<double>(3, 3) << -1, 0, 1, 0, 0, 0, 0, 0, 0);
    const cv::Mat d = (cv::Mat_<double>(3, 3) << -2, 1, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(std::isinf(cv::pointSetScale(d, c)));
    // Both on their centroids: that pair is not counted.
    EXPECT_NEAR(cv::pointSetScale(c * 3, c), 3.0, 1e-15);
}

} // namespace

} // namespace kvt_geometry_PointsAndLinesTest
