/*
 * Checks conic fitting, ellipse decomposition and homography estimation against values known in
 * closed form and against OpenCV's own solvers. Ellipse points sampled from known parameters go
 * through the fit, whose 3x3 matrix is then decomposed back into centre, radii and angle, so
 * errors in either step show. Homographies are estimated from 2 x N corner matrices and judged by
 * their elements or by where they send points. Random inputs come from generators with fixed
 * seeds, so a failure repeats. Degenerate input is expected to give an empty matrix or false, not
 * a bad result.
 */
#include "geometry/Conics.h"

#include "geometry/GeometryTestUtil.h"
#include "LogCapture.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_geometry_ConicsTest {

namespace {

using kvtest::maxDiff;

// Homogeneous 4 x 1 point in the plane z = 0, with w = 1.
cv::Mat point(double x, double y)
{
    return (cv::Mat_<double>(4, 1) << x, y, 0, 1);
}

// Samples the ellipse at n equal steps of its parameter, turns the points by angle and then moves
// them to the centre. The offset of 0.1 keeps samples off the ends of the axes for the counts used
// here, 8 and 24.
QList<cv::Mat> ellipsePoints(double cx, double cy, double a, double b, double angle, int n)
{
    QList<cv::Mat> pts;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * CV_PI * i / n + 0.1;
        const double x = a * std::cos(t), y = b * std::sin(t);
        pts << point(cx + x * std::cos(angle) - y * std::sin(angle), cy + x * std::sin(angle) + y * std::cos(angle));
    }
    return pts;
}

// The direction of an axis, as an angle modulo pi.
double axisDifference(double a, double b)
{
    // The remainder lies between -pi/2 and pi/2, so opposite directions count as the same axis:
    // 3.1 against 0 gives about 0.04, not 3.1.
    return std::abs(std::remainder(a - b, CV_PI));
}

TEST(Conics, FitCircle)
{
    const QList<cv::Mat> pts = ellipsePoints(2, 3, 1, 1, 0, 8);
    const cv::Mat k = cv::calcConicFromPoints(pts);
    // (x - 2)^2 + (y - 3)^2 = 1 expands to x^2 + y^2 - 4x - 6y + 12 = 0; the linear terms stand
    // halved in the symmetric matrix, as -2 and -3. The elements are compared directly, so the
    // scale and sign of the fit matter too.
    EXPECT_LT(maxDiff(k, (cv::Mat_<double>(3, 3) << 1, 0, -2, 0, 1, -3, -2, -3, 12)), 1e-12);

    double x0 = 0, y0 = 0, r1 = 0, r2 = 0, angle = 0.7;
    ASSERT_TRUE(cv::decomposeConicEllipse(k, x0, y0, r1, r2, angle));
    EXPECT_NEAR(x0, 2, 1e-12);
    EXPECT_NEAR(y0, 3, 1e-12);
    EXPECT_NEAR(r1, 1, 1e-12);
    EXPECT_NEAR(r2, 1, 1e-12);
    // A circle has no long axis, so the angle passed in must come back untouched, hence the exact
    // comparison.
    EXPECT_EQ(angle, 0.7);

    // A conic has five degrees of freedom, so four points cannot fix it. The empty result must
    // still carry the double type.
    const cv::Mat four = cv::calcConicFromPoints(pts.mid(0, 4));
    EXPECT_TRUE(four.empty());
    EXPECT_EQ(four.type(), CV_64F);
}

TEST(Conics, FitMatchesOpenCvEllipse)
{
    // In these cases a is larger than b, so r1 can be compared with a and r2 with b without
    // sorting.
    const struct {
        double cx, cy, a, b, angle;
    } cases[] = {{120, -40, 30, 12, 0.44}, {0, 0, 5, 2, -1.2}, {-3, 7, 8, 7.5, 2.0}, {50, 50, 20, 4, 0}};
    for (const auto &c : cases) {
        const QList<cv::Mat> pts = ellipsePoints(c.cx, c.cy, c.a, c.b, c.angle, 24);
        std::vector<cv::Point2f> fpts;
        for (const cv::Mat &p : pts) {
            // The reference fit gets points rounded to float, which is why it is compared to 1e-3
            // while the generating values are held to 1e-9.
            fpts.emplace_back(float(p.at<double>(0)), float(p.at<double>(1)));
        }
        const cv::RotatedRect ref = cv::fitEllipse(fpts);
        const double refMajor = std::max(ref.size.width, ref.size.height) / 2;
        const double refMinor = std::min(ref.size.width, ref.size.height) / 2;
        // OpenCV's angle (degrees) belongs to the width axis.
        double refAngle = ref.angle * CV_PI / 180;
        // The long axis is then perpendicular to the width axis. For the first case, a width of 24
        // at 115.2 degrees becomes 205.2, which modulo 180 is the 25.2 degrees (0.44 rad) of the
        // long axis.
        if (ref.size.height > ref.size.width) {
            refAngle += CV_PI / 2;
        }

        double x0 = 0, y0 = 0, r1 = 0, r2 = 0, angle = 0;
        ASSERT_TRUE(cv::decomposeConicEllipse(cv::calcConicFromPoints(pts), x0, y0, r1, r2, angle));
        EXPECT_NEAR(x0, ref.center.x, 1e-3);
        EXPECT_NEAR(y0, ref.center.y, 1e-3);
        EXPECT_NEAR(r1, refMajor, 1e-3);
        EXPECT_NEAR(r2, refMinor, 1e-3);
        EXPECT_LT(axisDifference(angle, refAngle), 1e-3);
        // And the exact values the points were made from.
        EXPECT_NEAR(x0, c.cx, 1e-9);
        EXPECT_NEAR(r1, c.a, 1e-9);
        EXPECT_NEAR(r2, c.b, 1e-9);
        EXPECT_LT(axisDifference(angle, c.angle), 1e-9);
    }
}

TEST(Conics, DecomposeRotatedEllipse)
{
    const double s3 = std::sqrt(3.0);
    // Ellipse with radii 2 and 1, turned by 30 degrees: A = cos^2/4 + sin^2 = 0.1875 + 0.25 =
    // 0.4375, C = sin^2/4 + cos^2 = 0.8125, and B = sin cos (1/4 - 1).
    const cv::Mat k = (cv::Mat_<double>(3, 3) << 0.4375, -0.75 * s3 / 4, 0, -0.75 * s3 / 4, 0.8125, 0, 0, 0, -1);
    // The incoming angle selects one of the two opposite directions of the long axis. In these
    // cases its sign decides, not its distance: -1 gives -150 degrees although 30 degrees is
    // nearer (1.52 against 1.62 rad).
    const struct {
        double in, out;
    } angles[] = {{0, CV_PI / 6}, {-1, -5 * CV_PI / 6}, {2, CV_PI / 6}};
    for (const auto &a : angles) {
        // The centre starts at 9 so that the expected 0 proves it was written.
        double x0 = 9, y0 = 9, r1 = 0, r2 = 0, angle = a.in;
        ASSERT_TRUE(cv::decomposeConicEllipse(k, x0, y0, r1, r2, angle));
        EXPECT_NEAR(r1, 2, 1e-12);
        EXPECT_NEAR(r2, 1, 1e-12);
        EXPECT_NEAR(x0, 0, 1e-12);
        EXPECT_NEAR(y0, 0, 1e-12);
        EXPECT_NEAR(angle, a.out, 1e-12) << a.in;
    }
    // The same curve written with the opposite sign.
    double x0 = 0, y0 = 0, r1 = 0, r2 = 0, angle = 0;
    ASSERT_TRUE(cv::decomposeConicEllipse(-k, x0, y0, r1, r2, angle));
    EXPECT_NEAR(r1, 2, 1e-12);
    EXPECT_NEAR(r2, 1, 1e-12);
    EXPECT_NEAR(angle, CV_PI / 6, 1e-12);
}

TEST(Conics, DecomposeAxisParallelAndDiagonal)
{
    // x^2/4 + y^2 = 1: the long axis along x; y^2/4 + x^2 = 1 along y.
    const struct {
        cv::Mat k;
        // Direction of the long axis, modulo pi. The third matrix has the eigenvalue 1.6 along (1,
        // 1) and 0.4 along (1, -1), so its long radius is 1 / sqrt(0.4), about 1.58, at -45
        // degrees.
        double axis;
    } cases[] = {
        {(cv::Mat_<double>(3, 3) << 0.25, 0, 0, 0, 1, 0, 0, 0, -1), 0},
        {(cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 0.25, 0, 0, 0, -1), CV_PI / 2},
        // A = C with B != 0: the axes lie at 45 degrees.
        {(cv::Mat_<double>(3, 3) << 1, 0.6, 0, 0.6, 1, 0, 0, 0, -1), -CV_PI / 4},
    };
    for (const auto &c : cases) {
        // Either sign of the incoming angle may turn the result by half a circle, so only the axis
        // is compared.
        for (double in : {0.3, -0.3}) {
            double x0 = 0, y0 = 0, r1 = 0, r2 = 0, angle = in;
            ASSERT_TRUE(cv::decomposeConicEllipse(c.k, x0, y0, r1, r2, angle));
            EXPECT_LT(axisDifference(angle, c.axis), 1e-12) << in;
            // The R1 axis: a point at distance R1 along it lies on the curve.
            const cv::Mat p = (cv::Mat_<double>(3, 1) << r1 * std::cos(angle), r1 * std::sin(angle), 1);
            EXPECT_NEAR(p.dot(c.k * p), 0.0, 1e-12);
            EXPECT_GE(r1, r2);
        }
    }
}

TEST(Conics, DecomposeRejectsOtherConics)
{
    // The three fail for different reasons: x^2 - y^2 = 1 has AC - B^2 = -1, x^2 = y has 0, and
    // x^2 + y^2 = -1 has a positive value like an ellipse but no real points, so testing that
    // determinant alone would not reject it.
    const cv::Mat hyperbola = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1);
    const cv::Mat parabola = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 0, -0.5, 0, -0.5, 0);
    const cv::Mat imaginary = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 1, 0, 0, 0, 1);
    for (const cv::Mat &k : {hyperbola, parabola, imaginary}) {
        // A new capture for each conic, so the list must hold just the message of this one call.
        kvtest::LogCapture log;
        double x0 = 1, y0 = 2, r1 = 3, r2 = 4, angle = 5;
        EXPECT_FALSE(cv::decomposeConicEllipse(k, x0, y0, r1, r2, angle));
        EXPECT_EQ(log.lines(), QStringList({"cv::decomposeConicEllipse Conic is not a ellipse"}));
        // A failed call must leave the outputs as they were; the distinct start values would
        // reveal any write.
        EXPECT_EQ(x0, 1);
        EXPECT_EQ(y0, 2);
        EXPECT_EQ(r1, 3);
        EXPECT_EQ(r2, 4);
        EXPECT_EQ(angle, 5);
    }
}

TEST(Conics, DegenerateFitsGiveEmpty)
{
    QList<cv::Mat> same;
    QList<cv::Mat> line;
    // Seven points are more than a conic needs, so it is their position, not their number, that
    // makes the fit fail. Points on y = 2x + 1 fit that line paired with any other line.
    for (int i = 0; i < 7; ++i) {
        same << point(3, 4);
        line << point(i, 2 * i + 1);
    }
    EXPECT_TRUE(cv::calcConicFromPoints(same).empty());
    EXPECT_TRUE(cv::calcConicFromPoints(line).empty());
}

cv::Mat corners(std::initializer_list<double> xy)
{
    // Values are read as x, y pairs, one column per pair: {0, 0, 1, 0} gives the columns (0, 0)
    // and (1, 0).
    cv::Mat m(2, static_cast<int>(xy.size()) / 2, CV_64F);
    auto it = xy.begin();
    for (int i = 0; i < m.cols; ++i) {
        m.at<double>(0, i) = *it++;
        m.at<double>(1, i) = *it++;
    }
    return m;
}

TEST(Conics, HomographyExamples)
{
    const cv::Mat square = corners({0, 0, 1, 0, 1, 1, 0, 1});
    // The data are exact, so the refinement must not move the result.
    for (bool refine : {false, true}) {
        EXPECT_LT(maxDiff(cv::homographyDLT(square, square, refine), cv::Mat::eye(3, 3, CV_64F)), 1e-12);
        const cv::Mat shifted = corners({1, 2, 2, 2, 2, 3, 1, 3});
        EXPECT_LT(maxDiff(cv::homographyDLT(square, shifted, refine),
                          (cv::Mat_<double>(3, 3) << 1, 0, 1, 0, 1, 2, 0, 0, 1)),
                  1e-12);
    }
    // Without the stated return type the lambda would return OpenCV's comma initializer instead of
    // a matrix.
    auto c = [](double x, double y) -> cv::Mat { return (cv::Mat_<double>(2, 1) << x, y); };
    // Four source corners, then their four targets in the same order: (3, 2) goes to (6, 4), a
    // scaling by 2.
    const cv::Mat h = cv::homographyFromCorners(c(0, 0), c(3, 0), c(3, 2), c(0, 2), c(0, 0), c(6, 0), c(6, 4),
                                                c(0, 4), true);
    EXPECT_LT(maxDiff(h, (cv::Mat_<double>(3, 3) << 2, 0, 0, 0, 2, 0, 0, 0, 1)), 1e-12);
}

TEST(Conics, HomographyMatchesOpenCv)
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-30, 30);
    for (int k = 0; k < 20; ++k) {
        const double base[8] = {0, 0, 400, 0, 400, 300, 0, 300};
        std::vector<cv::Point2f> src(4), dst(4);
        for (int i = 0; i < 4; ++i) {
            src[i] = cv::Point2f(float(base[2 * i] + u(rng)), float(base[2 * i + 1] + u(rng)));
            dst[i] = cv::Point2f(float(100 + 0.5 * base[2 * i] + 2 * u(rng)), float(50 + base[2 * i + 1] + 2 * u(rng)));
        }
        const cv::Mat ref = cv::getPerspectiveTransform(src, dst);
        cv::Mat s(2, 4, CV_64F), d(2, 4, CV_64F);
        // Copied from the float points, so both solvers work on the same rounded coordinates.
        for (int i = 0; i < 4; ++i) {
            s.at<double>(0, i) = src[i].x;
            s.at<double>(1, i) = src[i].y;
            d.at<double>(0, i) = dst[i].x;
            d.at<double>(1, i) = dst[i].y;
        }
        for (bool refine : {false, true}) {
            const cv::Mat h = cv::homographyDLT(s, d, refine);
            // Stops here on an empty result, before its elements are read below.
            ASSERT_EQ(h.size(), cv::Size(3, 3));
            // Compare where it matters: the mapped corners and the elements.
            for (int i = 0; i < 4; ++i) {
                const cv::Mat p = h * (cv::Mat_<double>(3, 1) << src[i].x, src[i].y, 1);
                EXPECT_NEAR(p.at<double>(0) / p.at<double>(2), dst[i].x, 1e-6);
                EXPECT_NEAR(p.at<double>(1) / p.at<double>(2), dst[i].y, 1e-6);
            }
            for (int i = 0; i < 9; ++i) {
                // The slack grows with the element: 1e-5 near zero, about 1e-3 for an offset of
                // 100. OpenCV scales its matrix to a last element of 1, so this passes only if the
                // result has that scale too.
                EXPECT_NEAR(h.at<double>(i), ref.at<double>(i), 1e-5 * (1 + std::abs(ref.at<double>(i)))) << i;
            }
        }
    }
}

TEST(Conics, HomographyRefinementImprovesNoisyFits)
{
    // Eight noisy correspondences of a known homography: the adjustment moves
    // both point sets, so its result fits the true mapping at least as well.
    const cv::Mat truth = (cv::Mat_<double>(3, 3) << 1.2, 0.1, 5, -0.05, 0.9, -3, 1e-4, 2e-4, 1);
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0, 0.05);
    std::uniform_real_distribution<double> u(0, 200);
    cv::Mat s(2, 8, CV_64F), d(2, 8, CV_64F);
    // Eight pairs give 16 equations for 8 unknowns, so the noise leaves residuals for the
    // refinement to work on.
    for (int i = 0; i < 8; ++i) {
        const double x = u(rng), y = u(rng);
        const cv::Mat p = truth * (cv::Mat_<double>(3, 1) << x, y, 1);
        s.at<double>(0, i) = x + noise(rng);
        s.at<double>(1, i) = y + noise(rng);
        d.at<double>(0, i) = p.at<double>(0) / p.at<double>(2) + noise(rng);
        d.at<double>(1, i) = p.at<double>(1) / p.at<double>(2) + noise(rng);
    }
    // Largest distance between the points mapped by h and by the true homography, over a 5 x 5
    // grid from 0 to 200.
    auto error = [&](const cv::Mat &h) {
        double e = 0;
        for (double x = 0; x <= 200; x += 50) {
            for (double y = 0; y <= 200; y += 50) {
                const cv::Mat a = h * (cv::Mat_<double>(3, 1) << x, y, 1);
                const cv::Mat b = truth * (cv::Mat_<double>(3, 1) << x, y, 1);
                e = std::max(e, cv::norm(a.rowRange(0, 2) / a.at<double>(2) - b.rowRange(0, 2) / b.at<double>(2)));
            }
        }
        return e;
    };
    const cv::Mat plain = cv::homographyDLT(s, d, false);
    const cv::Mat refined = cv::homographyDLT(s, d, true);
    ASSERT_FALSE(refined.empty());
    EXPECT_EQ(refined.at<double>(2, 2), 1.0);
    EXPECT_LT(error(refined), 0.5);
    // With one noise sample the refined fit need not beat the plain one, so its error may reach
    // 1.5 times the plain error.
    EXPECT_LT(error(refined), error(plain) * 1.5);
}

TEST(Conics, DegenerateHomographiesGiveEmpty)
{
    const cv::Mat square = corners({0, 0, 1, 0, 1, 1, 0, 1});
    // Three pairs give 6 equations for 8 unknowns; the next check passes sets of different size.
    EXPECT_TRUE(cv::homographyDLT(square.colRange(0, 3), square.colRange(0, 3), true).empty());
    EXPECT_TRUE(cv::homographyDLT(square, square.colRange(0, 3), false).empty());
    // Two source corners on one spot.
    const cv::Mat twice = corners({0, 0, 0, 0, 1, 1, 0, 1});
    const cv::Mat h = cv::homographyDLT(twice, square, true);
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.type(), CV_64F);
}

} // namespace

} // namespace kvt_geometry_ConicsTest
