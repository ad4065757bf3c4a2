/*
 * Tests the spline in the order its data is built. Knots go in through setControlPoints,
 * updateCurve replaces them with knots and inner points from a tridiagonal solve, and sampleCurve
 * then fills parallel arrays of positions, parameters, lengths and directions plus a k-d tree over
 * the samples. isFront and isInNormalDirection look a sample up by its index, so they need
 * sampleCurve first. The parameter counts segments: knot k lies at parameter k and at control
 * point 3 * k. Spacing between samples is measured in the plane, without z.
 */
#include "curves/PolyBezierCurve.h"

#include "geometry/KdTree.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <random>

namespace kvt_curves_PolyBezierCurveTest {

namespace {

cv::Mat pt(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

std::shared_ptr<PolyBezierCurve> spline(const QList<cv::Mat> &knots)
{
    auto curve = std::dynamic_pointer_cast<PolyBezierCurve>(Curve::create(1));
    curve->setControlPoints(knots);
    // False is the expected answer for fewer than two knots. This is an EXPECT because gtest's
    // ASSERT macros need a function returning void.
    EXPECT_EQ(curve->updateCurve(), knots.size() >= 2);
    return curve;
}

double planar(const cv::Mat &samples, int i, int j)
{
    return std::hypot(samples.at<double>(i, 0) - samples.at<double>(j, 0),
                      samples.at<double>(i, 1) - samples.at<double>(j, 1));
}

TEST(PolyBezierCurveTest, TwoKnotsGiveAStraightSegment)
{
    auto curve = spline({pt(0, 0, 2), pt(9, 3, 5)});
    const QList<cv::Mat> p = curve->getControlPoints();
    ASSERT_EQ(p.size(), 4);
    // Inner points at a third and two thirds, at the first knot's height.
    EXPECT_NEAR(cv::norm(p[1], pt(3, 1, 2)), 0.0, 1e-12);
    EXPECT_NEAR(cv::norm(p[2], pt(6, 2, 2)), 0.0, 1e-12);
    EXPECT_NEAR(cv::norm(p[3], pt(9, 3, 5)), 0.0, 0.0);
    // Equal heights keep the curve straight in space. Above, the inner points stay at height 2
    // while the end rises to 5, so the chord would not be its length.
    auto level = spline({pt(0, 0, 2), pt(9, 3, 2)});
    EXPECT_NEAR(level->getLength(), std::sqrt(81.0 + 9.0), 1e-9);
}

TEST(PolyBezierCurveTest, ThreeKnotsAreSmoothThroughTheMiddle)
{
    auto curve = spline({pt(0, 0, 1), pt(1, 1, 7), pt(2, 0, 3)});
    const QList<cv::Mat> p = curve->getControlPoints();
    ASSERT_EQ(p.size(), 7);
    EXPECT_NEAR(cv::norm(curve->getPoint(0.0), pt(0, 0, 1)), 0.0, 1e-12);
    EXPECT_NEAR(cv::norm(curve->getPoint(1.0), pt(1, 1, 7)), 0.0, 1e-12);
    EXPECT_NEAR(cv::norm(curve->getPoint(2.0), pt(2, 0, 3)), 0.0, 1e-12);
    // Inner points carry their segment's first knot's height.
    EXPECT_EQ(p[1].at<double>(2), 1.0);
    EXPECT_EQ(p[2].at<double>(2), 1.0);
    EXPECT_EQ(p[4].at<double>(2), 7.0);
    EXPECT_EQ(p[5].at<double>(2), 7.0);
    // Equal first and second planar derivatives on both sides of the knot.
    for (int c = 0; c < 2; ++c) {
        // Derivatives of a cubic segment at its end and of the next at its start: 3 times the
        // neighbouring difference, then 6 times the second difference. p[3] is the shared knot.
        const double d1Left = 3 * (p[3].at<double>(c) - p[2].at<double>(c));
        const double d1Right = 3 * (p[4].at<double>(c) - p[3].at<double>(c));
        EXPECT_NEAR(d1Left, d1Right, 1e-12);
        const double d2Left = 6 * (p[3].at<double>(c) - 2 * p[2].at<double>(c) + p[1].at<double>(c));
        const double d2Right = 6 * (p[5].at<double>(c) - 2 * p[4].at<double>(c) + p[3].at<double>(c));
        EXPECT_NEAR(d2Left, d2Right, 1e-12);
    }
    const cv::Mat t = curve->getTangent(1.5);
    ASSERT_EQ(t.total(), 4u);
    EXPECT_NEAR(cv::norm(t), 1.0, 1e-12);
    EXPECT_EQ(t.at<double>(3), 0.0);
    // Two segments end at parameter 2, and a value beyond gives an empty matrix. 1e300 fits no
    // int, so the range must be checked before the parameter is turned into a segment index.
    EXPECT_TRUE(curve->getPoint(2.5).empty());
    EXPECT_TRUE(curve->getTangent(1e300).empty());
}

TEST(PolyBezierCurveTest, TridiagonalSolveMatchesOpenCv)
{
    for (int n : {1, 2, 3, 7}) {
        QList<double> rhs;
        cv::Mat A = cv::Mat::zeros(n, n, CV_64F);
        cv::Mat b(n, 1, CV_64F);
        for (int i = 0; i < n; ++i) {
            rhs.append(std::sin(i + 1.0) * 10);
            b.at<double>(i) = rhs.last();
            // For n = 3 the rows are (2 1 0), (1 4 1), (0 1 3.5); firstControlPoints takes just
            // the right side and has this matrix built in.
            A.at<double>(i, i) = i == 0 ? 2.0 : (i == n - 1 ? 3.5 : 4.0);
            if (i > 0)
                A.at<double>(i, i - 1) = A.at<double>(i - 1, i) = 1.0;
        }
        if (n == 1)
            A.at<double>(0, 0) = 2.0;
        cv::Mat x;
        ASSERT_TRUE(cv::solve(A, b, x));
        const QList<double> ours = PolyBezierCurve::firstControlPoints(rhs);
        ASSERT_EQ(ours.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(ours[i], x.at<double>(i), 1e-12) << n << " " << i;
    }
}

TEST(PolyBezierCurveTest, StraightCurveSamplesEvenlyFromKnotToKnot)
{
    // Each pair is 10 apart in the plane: 6-8-10, along x, and down y with a change in height that
    // must not alter the spacing.
    const cv::Mat ends[][2] = {{pt(0, 0), pt(6, 8)}, {pt(0, 0), pt(10, 0)}, {pt(-3, 2, 1), pt(-3, -8, 4)}};
    for (const auto &end : ends) {
        auto curve = spline({end[0], end[1]});
        curve->sampleCurve(1.0);
        const cv::Mat s = curve->getSamplePoints();
        ASSERT_EQ(s.rows, 11);
        EXPECT_EQ(s.at<double>(0, 0), end[0].at<double>(0));
        EXPECT_EQ(s.at<double>(0, 1), end[0].at<double>(1));
        EXPECT_EQ(s.at<double>(10, 0), end[1].at<double>(0));
        EXPECT_EQ(s.at<double>(10, 1), end[1].at<double>(1));
        const double dirX = (end[1].at<double>(0) - end[0].at<double>(0)) / 10.0;
        for (int i = 1; i < s.rows; ++i) {
            EXPECT_NEAR(planar(s, i - 1, i), 1.0, 1e-4) << i;
            // Inner points at the thirds make position linear in the parameter, so sample i lies
            // at 0.1 * i.
            EXPECT_NEAR(curve->getSampleParameters().at<double>(i), 0.1 * i, 1e-3) << i;
            EXPECT_NEAR(curve->getSampleLength().at<double>(i), double(i), 1e-3) << i;
            EXPECT_NEAR(curve->getSampleDirections().at<double>(i, 0), dirX, 0.05);
        }
        EXPECT_EQ(curve->getSampleParameters().at<double>(10), 1.0);
        ASSERT_TRUE(curve->getKdTree());
        // A binary tree with 11 single-sample leaves has 10 inner nodes, 21 in all.
        EXPECT_EQ(curve->getKdTree()->getNodeCount(), 21);
    }
}

TEST(PolyBezierCurveTest, CurvedSplineSamplesAreResolutionApart)
{
    auto curve = spline({pt(0, 0, 1), pt(3, 4, 2), pt(7, 1, 0), pt(9, 9, 5), pt(9.2, 9.1, 5)});
    const double res = 0.05;
    curve->sampleCurve(res);
    const cv::Mat s = curve->getSamplePoints();
    const cv::Mat params = curve->getSampleParameters();
    ASSERT_GT(s.rows, 100);
    int segmentEnds = 0;
    for (int i = 1; i < s.rows; ++i) {
        const double p = params.at<double>(i);
        // A whole-number parameter marks the sample placed on a segment's end knot. Spacing
        // restarts there, so the step before it may be shorter than res.
        if (p == std::floor(p)) {
            // The end knot of a segment, at whatever distance remains.
            ++segmentEnds;
            const cv::Mat knot = curve->getControlPoints()[3 * int(p)];
            EXPECT_EQ(s.at<double>(i, 0), knot.at<double>(0));
            EXPECT_EQ(s.at<double>(i, 1), knot.at<double>(1));
            EXPECT_LE(planar(s, i - 1, i), res * 1.0001);
            continue;
        }
        EXPECT_NEAR(planar(s, i - 1, i), res, res * 1e-4) << i;
        EXPECT_GT(p, params.at<double>(i - 1));
    }
    EXPECT_EQ(segmentEnds, 4);

    // The tree finds the sample nearest to a point, as a scan would.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-1, 10);
    for (int q = 0; q < 50; ++q) {
        const double query[2] = {u(rng), u(rng)};
        int index = -1;
        double dist = 0;
        ASSERT_EQ(curve->getKdTree()->findNearest(query, 1, &index, &dist), 1);
        double best = 1e300;
        for (int i = 0; i < s.rows; ++i)
            best = std::min(best, std::hypot(s.at<double>(i, 0) - query[0], s.at<double>(i, 1) - query[1]));
        // Distances are compared, not indices, so two samples equally near cannot make the result
        // ambiguous.
        EXPECT_NEAR(dist, best, 1e-12);
    }
}

TEST(PolyBezierCurveTest, DegenerateInputReturnsAtOnce)
{
    QElapsedTimer timer;
    timer.start();
    // A double click on one spot: two equal knots.
    auto dot = spline({pt(2, 3), pt(2, 3)});
    dot->sampleCurve(0.0005);
    EXPECT_EQ(dot->getSamplePoints().rows, 1);
    ASSERT_TRUE(dot->getKdTree());
    const double q[2] = {0, 0};
    EXPECT_EQ(dot->getKdTree()->findNearest(q, 1, nullptr, nullptr), 1);

    // A segment of no length between two others adds no sample.
    auto gap = std::dynamic_pointer_cast<PolyBezierCurve>(Curve::create(1));
    // Ten control points make three segments (3 * 3 + 1), the middle one collapsed at x = 1. They
    // are used as they stand, since updateCurve would take each as a knot.
    gap->setControlPoints({pt(0, 0), pt(0.3, 0), pt(0.7, 0), pt(1, 0), pt(1, 0), pt(1, 0), pt(1, 0), pt(1.3, 0),
                           pt(1.7, 0), pt(2, 0)});
    gap->sampleCurve(0.25);
    const cv::Mat params = gap->getSampleParameters();
    // Four steps of 0.25 in the first segment and four in the last, plus the start: 9. Sample 4
    // ends the first segment at 1.0, and no sample carries 2.0.
    ASSERT_EQ(params.rows, 9);
    EXPECT_EQ(params.at<double>(4), 1.0);
    EXPECT_EQ(params.at<double>(8), 3.0);

    // A segment rising only in z has no planar extent.
    auto vertical = spline({pt(0, 0, 0), pt(0, 0, 10)});
    // Spacing in space would call for 10000 steps here; in the plane the length is 0.
    vertical->sampleCurve(0.001);
    EXPECT_LE(vertical->getSamplePoints().rows, 2);

    // No resolution or no points: no samples, no hang.
    auto curve = spline({pt(0, 0), pt(1, 0)});
    curve->sampleCurve(0.0);
    EXPECT_EQ(curve->getSamplePoints().rows, 0);
    curve->sampleCurve(-1.0);
    // NaN makes res <= 0 false, so that test alone would let it through.
    curve->sampleCurve(std::nan(""));
    auto none = std::dynamic_pointer_cast<PolyBezierCurve>(Curve::create(1));
    none->sampleCurve(0.1);
    EXPECT_EQ(none->getSamplePoints().rows, 0);

    // Much shorter than the resolution: first and end knot.
    auto tiny = spline({pt(0, 0), pt(0.001, 0)});
    tiny->sampleCurve(1.0);
    EXPECT_EQ(tiny->getSamplePoints().rows, 2);
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(PolyBezierCurveTest, SidesAndNormalOfTheSamples)
{
    auto curve = spline({pt(0, 0), pt(10, 0)});
    curve->sampleCurve(1.0);
    // Travelling along +x: y < 0 is the right side.
    EXPECT_TRUE(curve->isFront(3, 3.0, -1.0));
    EXPECT_FALSE(curve->isFront(3, 3.0, 1.0));
    // A point on the line counts as front, and x = 7 shows that the whole line through sample 3
    // divides the sides, not just its neighbourhood.
    EXPECT_TRUE(curve->isFront(3, 7.0, 0.0));
    EXPECT_TRUE(curve->isFront(3, pt(3.0, -2.0)));
    EXPECT_FALSE(curve->isFront(99, 0.0, 0.0));

    // Sample 3 lies at (3, 0) and the curve runs along x, so its normal is the line x = 3. The
    // sample's own position does not count as lying in that direction.
    EXPECT_TRUE(curve->isInNormalDirection(3, 3.0, 5.0, 0.001));
    EXPECT_FALSE(curve->isInNormalDirection(3, 4.0, 5.0, 0.001));
    EXPECT_FALSE(curve->isInNormalDirection(3, 3.0, 0.0, 0.001));
}

TEST(PolyBezierCurveTest, OffsetCurveMovesToTheRight)
{
    auto curve = spline({pt(0, 0), pt(10, 0)});
    // A positive distance goes to the right of travel, a negative one to the left: 2 gives y = -2
    // and -1.5 gives y = 1.5.
    for (double d : {2.0, -1.5}) {
        auto offset = std::dynamic_pointer_cast<PolyBezierCurve>(curve->offsetCurve(d));
        ASSERT_TRUE(offset);
        const QList<cv::Mat> p = offset->getControlPoints();
        ASSERT_EQ(p.size(), 4);
        EXPECT_NEAR(cv::norm(p[0], pt(0, -d)), 0.0, 1e-12);
        EXPECT_NEAR(cv::norm(p[3], pt(10, -d)), 0.0, 1e-12);
        EXPECT_NEAR(p[1].at<double>(1), -d, 1e-12);
    }
}

} // namespace

} // namespace kvt_curves_PolyBezierCurveTest
