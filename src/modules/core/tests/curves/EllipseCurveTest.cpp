/*
 * Tests the ellipse curve in both directions. updateCurve fits centre, radii and angle to five
 * control points and leaves radii and angle alone when it fails; createHandles goes the other way
 * and replaces the control points with five points computed from those parameters. The setters
 * write the parameters directly, so isInside and createHandles work without a fit before them.
 */
#include "curves/EllipseCurve.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace kvt_curves_EllipseCurveTest {

namespace {

cv::Mat pt(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

std::shared_ptr<EllipseCurve> ellipse()
{
    return std::dynamic_pointer_cast<EllipseCurve>(Curve::create(2));
}

// Makes n points of an ellipse with half axes a and b, turned by rot about (cx, cy). The heights
// differ from point to point, so a test can tell whose height the centre takes: the first one's.
QList<cv::Mat> onEllipse(double cx, double cy, double a, double b, double rot, double z, int n, double start)
{
    QList<cv::Mat> points;
    for (int i = 0; i < n; ++i) {
        // Odd points are shifted by 0.3 rad so the spacing is uneven; with n = 5 and start 0.1 the
        // first two lie at 0.1 and about 1.66.
        const double t = start + i * 2 * M_PI / n + 0.3 * (i % 2);
        const double x = a * std::cos(t);
        const double y = b * std::sin(t);
        points.append(pt(cx + x * std::cos(rot) - y * std::sin(rot), cy + x * std::sin(rot) + y * std::cos(rot),
                         i == 0 ? z : z + i));
    }
    return points;
}

TEST(EllipseCurveTest, CircleThroughFivePoints)
{
    auto e = ellipse();
    // A circle has no major axis to take an angle from, so the fit must leave this value as it
    // was.
    e->setAngle(0.25);
    e->setControlPoints(onEllipse(3, -1, 2.5, 2.5, 0, 7, 5, 0.1));
    ASSERT_TRUE(e->updateCurve());
    EXPECT_NEAR(e->getR1(), 2.5, 1e-9);
    EXPECT_NEAR(e->getR2(), 2.5, 1e-9);
    EXPECT_NEAR(cv::norm(e->getCenter(), pt(3, -1, 7)), 0.0, 1e-9);
    EXPECT_EQ(e->getAngle(), 0.25);
    EXPECT_NEAR(e->getLength(), 2 * M_PI * 2.5, 1e-9);
}

TEST(EllipseCurveTest, FitAgreesWithOpenCv)
{
    struct Case {
        double cx, cy, a, b, rot;
    } cases[] = {{1, 2, 4, 2, 0.0}, {1, 2, 4, 2, 0.6}, {-50, 30, 10, 3, -1.1}, {0, 0, 1, 0.9, 2.0}};
    for (const Case &c : cases) {
        const QList<cv::Mat> points = onEllipse(c.cx, c.cy, c.a, c.b, c.rot, 5, 5, 0.2);
        auto e = ellipse();
        e->setControlPoints(points);
        ASSERT_TRUE(e->updateCurve());
        std::vector<cv::Point2f> cvPoints;
        for (const cv::Mat &p : points)
            cvPoints.emplace_back(float(p.at<double>(0)), float(p.at<double>(1)));
        const cv::RotatedRect reference = cv::fitEllipse(cvPoints);
        // The points go to OpenCV as float, so the allowance grows with the coordinates: 0.004 for
        // the first case, 0.051 for the one centred at x = -50.
        const double tol = 1e-3 * std::max(c.a, std::abs(c.cx) + 1);
        EXPECT_NEAR(e->getCenter().at<double>(0), reference.center.x, tol);
        EXPECT_NEAR(e->getCenter().at<double>(1), reference.center.y, tol);
        EXPECT_EQ(e->getCenter().at<double>(2), 5.0);
        // RotatedRect holds full axis lengths in either order, hence the factor 2 and the max and
        // min.
        EXPECT_NEAR(2 * e->getR1(), std::max(reference.size.width, reference.size.height), tol);
        EXPECT_NEAR(2 * e->getR2(), std::min(reference.size.width, reference.size.height), tol);
        EXPECT_NEAR(e->getR1(), c.a, 1e-6);
        EXPECT_NEAR(e->getR2(), c.b, 1e-6);
        // The major axis lies along the angle (modulo a half turn).
        const double diff = std::remainder(e->getAngle() - c.rot, M_PI);
        // remainder folds the difference into -pi/2 to pi/2: a fitted angle of 2.0 - pi against
        // 2.0 gives 0.
        EXPECT_NEAR(diff, 0.0, 1e-6);
    }
}

TEST(EllipseCurveTest, TooFewOrCollinearPointsChangeNothing)
{
    auto e = ellipse();
    e->setR1(3);
    e->setR2(1);
    e->setAngle(0.5);
    e->setControlPoints({pt(0, 0), pt(1, 1), pt(2, 2), pt(3, 3)});
    EXPECT_FALSE(e->updateCurve());
    // Five points on one line determine no ellipse, although their number would do.
    e->setControlPoints({pt(0, 0), pt(1, 1), pt(2, 2), pt(3, 3), pt(4, 4)});
    EXPECT_FALSE(e->updateCurve());
    EXPECT_EQ(e->getR1(), 3.0);
    EXPECT_EQ(e->getR2(), 1.0);
    EXPECT_EQ(e->getAngle(), 0.5);
}

TEST(EllipseCurveTest, HandlesLieOnTheEllipse)
{
    auto fresh = ellipse();
    ASSERT_TRUE(fresh->createHandles());
    ASSERT_EQ(fresh->getControlPoints().size(), 5);
    for (const cv::Mat &h : fresh->getControlPoints())
        EXPECT_NEAR(cv::norm(h, pt(0, 0)), 0.0, 1e-12);

    auto e = ellipse();
    e->setCenter(pt(2, 3, 4));
    e->setR1(5);
    e->setR2(2);
    e->setAngle(M_PI / 2);
    ASSERT_TRUE(e->createHandles());
    const QList<cv::Mat> handles = e->getControlPoints();
    ASSERT_EQ(handles.size(), 5);
    // 180 degrees: (0, -R2) of the frame, turned by 90 degrees: (+R2, 0).
    EXPECT_NEAR(cv::norm(handles[2], pt(4, 3, 4)), 0.0, 1e-12);
    for (const cv::Mat &h : handles) {
        EXPECT_EQ(h.at<double>(2), 4.0);
        const double x = h.at<double>(0) - 2;
        const double y = h.at<double>(1) - 3;
        // Local axes: x along (0, 1), y along (-1, 0).
        const double lx = y;
        // Turns the offset back by 90 degrees: handle 2 is off by (2, 0), which gives lx = 0, ly =
        // -2 and 4 / 4 = 1.
        const double ly = -x;
        EXPECT_NEAR(lx * lx / 25 + ly * ly / 4, 1.0, 1e-12);
    }
    // Refitting the handles gives the same ellipse back.
    ASSERT_TRUE(e->updateCurve());
    EXPECT_NEAR(e->getR1(), 5, 1e-9);
    EXPECT_NEAR(e->getR2(), 2, 1e-9);
}

TEST(EllipseCurveTest, Inside)
{
    auto e = ellipse();
    e->setCenter(pt(1, 1, 9));
    e->setR1(4);
    e->setR2(2);
    e->setAngle(M_PI / 6);
    const double c = std::cos(M_PI / 6);
    const double s = std::sin(M_PI / 6);
    EXPECT_TRUE(e->isInside(pt(1, 1)));
    // The height is ignored: the centre lies at 9, the query at -5. (c, s) points along the major
    // axis, so 3.999 falls short of R1 = 4 and 4.04 exceeds it.
    EXPECT_TRUE(e->isInside(pt(1 + 3.999 * c, 1 + 3.999 * s, -5)));
    EXPECT_FALSE(e->isInside(pt(1 + 4.04 * c, 1 + 4.04 * s)));
    EXPECT_TRUE(e->isInside(pt(1 - 1.99 * s, 1 + 1.99 * c)));
    EXPECT_FALSE(e->isInside(pt(1 - 2.02 * s, 1 + 2.02 * c)));
}

} // namespace

} // namespace kvt_curves_EllipseCurveTest
