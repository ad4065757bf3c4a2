#include "geometry/PlanesAndLines.h"

#include <gtest/gtest.h>

namespace {

cv::Mat p(double x, double y, double z, double w = 1.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, w);
}

TEST(PlanesAndLinesTest, TriangleNormal)
{
    const cv::Mat n = cv::triangleNormal(p(0, 0, 0), p(1, 0, 0), p(0, 1, 0));
    ASSERT_EQ(n.size(), cv::Size(1, 4));
    EXPECT_EQ(cv::norm(n, p(0, 0, 1, 0), cv::NORM_INF), 0.0);
    // Corner order flips it; size and position do not matter.
    const cv::Mat flipped = cv::triangleNormal(p(5, 5, 5), p(5, 7, 5), p(9, 5, 5));
    EXPECT_NEAR(cv::norm(flipped, p(0, 0, -1, 0), cv::NORM_INF), 0.0, 1e-15);
    const cv::Mat collinear = cv::triangleNormal(p(0, 0, 0), p(1, 1, 1), p(2, 2, 2));
    EXPECT_TRUE(collinear.empty());
    EXPECT_EQ(collinear.type(), CV_64F);
    EXPECT_TRUE(cv::triangleNormal(p(1, 2, 3), p(1, 2, 3), p(4, 0, 0)).empty());
}

TEST(PlanesAndLinesTest, TriangleRayIntersection)
{
    const cv::Mat a = p(0, 0, 0), b = p(1, 0, 0), c = p(0, 1, 0);
    const cv::Mat hit = cv::triangleRayIntersection(a, b, c, p(0.25, 0.25, 1), p(0, 0, -1, 0));
    ASSERT_FALSE(hit.empty());
    EXPECT_NEAR(cv::norm(hit, p(0.25, 0.25, 0), cv::NORM_INF), 0.0, 1e-15);
    EXPECT_TRUE(cv::triangleRayIntersection(a, b, c, p(0.25, 0.25, 1), p(0, 0, 1, 0)).empty());
    EXPECT_TRUE(cv::triangleRayIntersection(a, b, c, p(0.6, 0.6, 1), p(0, 0, -1, 0)).empty());
    EXPECT_TRUE(cv::triangleRayIntersection(a, b, c, p(0.25, 0.25, 0), p(0, 0, -1, 0)).empty());
    // Parallel to the plane.
    EXPECT_TRUE(cv::triangleRayIntersection(a, b, c, p(0.25, 0.25, 1), p(1, 0, 0, 0)).empty());
    // From below, through the other face.
    EXPECT_FALSE(cv::triangleRayIntersection(a, b, c, p(0.1, 0.1, -2), p(0, 0, 3, 0)).empty());
}

} // namespace
