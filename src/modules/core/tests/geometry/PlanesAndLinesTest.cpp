/*
 * Checks plane, line and triangle functions against values worked out by hand and, for random
 * inputs, against a second way of computing the same result. The maxDiff helper reduces a
 * comparison to one number held against a tolerance, while homogeneous results whose scale is free
 * go through proportional. Several degenerate inputs are expected to give an empty matrix. Each
 * random test seeds its own generator, so the tests share no state and can run in any order.
 */
#include "geometry/PlanesAndLines.h"

#include "geometry/GeometryTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_geometry_PlanesAndLinesTest {

namespace {

using kvtest::maxDiff;
using kvtest::col;

// Proportional up to a nonzero factor.
bool proportional(const cv::Mat &a, const cv::Mat &b, double tol)
{
    // Dividing by the norm removes the size of the factor but not its sign, which is why ub is
    // tried both ways: (1, 2) and (-2, -4) match through -ub.
    const double na = cv::norm(a), nb = cv::norm(b);
    // A zero matrix has no direction to compare, so it matches nothing, not even another zero
    // matrix.
    if (na == 0 || nb == 0) {
        return false;
    }
    const cv::Mat ua = a / na, ub = b / nb;
    return std::min(maxDiff(ua, ub), maxDiff(ua, -ub)) < tol;
}

TEST(PlanesAndLines, PlueckerForms)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int k = 0; k < 10; ++k) {
        // For k = 0, 3, 6, 9 x gets a random fourth coordinate, and for k = 0, 4, 8 y is a point
        // at infinity; k = 0 covers both at once.
        const cv::Mat x = col({u(rng), u(rng), u(rng), k % 3 ? 1.0 : u(rng)});
        const cv::Mat y = col({u(rng), u(rng), u(rng), k % 4 ? 1.0 : 0.0});
        const cv::Mat l = cv::PlueckerMatrix(x, y);
        EXPECT_LT(maxDiff(l, -l.t()), 1e-15);

        const cv::Vec3d xe(x.at<double>(0), x.at<double>(1), x.at<double>(2));
        const cv::Vec3d ye(y.at<double>(0), y.at<double>(1), y.at<double>(2));
        // With both fourth coordinates 1 this is ye - xe. The weights keep it valid for scaled
        // points, and for y at infinity it becomes a multiple of ye.
        const cv::Vec3d d = x.at<double>(3) * ye - y.at<double>(3) * xe;
        const cv::Vec3d m = xe.cross(ye);
        const cv::Mat line6 = col({d[0], d[1], d[2], m[0], m[1], m[2]});
        EXPECT_LT(maxDiff(cv::PlueckerMatrixLine(line6), l), 1e-12);

        // The product holds the moment first and the direction second, the reverse of the order in
        // line6.
        const cv::Mat join = cv::PlueckerPointJacobian(x) * y;
        EXPECT_LT(maxDiff(join, col({m[0], m[1], m[2], d[0], d[1], d[2]})), 1e-12);
    }
    // The line through the origin along x meets the plane x = 0.5 at (0.5, 0, 0).
    const cv::Mat p = cv::PlueckerMatrix(col({0, 0, 0, 1}), col({1, 0, 0, 1})) * col({1, 0, 0, -0.5});
    EXPECT_TRUE(proportional(p, col({0.5, 0, 0, 1}), 1e-15));
}

TEST(PlanesAndLines, HessianFormAndDistances)
{
    // Each column is a plane. (0, 0, 2, 4) becomes (0, 0, -1, -2): the normal gets length 1 and
    // the sign is turned so that the offset is not positive. The third column has offset 0 and
    // keeps its sign.
    cv::Mat planes = (cv::Mat_<double>(4, 3) << 0, 0, 0, 0, 0, 0, 2, 2, -2, 4, -4, 0);
    cv::normalizeHessian(planes);
    EXPECT_EQ(maxDiff(planes, (cv::Mat_<double>(4, 3) << 0, 0, 0, 0, 0, 0, -1, 1, -1, -2, -2, 0)), 0.0);

    cv::Mat plane = col({0, 0, 2, -4});
    cv::Mat points = (cv::Mat_<double>(3, 2) << 0, 0, 0, 0, 5, -1);
    // The plane is z = 2, and the points at z = 5 and z = -1 lie on opposite sides yet both give
    // 3, so distances carry no sign. The call also normalizes plane in place.
    const cv::Mat d = cv::planeDistances(points, plane);
    EXPECT_EQ(maxDiff(d, (cv::Mat_<double>(1, 2) << 3, 3)), 0.0);
    EXPECT_EQ(maxDiff(plane, col({0, 0, 1, -2})), 0.0);

    // One plane per point, and homogeneous points divided in place.
    cv::Mat twoPlanes = (cv::Mat_<double>(4, 2) << 1, 0, 0, 3, 0, 0, 0, 0);
    cv::Mat hom = (cv::Mat_<double>(4, 2) << 4, 2, 0, 6, 0, 0, 2, 2);
    // The second plane (0, 3, 0, 0) must be normalized as well: its raw product with the divided
    // point (1, 3, 0, 1) would be 9, not 3.
    EXPECT_EQ(maxDiff(cv::planeDistances(hom, twoPlanes), (cv::Mat_<double>(1, 2) << 2, 3)), 0.0);
    EXPECT_EQ(maxDiff(hom, (cv::Mat_<double>(4, 2) << 2, 1, 0, 3, 0, 0, 1, 1)), 0.0);

    // A plane without a normal is left alone, never NaN.
    cv::Mat flat = col({0, 0, 0, 1});
    cv::normalizeHessian(flat);
    EXPECT_EQ(maxDiff(flat, col({0, 0, 0, 1})), 0.0);
}

TEST(PlanesAndLines, PlaneIntersections)
{
    const cv::Mat x = cv::planeIntersection(col({1, 0, 0, -1}), col({0, 1, 0, -2}), col({0, 0, 1, -3}));
    EXPECT_TRUE(proportional(x, col({1, 2, 3, 1}), 1e-15));

    // Random planes against a plain 3x3 solve.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int k = 0; k < 10; ++k) {
        cv::Mat n(3, 3, CV_64F), dd(3, 1, CV_64F);
        cv::Mat pl[3];
        for (int i = 0; i < 3; ++i) {
            pl[i] = col({u(rng), u(rng), u(rng), u(rng)});
            for (int j = 0; j < 3; ++j) {
                n.at<double>(i, j) = pl[i].at<double>(j);
            }
            // A plane n.x + d = 0 means n.x = -d, hence the minus on the right-hand side.
            dd.at<double>(i) = -pl[i].at<double>(3);
        }
        cv::Mat ref;
        cv::solve(n, dd, ref);
        cv::Mat h = cv::planeIntersection(pl[0], pl[1], pl[2]);
        h /= h.at<double>(3);
        EXPECT_LT(maxDiff(h.rowRange(0, 3), ref), 1e-9);
    }
    // The line of two planes parallel to the third: a point at infinity.
    const cv::Mat inf = cv::planeIntersection(col({1, 0, 0, -1}), col({0, 1, 0, -2}), col({1, 0, 0, -5}));
    // The planes x = 1 and x = 5 never meet, so the fourth coordinate must vanish.
    EXPECT_EQ(inf.at<double>(3), 0.0);

    // From the origin, twice the direction (1, 0, 1) reaches z = 2. The next ray starts above the
    // plane with a direction of length 3, so directions need not be unit vectors. The last one
    // runs parallel to the plane and gives an empty matrix.
    EXPECT_LT(maxDiff(cv::planeRayIntersection(col({0, 0, 1, -2}), col({0, 0, 0, 1}), col({1, 0, 1, 0})),
                      col({2, 0, 2, 1})),
              1e-15);
    EXPECT_LT(maxDiff(cv::planeRayIntersection(col({0, 0, 1, -2}), col({1, 1, 5, 1}), col({0, 0, -3, 0})),
                      col({1, 1, 2, 1})),
              1e-15);
    EXPECT_TRUE(cv::planeRayIntersection(col({0, 0, 1, -2}), col({0, 0, 0, 1}), col({1, 0, 0, 0})).empty());
}

TEST(PlanesAndLines, LinesAndDistances)
{
    // Skew lines give the middle of their shortest connection, here from (0, 0, 0) to (0, 0, 2).
    // The second foot has y = 0 although its line is given by points at y = 1 and 2, so the
    // arguments stand for endless lines, not segments.
    const cv::Mat m = cv::intersectLines3D(col({0, 0, 0}), col({1, 0, 0}), col({0, 1, 2}), col({0, 2, 2}));
    EXPECT_LT(maxDiff(m, col({0, 0, 1})), 1e-15);
    const cv::Mat h = cv::intersectLines3D(col({0, 0, 0, 1}), col({2, 0, 0, 1}), col({1, 1, 2, 1}), col({1, 3, 2, 1}));
    EXPECT_LT(maxDiff(h, col({1, 0, 1, 1})), 1e-15);
    // Crossing lines meet in their common point.
    EXPECT_LT(maxDiff(cv::intersectLines3D(col({0, 0, 0}), col({2, 2, 2}), col({2, 0, 0}), col({0, 2, 2})),
                      col({1, 1, 1})),
              1e-15);
    EXPECT_TRUE(cv::intersectLines3D(col({0, 0, 0}), col({1, 0, 0}), col({0, 1, 0}), col({3, 1, 0})).empty());
    EXPECT_TRUE(cv::intersectLines3D(col({0, 0, 0}), col({0, 0, 0}), col({0, 1, 0}), col({3, 1, 0})).empty());
    EXPECT_TRUE(cv::intersectLines3D(cv::Mat(), col({0, 0, 0}), col({0, 1, 0}), col({3, 1, 0})).empty());

    EXPECT_DOUBLE_EQ(cv::computeDistPointLine3D(0, 0, 0, 1, 0, 0, 5, 3, 4), 5.0);
    // Both line points coincide, so what remains is the distance to that point: sqrt(9 + 16 + 0) =
    // 5.
    EXPECT_DOUBLE_EQ(cv::computeDistPointLine3D(1, 1, 1, 1, 1, 1, 4, 5, 1), 5.0);
}

TEST(PlanesAndLines, Triangles)
{
    const cv::Mat a = col({0, 0, 0}), b = col({1, 0, 0}), c = col({0, 1, 0});
    // The fourth coordinate is 0 because a normal is a direction. Its sign follows the vertex
    // order, so swapping b and c flips it.
    EXPECT_EQ(maxDiff(cv::triangleNormal(a, b, c), col({0, 0, 1, 0})), 0.0);
    EXPECT_EQ(maxDiff(cv::triangleNormal(a, c, b), col({0, 0, -1, 0})), 0.0);
    EXPECT_TRUE(cv::triangleNormal(a, b, col({3, 0, 0})).empty());
    EXPECT_TRUE(cv::triangleNormal(a, a, a).empty());
    EXPECT_EQ(cv::triangleNormal(a, a, a).type(), CV_64F);

    // A hit needs a positive ray parameter: the second ray would meet the plane behind its origin.
    // The third misses because 0.6 + 0.6 exceeds 1. The last row shows that homogeneous input
    // gives a homogeneous hit.
    const struct {
        cv::Mat origin, dir;
        bool hit;
        cv::Mat at;
    } rays[] = {
        {col({0.25, 0.25, 1}), col({0, 0, -1}), true, col({0.25, 0.25, 0})},
        {col({0.25, 0.25, 1}), col({0, 0, 1}), false, cv::Mat()},
        {col({0.6, 0.6, 1}), col({0, 0, -1}), false, cv::Mat()},
        {col({0.25, 0.25, -2}), col({0, 0, 4}), true, col({0.25, 0.25, 0})}, // the back face
        {col({0.25, 0.25, 0}), col({0, 0, -1}), false, cv::Mat()},           // starts on it
        {col({5, 5, 5}), col({1, 1, 0}), false, cv::Mat()},                  // parallel
        {col({1, 0, 1}), col({0, 0, -1}), true, col({1, 0, 0})},              // a corner
        {col({0.25, 0.25, 1, 1}), col({0, 0, -2, 0}), true, col({0.25, 0.25, 0, 1})},
    };
    for (const auto &r : rays) {
        const cv::Mat p = cv::triangleRayIntersection(a, b, c, r.origin, r.dir);
        EXPECT_EQ(p.empty(), !r.hit);
        if (r.hit && !p.empty()) {
            EXPECT_LT(maxDiff(p, r.at), 1e-15);
        }
    }
}

} // namespace

} // namespace kvt_geometry_PlanesAndLinesTest
