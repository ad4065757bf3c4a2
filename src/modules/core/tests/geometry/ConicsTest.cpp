#include "geometry/Conics.h"

#include "elements/LogCapture.h"

#include <gtest/gtest.h>

namespace {

cv::Mat p(double x, double y)
{
    return (cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0);
}

TEST(ConicsTest, CircleFitAndDecomposition)
{
    EXPECT_TRUE(cv::calcConicFromPoints({p(0, 0), p(1, 0), p(0, 1), p(1, 1)}).empty());
    QList<cv::Mat> points;
    for (int i = 0; i < 8; ++i)
        points.append(p(2 + std::cos(i * M_PI / 4), 3 + std::sin(i * M_PI / 4)));
    const cv::Mat K = cv::calcConicFromPoints(points);
    const cv::Mat expected = (cv::Mat_<double>(3, 3) << 1, 0, -2, 0, 1, -3, -2, -3, 12);
    ASSERT_EQ(K.size(), cv::Size(3, 3));
    EXPECT_NEAR(cv::norm(K, expected, cv::NORM_INF), 0.0, 1e-9);

    double x0 = 0, y0 = 0, r1 = 0, r2 = 0, angle = 0.7;
    ASSERT_TRUE(cv::decomposeConicEllipse(K, x0, y0, r1, r2, angle));
    EXPECT_NEAR(x0, 2, 1e-9);
    EXPECT_NEAR(y0, 3, 1e-9);
    EXPECT_NEAR(r1, 1, 1e-9);
    EXPECT_NEAR(r2, 1, 1e-9);
    EXPECT_EQ(angle, 0.7);
}

TEST(ConicsTest, RotatedEllipseAngleFollowsTheIncomingSign)
{
    const double A = 0.4375, B = -0.75 * std::sqrt(3.0) / 2, Cc = 0.8125;
    const cv::Mat K = (cv::Mat_<double>(3, 3) << A, B / 2, 0, B / 2, Cc, 0, 0, 0, -1);
    for (const auto &[in, out] : {std::pair<double, double>{0.0, M_PI / 6}, {-1.0, -5 * M_PI / 6}}) {
        double x0 = 9, y0 = 9, r1 = 0, r2 = 0, angle = in;
        ASSERT_TRUE(cv::decomposeConicEllipse(K, x0, y0, r1, r2, angle));
        EXPECT_NEAR(r1, 2, 1e-12);
        EXPECT_NEAR(r2, 1, 1e-12);
        EXPECT_NEAR(x0, 0, 1e-12);
        EXPECT_NEAR(y0, 0, 1e-12);
        EXPECT_NEAR(angle, out, 1e-12);
    }
}

TEST(ConicsTest, OtherConicsAreRefused)
{
    const cv::Mat hyperbola = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1);
    const cv::Mat parabola = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 0, -0.5, 0, -0.5, 0);
    const cv::Mat imaginary = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 1, 0, 0, 0, 1);
    for (const cv::Mat &K : {hyperbola, parabola, imaginary}) {
        LogCapture log;
        double x0 = 5, y0 = 6, r1 = 7, r2 = 8, angle = 9;
        EXPECT_FALSE(cv::decomposeConicEllipse(K, x0, y0, r1, r2, angle));
        EXPECT_TRUE(log.contains("Conic is not a ellipse"));
        EXPECT_EQ(x0, 5);
        EXPECT_EQ(r1, 7);
        EXPECT_EQ(angle, 9);
    }
}

} // namespace
