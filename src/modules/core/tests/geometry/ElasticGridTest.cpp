/*
 * Exercises a deformable grid that moves points according to control points or control segments.
 * The usual path is to set a box, create a regular grid of homogeneous points from it, set source
 * and target points with optional index pairs, and then move the whole grid or a single point.
 * Mode 0 weights the displacements of the points, mode 1 the transforms of the paired segments.
 * Expected values are worked out by hand or by an independent weighting written in the test, and
 * bad input must leave points where they are or give an empty result.
 */
#include "geometry/ElasticGrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace kvt_geometry_ElasticGridTest {

namespace {

// 4 x N homogeneous points from (x, y, z) triples.
cv::Mat points(std::initializer_list<std::array<double, 3>> xyz)
{
    // One column per triple; the fourth row is the homogeneous 1, so differences of two such
    // matrices are 0 there.
    cv::Mat m(4, static_cast<int>(xyz.size()), CV_64F);
    int c = 0;
    for (const auto &p : xyz) {
        m.at<double>(0, c) = p[0];
        m.at<double>(1, c) = p[1];
        m.at<double>(2, c) = p[2];
        m.at<double>(3, c) = 1.0;
        ++c;
    }
    return m;
}

std::array<double, 3> moved(const ElasticGrid &grid, double x, double y, double z)
{
    // Puts the three output references of interpolate into one array, so that results can be
    // compared as a whole.
    std::array<double, 3> out{};
    grid.interpolate(x, y, z, out[0], out[1], out[2]);
    return out;
}

double distance(const std::array<double, 3> &a, const std::array<double, 3> &b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Distance of p from the line through a and b.
double lineDistance(const std::array<double, 3> &a, const std::array<double, 3> &b, const std::array<double, 3> &p)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    // The length of the cross product divided by the length of the direction is the distance; a
    // and b must differ, or this divides by zero.
    const double c[3] = {d[1] * v[2] - d[2] * v[1], d[2] * v[0] - d[0] * v[2], d[0] * v[1] - d[1] * v[0]};
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

} // namespace

TEST(ElasticGridTest, RegularGridRunsXFastestThenYThenZ)
{
    ElasticGrid grid;
    // Lower corner first, then upper corner. An extent of 10 at step 5 gives 3 points along x and
    // y, and the flat z extent gives one layer, so 9 columns.
    grid.setBox(0, 0, 0, 10, 10, 0);
    const cv::Mat flat = grid.createGrid(5);
    ASSERT_EQ(flat.rows, 4);
    ASSERT_EQ(flat.cols, 9);
    ASSERT_EQ(flat.type(), CV_64F);
    for (int c = 0; c < 9; ++c) {
        // For c = 5 this expects x = 10 and y = 5. Multiples of 5 are exact in double, so plain
        // equality is enough.
        EXPECT_EQ(flat.at<double>(0, c), 5.0 * (c % 3)) << c;
        EXPECT_EQ(flat.at<double>(1, c), 5.0 * (c / 3)) << c;
        EXPECT_EQ(flat.at<double>(2, c), 0.0) << c;
        EXPECT_EQ(flat.at<double>(3, c), 1.0) << c;
    }

    // A box that is not a multiple of the step: the last points lie beyond
    // it; z layers come last.
    grid.setBox(-1, 2, 3, 3.5, 4, 5);
    const cv::Mat box = grid.createGrid(2);
    // Along x, 4.5 / 2 = 2.25 steps are rounded up to 3, giving the points -1, 1, 3 and 5; y and z
    // have one step each.
    const int nx = 4, ny = 2, nz = 2;
    ASSERT_EQ(box.cols, nx * ny * nz);
    for (int i = 0; i < nz; ++i) {
        for (int j = 0; j < ny; ++j) {
            for (int k = 0; k < nx; ++k) {
                // For i = 1, j = 0, k = 2 the column is (1 * 2 + 0) * 4 + 2 = 10, which must hold
                // (3, 2, 5).
                const int c = (i * ny + j) * nx + k;
                EXPECT_EQ(box.at<double>(0, c), -1 + 2.0 * k);
                EXPECT_EQ(box.at<double>(1, c), 2 + 2.0 * j);
                EXPECT_EQ(box.at<double>(2, c), 3 + 2.0 * i);
            }
        }
    }

    // Division noise does not add a column: 2.1 / 0.7 is 3.0000000000000004.
    grid.setBox(0, 0, 0, 2.1, 0.7, 0);
    // Rounding the quotient straight up would make 4 steps and 5 points along x; 3 steps and 4
    // points are expected, times 2 along y.
    EXPECT_EQ(grid.createGrid(0.7).cols, 4 * 2);
}

TEST(ElasticGridTest, InvalidStepOrBoxGivesNoGrid)
{
    struct Case {
        const char *what;
        // Lower x, y, z, then upper x, y, z. A zero extent is allowed, as the flat boxes show; a
        // negative one is not.
        double box[6];
        double step;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"zero step", {0, 0, 0, 10, 10, 0}, 0},
        {"negative step", {0, 0, 0, 10, 10, 0}, -5},
        {"step not a number", {0, 0, 0, 10, 10, 0}, nan},
        {"inverted x", {10, 0, 0, 0, 10, 0}, 5},
        {"inverted z", {0, 0, 1, 10, 10, 0}, 5},
        {"box not a number", {0, nan, 0, 10, 10, 0}, 5},
        {"infinite box", {0, 0, 0, std::numeric_limits<double>::infinity(), 10, 0}, 5},
        {"billions of points", {0, 0, 0, 1000, 1000, 0}, 1e-3},
    };
    // In the last case, 1000 / 1e-3 is a million steps along both x and y, about 1e12 points,
    // which must be refused, not allocated.
    for (const Case &c : cases) {
        ElasticGrid grid;
        grid.setBox(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        EXPECT_TRUE(grid.createGrid(c.step).empty()) << c.what;
    }
}

TEST(ElasticGridTest, OneControlPointShiftsEverything)
{
    ElasticGrid grid;
    // With a single control point the normalised weight is 1 everywhere, so its displacement (1,
    // 0, 0) applies to any point.
    grid.setPoints(points({{3, 4, 0}}), points({{4, 4, 0}}), {});
    grid.setBox(0, 0, 0, 10, 10, 0);
    const cv::Mat regular = grid.createGrid(2.5);
    const cv::Mat deformed = grid.apply(regular);
    ASSERT_EQ(deformed.size(), regular.size());
    // Expected difference: 1 in the x row, 0 in the others, including the homogeneous row.
    cv::Mat shift = cv::Mat::zeros(4, regular.cols, CV_64F);
    shift.row(0).setTo(1.0);
    EXPECT_LT(cv::norm(deformed - regular - shift, cv::NORM_INF), 1e-12);
    // Far away as well, where the plain weight is tiny.
    const auto far = moved(grid, 1e4, -3e4, 7);
    EXPECT_NEAR(far[0], 1e4 + 1, 1e-9);
    EXPECT_NEAR(far[1], -3e4, 1e-9);
    EXPECT_NEAR(far[2], 7, 1e-12);
}

TEST(ElasticGridTest, ControlPointMovesByItsDisplacement)
{
    ElasticGrid grid;
    // The first three sources coincide with points of the grid created below. There the distance
    // is zero and an inverse-distance weight has no finite value, so the displacement must be met
    // without dividing by it.
    const cv::Mat source = points({{0, 0, 0}, {5, 0, 0}, {10, 10, 0}, {0, 10, 2}});
    const cv::Mat target = points({{0.5, -1, 0}, {5, 0.25, 0}, {9, 10, 3}, {0, 10, 2}});
    grid.setPoints(source, target, {});
    grid.setBox(0, 0, 0, 10, 10, 0);
    const cv::Mat regular = grid.createGrid(5);
    const cv::Mat deformed = grid.apply(regular);
    for (int c = 0; c < regular.cols; ++c) {
        for (int s = 0; s < source.cols; ++s) {
            // Exact comparison works because both sides hold small whole numbers.
            if (cv::norm(regular.col(c) - source.col(s)) == 0) {
                EXPECT_LT(cv::norm(deformed.col(c) - target.col(s), cv::NORM_INF), 1e-9) << "grid point " << c;
            }
        }
    }
    // The last control point lies off the grid plane; a point on it too.
    const auto on = moved(grid, 0, 10, 2);
    EXPECT_NEAR(on[0], 0, 1e-9);
    EXPECT_NEAR(on[1], 10, 1e-9);
    EXPECT_NEAR(on[2], 2, 1e-9);
}

// Shepard's inverse-distance weighting with the power 2I of the distance,
// written out here on its own.
TEST(ElasticGridTest, PointModeIsShepardsInverseDistanceWeighting)
{
    std::mt19937 random(89);
    std::uniform_real_distribution<double> coordinate(-20, 20);
    std::uniform_real_distribution<double> shift(-0.5, 0.5);
    const int n = 40;
    cv::Mat source(4, n, CV_64F);
    cv::Mat target(4, n, CV_64F);
    // Targets lie within 0.5 of their sources in each coordinate, so the displacements differ from
    // point to point and a wrong weight changes the mean.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            source.at<double>(k, i) = coordinate(random);
            target.at<double>(k, i) = source.at<double>(k, i) + shift(random);
        }
        source.at<double>(3, i) = target.at<double>(3, i) = 1;
    }
    // Includes fractional values, so the exponent 2I is tested at odd powers (1 and 7) as well as
    // even ones.
    for (double influence : {0.5, 1.0, 2.0, 3.5}) {
        ElasticGrid grid;
        grid.setInfluence(influence);
        grid.setPoints(source, target, {});
        for (int q = 0; q < 50; ++q) {
            const double x[3] = {coordinate(random), coordinate(random), coordinate(random)};
            // Shepard: the weighted mean of the targets moved along with the
            // query, X + sum w (t - s) / sum w, with w = 1 / |X - s|^(2I).
            double sum = 0;
            double disp[3] = {0, 0, 0};
            for (int i = 0; i < n; ++i) {
                double d2 = 0;
                for (int k = 0; k < 3; ++k) {
                    d2 += std::pow(x[k] - source.at<double>(k, i), 2);
                }
                // At distance 2 and influence 2 the weight is 1 / 2^4 = 0.0625.
                const double w = 1.0 / std::pow(std::sqrt(d2), 2 * influence);
                sum += w;
                for (int k = 0; k < 3; ++k) {
                    disp[k] += w * (target.at<double>(k, i) - source.at<double>(k, i));
                }
            }
            double shifted[3];
            for (int k = 0; k < 3; ++k) {
                // Dividing by the sum makes this a mean of the displacements, independent of the
                // overall size of the weights.
                shifted[k] = x[k] + disp[k] / sum;
            }
            const auto got = moved(grid, x[0], x[1], x[2]);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[k], shifted[k], 1e-9) << "influence " << influence << " query " << q;
            }
        }
    }
}

TEST(ElasticGridTest, SegmentTurnedAndDoubledKeepsItsFirstPointAndSideDistance)
{
    // Source segment along x from (1, 2, 3); target: turned by 90 degrees
    // about its first point (about z), twice as long.
    const std::array<double, 3> p1{1, 2, 3}, p2{4, 2, 3};
    const std::array<double, 3> q2{1, 8, 3};
    ElasticGrid grid;
    grid.setMode(1);
    // The pair {0, 1} names columns of both matrices: the segment from column 0 to column 1 in the
    // source and in the target.
    grid.setPoints(points({{p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]}}),
                   points({{p1[0], p1[1], p1[2]}, {q2[0], q2[1], q2[2]}}), {{0, 1}});
    // One transform per pair. With a single segment the weighted mean equals its transform, so the
    // checks below see that transform directly.
    ASSERT_EQ(grid.getSegmentTransforms().size(), 1);

    const auto first = moved(grid, p1[0], p1[1], p1[2]);
    EXPECT_LT(distance(first, p1), 1e-12);
    const auto second = moved(grid, p2[0], p2[1], p2[2]);
    EXPECT_LT(distance(second, q2), 1e-12);
    // Beside the segment, across it and along z: the distance to the segment
    // stays, only the position along it doubles.
    for (const std::array<double, 3> &side :
         {std::array<double, 3>{2.5, 3.5, 3}, std::array<double, 3>{2, 2, 5}, std::array<double, 3>{1, 0, 1}}) {
        const auto image = moved(grid, side[0], side[1], side[2]);
        EXPECT_NEAR(lineDistance(p1, q2, image), lineDistance(p1, p2, side), 1e-12);
        // The point (2.5, 3.5, 3) lies 1.5 along the segment and 1.5 beside it: its image must
        // have y = 2 + 2 * 1.5 = 5 and still be 1.5 away from the target line.
        EXPECT_NEAR(image[1] - p1[1], 2 * (side[0] - p1[0]), 1e-12);
    }
}

TEST(ElasticGridTest, WithoutWeightsPointsStay)
{
    ElasticGrid pointMode;
    pointMode.setBox(0, 0, 0, 4, 4, 0);
    const cv::Mat regular = pointMode.createGrid(2);
    // With no control points the weights sum to zero; the input must come back exactly, not as a
    // division by zero.
    EXPECT_EQ(cv::norm(pointMode.apply(regular) - regular, cv::NORM_INF), 0.0);

    // Segment mode with control points but no pairs.
    ElasticGrid segmentMode;
    segmentMode.setMode(1);
    segmentMode.setPoints(points({{0, 0, 0}, {1, 0, 0}}), points({{5, 5, 5}, {6, 5, 5}}), {});
    // The control points differ by 5 in each coordinate, so any use of them without pairs would
    // show.
    EXPECT_EQ(cv::norm(segmentMode.apply(regular) - regular, cv::NORM_INF), 0.0);
}

TEST(ElasticGridTest, DegeneratePairsAreLeftOut)
{
    // Pair 0-1: a usable shift by (0, 1, 0). The others have no transform.
    const cv::Mat source = points({{0, 0, 0}, {2, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}, {22, 0, 0}, {30, 0, 0}});
    const cv::Mat target = points({{0, 1, 0}, {2, 1, 0}, {10, 5, 0}, {10, 5, 0}, {20, 0, 0}, {20, 0, 0}, {-5, 1, 0}});
    struct Case {
        const char *what;
        QPair<int, int> pair;
    };
    // Columns 2 and 3 coincide in the source, 4 and 5 in the target. Pair 0-6 runs along +x in the
    // source and along -x in the target, a half turn for which no rotation axis is determined.
    const Case degenerate[] = {
        {"source of zero length", {2, 3}},
        {"target of zero length", {4, 5}},
        {"target against its source", {0, 6}},
    };
    for (const Case &c : degenerate) {
        SCOPED_TRACE(c.what);
        ElasticGrid alone;
        alone.setMode(1);
        alone.setPoints(source, target, {c.pair});
        ASSERT_EQ(alone.getSegmentTransforms().size(), 1);
        // The pair keeps its place in the list as an empty matrix, so positions in the list still
        // match the pairs.
        EXPECT_TRUE(alone.getSegmentTransforms().first().empty());
        const auto stays = moved(alone, 3, 4, 5);
        EXPECT_EQ(stays, (std::array<double, 3>{3, 4, 5}));

        ElasticGrid mixed;
        mixed.setMode(1);
        // The degenerate pair must add no weight either: counted as a zero shift, it would pull y
        // below the expected 5.
        mixed.setPoints(source, target, {c.pair, {0, 1}});
        const auto shifted = moved(mixed, 3, 4, 5);
        EXPECT_NEAR(shifted[0], 3, 1e-12);
        EXPECT_NEAR(shifted[1], 5, 1e-12);
        EXPECT_NEAR(shifted[2], 5, 1e-12);
    }
}

TEST(ElasticGridTest, SegmentPointingDownGetsItsTransform)
{
    // Straight down: the rotation of its direction onto +z has no unique axis.
    ElasticGrid grid;
    grid.setMode(1);
    // The source length is 3 and the target length 6, both pointing along -z from the same first
    // point.
    grid.setPoints(points({{1, 1, 5}, {1, 1, 2}}), points({{1, 1, 5}, {1, 1, -1}}), {{0, 1}});
    ASSERT_FALSE(grid.getSegmentTransforms().first().empty());
    const auto end = moved(grid, 1, 1, 2);
    EXPECT_LT(distance(end, {1, 1, -1}), 1e-12);
    // The point lies 3 along the segment and 1 beside it in x. Along doubles, so z = 5 - 6 = -1,
    // and x must stay 2: a spin about the segment would keep the distance but change the position.
    const auto side = moved(grid, 2, 1, 2);
    EXPECT_LT(distance(side, {2, 1, -1}), 1e-12);
}

TEST(ElasticGridTest, PairOutsideThePointsIsRefused)
{
    const cv::Mat source = points({{0, 0, 0}, {1, 0, 0}});
    const cv::Mat target = points({{0, 3, 0}, {1, 3, 0}});
    // Index 2 is the first one past the two columns; -1 lies before them.
    for (const QPair<int, int> &bad : {QPair<int, int>{0, 2}, QPair<int, int>{-1, 1}}) {
        for (int mode : {0, 1}) {
            ElasticGrid grid;
            grid.setMode(mode);
            grid.setPoints(source, target, {{0, 1}});
            // The valid call comes first, so the empty list below shows that the refused call
            // drops earlier transforms.
            ASSERT_EQ(grid.getSegmentTransforms().size(), 1);
            grid.setPoints(source, target, {{0, 1}, bad});
            EXPECT_TRUE(grid.getSegmentTransforms().isEmpty());
            // The whole call is refused, not just the bad pair, and the earlier points no longer
            // act: otherwise y would become 3. This holds in mode 0 too, where the points alone
            // would be enough.
            EXPECT_EQ(moved(grid, 0.5, 0, 0), (std::array<double, 3>{0.5, 0, 0})) << mode;
        }
    }
    // Matrices of different column counts are refused as well.
    ElasticGrid grid;
    grid.setPoints(source, points({{0, 3, 0}}), {});
    EXPECT_EQ(moved(grid, 0.5, 0, 0), (std::array<double, 3>{0.5, 0, 0}));
}

TEST(ElasticGridTest, PointsWithoutPairsLeaveTheSegmentTransformsAlone)
{
    ElasticGrid grid;
    grid.setMode(1);
    grid.setPoints(points({{0, 0, 0}, {1, 0, 0}}), points({{0, 1, 0}, {1, 1, 0}}), {{0, 1}});
    // Holding this header keeps the buffer alive, so a rebuilt transform could not land at the
    // same address and pass the pointer comparison below.
    const cv::Mat before = grid.getSegmentTransforms().first();
    grid.setPoints(points({{0, 0, 0}}), points({{9, 9, 9}}), {});
    ASSERT_EQ(grid.getSegmentTransforms().size(), 1);
    EXPECT_EQ(grid.getSegmentTransforms().first().data, before.data);
}

TEST(ElasticGridTest, SolveTakesTheBoxFromThePointsWhenItHasNoArea)
{
    ElasticGrid grid;
    // No extent along x, so no area, although y spans 10.
    grid.setBox(0, 0, 0, 0, 10, 0);
    grid.setMode(1);
    grid.setPoints(points({{-2, 1, 4}, {3, 1, 0}}), points({{-1, -5, 4}, {3, 2, 1}}), {{0, 1}});
    // The bounds cover source and target together: the lowest y, -5, comes from a target and the
    // lowest x, -2, from a source. The box is already set after setPoints, with no separate call
    // to solve.
    EXPECT_EQ(grid.getBox(), (std::vector<double>{-2, -5, 0, 3, 2, 4}));

    // A box with area stays.
    grid.setBox(0, 0, 0, 1, 1, 0);
    // Only x and y count for the area; the zero z extent does not cause the box to be replaced.
    grid.solve();
    EXPECT_EQ(grid.getBox(), (std::vector<double>{0, 0, 0, 1, 1, 0}));
}

TEST(ElasticGridTest, ResultsStayFiniteForExtremeParameters)
{
    const cv::Mat source = points({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
    const cv::Mat target = points({{1, 0, 0}, {100, 2, 0}, {0, 100, 3}});
    struct Case {
        const char *what;
        int mode;
        double influence, smoothing, lengthInfluence;
        std::array<double, 3> query;
        std::array<double, 3> expected; // the nearest control's displacement dominates
    };
    // At a distance of about 6400, a power of 3000 turns the weights to zero, and 1e-9 to the
    // power -120 is 1e1080, beyond the range of double. Both would end in 0/0 or infinity over
    // infinity if the weights were summed as they stand.
    const Case cases[] = {
        {"weights underflow far away", 0, 1500, 5, 0.5, {-5e3, -4e3, 0}, {-5e3 + 1, -4e3, 0}},
        {"weights overflow near a control", 0, 60, 5, 0.5, {0, 0, 1e-9}, {1, 0, 1e-9}},
        {"point on a segment without smoothing", 1, 2, 0, 0.5, {50, 0, 0}, {50, 1, 0}},
        {"segment weights underflow", 1, 8000, 5, 0.5, {2e4, -10, 0}, {2e4, -9, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ElasticGrid grid;
        grid.setMode(c.mode);
        grid.setInfluence(c.influence);
        grid.setSmoothing(c.smoothing);
        grid.setLengthInfluence(c.lengthInfluence);
        // Segments: (0, 1) slides by (0, 1), (0, 2) keeps x; only used in mode 1.
        cv::Mat t = target.clone();
        // The second segment is stretched about 10000 times along y, so it would send the query at
        // y = -10 to about -1e5; even a small share of it would miss the expected -9.
        if (c.mode == 1) {
            t = points({{0, 1, 0}, {100, 1, 0}, {0, 1e6, 0}});
        }
        grid.setPoints(source, t, c.mode == 1 ? QList<QPair<int, int>>{{0, 1}, {0, 2}} : QList<QPair<int, int>>{});
        const auto got = moved(grid, c.query[0], c.query[1], c.query[2]);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(std::isfinite(got[k]));
            // The tolerance is relative: 0.02 for an expected 2e4, but 1e-5 for -9.
            EXPECT_NEAR(got[k], c.expected[k], 1e-6 * (1 + std::abs(c.expected[k])));
        }
    }
    // A point that is not finite is handed back.
    ElasticGrid grid;
    grid.setPoints(source, target, {});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto got = moved(grid, nan, 1, 2);
    // NaN never equals itself, so it needs its own test; the finite coordinates must return
    // unchanged.
    EXPECT_TRUE(std::isnan(got[0]));
    EXPECT_EQ(got[1], 1);
}

TEST(ElasticGridTest, ApplyWritesRowsZeroToTwoAndOnesBelow)
{
    ElasticGrid grid;
    // Shifts any point by 2 along z.
    grid.setPoints(points({{0, 0, 0}}), points({{0, 0, 2}}), {});
    // Points are columns: (1, 3, 5) and (2, 4, 6), with 7 to 10 below them. Only z changes, to 7
    // and 8; the lower rows come out as 1 whatever they held, so the fourth row is not used as a
    // divisor.
    cv::Mat in = (cv::Mat_<double>(5, 2) << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    const cv::Mat out = grid.apply(in);
    ASSERT_EQ(out.size(), in.size());
    const cv::Mat expected = (cv::Mat_<double>(5, 2) << 1, 2, 3, 4, 7, 8, 1, 1, 1, 1);
    EXPECT_LT(cv::norm(out, expected, cv::NORM_INF), 1e-12);

    // Three-row points and single-precision input work; two rows are no points.
    const cv::Mat_<float> single = (cv::Mat_<float>(3, 1) << 1, 1, 1);
    const cv::Mat three = grid.apply(single);
    // The output is double even for float input.
    ASSERT_EQ(three.type(), CV_64F);
    EXPECT_NEAR(three.at<double>(2, 0), 3, 1e-12);
    EXPECT_TRUE(grid.apply(cv::Mat::ones(2, 3, CV_64F)).empty());
}

} // namespace kvt_geometry_ElasticGridTest
