/*
 * Checks helpers that build, repair, invert and combine 3x3 and 4x4 motion matrices, and the
 * precision estimate for a point measured from a relative pose. Most expectations are identities,
 * such as a matrix times its inverse, or a second route to the same result through Pose2Motion or
 * CovMidPoint. Many helpers write into a matrix passed by the caller, so the tests also look at
 * what must survive there: size, translation column and untouched input. Tolerances separate the
 * two kinds of promise: a difference of exactly 0.0 means the values were not recomputed or follow
 * the same arithmetic, while small bounds allow rounding.
 */
#include "geometry/Motions.h"

#include "geometry/GeometryTestUtil.h"
#include "geometry/PoseCovariance.h"
#include "geometry/Poses.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_geometry_MotionsTest {

namespace {

using kvtest::maxDiff;

// Reference 4x4 motion from a translation and three angles in radians. Its rotation is compared
// with the elementary rotations in a test of its own below.
cv::Mat_<double> motionOf(double x, double y, double z, double roll, double pitch, double yaw)
{
    return Pose2Motion((cv::Mat_<double>(6, 1) << x, y, z, roll, pitch, yaw), false);
}

cv::Mat_<double> diag3(double a, double b, double c)
{
    return (cv::Mat_<double>(3, 3) << a, 0, 0, 0, b, 0, 0, 0, c);
}

TEST(Motions, CheckOnlyLogsNonOrthogonalColumns)
{
    {
        kvtest::LogCapture log;
        cv::Mat_<double> m = motionOf(1, 2, 3, 0.3, -1.1, 2.9);
        // A deep copy is needed, since assigning a matrix would share its data and the comparison
        // could never fail.
        const cv::Mat_<double> before = m.clone();
        cv::forceRotation(m, true);
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_EQ(maxDiff(m, before), 0.0);
    }
    {
        kvtest::LogCapture log;
        cv::Mat_<double> m = cv::Mat_<double>::eye(3, 3);
        m(1, 0) = 1e-9; // c0 . c1 = 1e-9
        const cv::Mat_<double> before = m.clone();
        // With true the call reports and does not repair: the matrix must come back unchanged even
        // though a line was logged.
        cv::forceRotation(m, true);
        EXPECT_EQ(log.lines(), QStringList({"CheckOrthogonality:  1e-09 0 0"}));
        EXPECT_EQ(maxDiff(m, before), 0.0);
    }
}

TEST(Motions, ForceRotationRepairsOnlyWhatNeedsIt)
{
    {
        // A uniformly scaled block becomes the rotation; the translation stays.
        kvtest::LogCapture log;
        cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
        // The sub-matrix shares its data with m, so this scales the upper left block in place.
        m(cv::Rect(0, 0, 3, 3)) *= 1.001;
        m(0, 3) = 5;
        m(1, 3) = -6;
        m(2, 3) = 7;
        cv::forceRotation(m, false);
        EXPECT_EQ(log.lines(), QStringList({"*** Force Rotation - Singular values:  1.001 1.001 1.001"}));
        cv::Mat_<double> expected = cv::Mat_<double>::eye(4, 4);
        expected(0, 3) = 5;
        expected(1, 3) = -6;
        expected(2, 3) = 7;
        EXPECT_LT(maxDiff(m, expected), 1e-15);
    }
    {
        // A reflection with unit singular values is left alone.
        kvtest::LogCapture log;
        cv::Mat_<double> m = diag3(1, 1, -1);
        cv::forceRotation(m, false);
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_EQ(maxDiff(m, diag3(1, 1, -1)), 0.0);
    }
    {
        // The singular values are 2, 1 and 1. Setting them to 1 keeps the sign of the last axis,
        // so the result is still a reflection with determinant -1.
        cv::Mat_<double> m = diag3(2, 1, -1);
        cv::forceRotation(m, false);
        EXPECT_LT(maxDiff(m, diag3(1, 1, -1)), 1e-15);
    }
    {
        // A rotation that went through floating-point arithmetic is already
        // proper: untouched and silent.
        kvtest::LogCapture log;
        // The product of two rotations is orthonormal only up to rounding. Exact equality below
        // shows that such tiny errors do not trigger a repair.
        cv::Mat_<double> m = motionOf(1, 2, 3, 0.7, 0.2, -2.5) * motionOf(0, 0, 0, -1.3, 0.9, 0.4);
        const cv::Mat_<double> before = m.clone();
        cv::forceRotation(m, false);
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_EQ(maxDiff(m, before), 0.0);
    }
    {
        // A drifted rotation comes back orthonormal and close to where it was.
        cv::Mat_<double> m = motionOf(1, 2, 3, 0.7, 0.2, -2.5);
        const cv::Mat_<double> exact = m.clone();
        // Errors of 1e-4 and 2e-4 are large enough to be repaired. The result may move from the
        // exact rotation by at most 3e-4 per element, and the translation not at all.
        m(0, 1) += 1e-4;
        m(2, 0) -= 2e-4;
        cv::forceRotation(m, false);
        const cv::Mat r = m(cv::Rect(0, 0, 3, 3));
        EXPECT_LT(maxDiff(r * r.t(), cv::Mat::eye(3, 3, CV_64F)), 1e-14);
        EXPECT_NEAR(cv::determinant(r), 1.0, 1e-14);
        EXPECT_LT(maxDiff(m, exact), 3e-4);
        EXPECT_EQ(maxDiff(m.col(3), exact.col(3)), 0.0);
    }
    {
        // A matrix too small to hold a 3x3 block is left alone in both modes.
        cv::Mat_<double> m = (cv::Mat_<double>(2, 2) << 3, 1, 2, 5);
        const cv::Mat_<double> before = m.clone();
        cv::forceRotation(m, false);
        cv::forceRotation(m, true);
        EXPECT_EQ(maxDiff(m, before), 0.0);
    }
}

TEST(Motions, InverseMotionRigidAndScaled)
{
    const cv::Mat_<double> rigid = motionOf(10, -20, 3.5, 0.4, -0.3, 2.2);
    const cv::Mat_<double> eye = cv::Mat_<double>::eye(4, 4);
    // Multiplying from both sides checks the rotation and the translation of the inverse; the
    // general matrix inverse below serves as an independent reference.
    EXPECT_LT(maxDiff(cv::getInverseMotion(rigid, false) * rigid, eye), 1e-13);
    EXPECT_LT(maxDiff(rigid * cv::getInverseMotion(rigid, false), eye), 1e-13);
    // Allowing for a scale must make no difference when the scale is 1.
    EXPECT_LT(maxDiff(cv::getInverseMotion(rigid, true), cv::getInverseMotion(rigid, false)), 1e-13);
    EXPECT_LT(maxDiff(cv::getInverseMotion(rigid, false), rigid.inv()), 1e-13);

    for (double s : {0.25, 3.0, 1000.0}) {
        cv::Mat_<double> scaled = rigid.clone();
        // With block s * R the inverse has block R^T / s, so a plain transpose would leave a
        // factor s * s in the product, 9 for s = 3.
        scaled(cv::Rect(0, 0, 3, 3)) *= s;
        EXPECT_LT(maxDiff(cv::getInverseMotion(scaled, true) * scaled, eye), 1e-12) << s;
    }
    // The bottom row of the input is ignored.
    cv::Mat_<double> odd = rigid.clone();
    odd(3, 0) = 7;
    EXPECT_EQ(maxDiff(cv::getInverseMotion(odd, false), cv::getInverseMotion(rigid, false)), 0.0);
    // A 3x3 input is no motion, and the result is an empty matrix.
    EXPECT_TRUE(cv::getInverseMotion(cv::Mat_<double>(3, 3, 0.0), false).empty());
}

TEST(Motions, NormOfFirstChannel)
{
    EXPECT_DOUBLE_EQ(cv::getNorm((cv::Mat_<double>(2, 2) << 1, 2, 3, 4)), std::sqrt(30.0));
    // The second channel holds 100s, which would dominate the result if they counted; 3 and 4
    // alone give 5.
    EXPECT_DOUBLE_EQ(cv::getNorm((cv::Mat_<cv::Vec2d>(1, 2) << cv::Vec2d(3, 100), cv::Vec2d(4, 100))),
                     5.0);
    EXPECT_DOUBLE_EQ(cv::getNorm((cv::Mat_<float>(1, 2) << 6, 8)), 10.0);
    EXPECT_EQ(cv::getNorm(cv::Mat()), 0.0);
}

TEST(Motions, RotationBetweenDirections)
{
    cv::Mat_<double> r;
    // The second vector is twice the first, so their cross product is zero and gives no axis. The
    // identity is expected.
    cv::getRotationBetween(1, 2, 3, 2, 4, 6, r);
    EXPECT_LT(maxDiff(r, cv::Mat::eye(3, 3, CV_64F)), 1e-15);

    // Lengths 2 and 5 must not matter: the result is a pure rotation from x to z.
    cv::getRotationBetween(2, 0, 0, 0, 0, 5, r);
    const cv::Mat z = r * (cv::Mat_<double>(3, 1) << 1, 0, 0);
    EXPECT_LT(maxDiff(z, (cv::Mat_<double>(3, 1) << 0, 0, 1)), 1e-15);

    // The angles between these pairs are right, acute and obtuse, by dot products of 0, 2.7 and
    // -1.1.
    const double pairs[][6] = {{1, 0, 0, 0, 1, 0}, {0.3, -2, 1, -1, 0.5, 4}, {1, 1, 1, -1, -1, 0.9}};
    for (const auto &p : pairs) {
        cv::getRotationBetween(p[0], p[1], p[2], p[3], p[4], p[5], r);
        cv::Mat u = (cv::Mat_<double>(3, 1) << p[0], p[1], p[2]);
        cv::Mat v = (cv::Mat_<double>(3, 1) << p[3], p[4], p[5]);
        u /= cv::norm(u);
        v /= cv::norm(v);
        EXPECT_LT(maxDiff(r * u, v), 1e-14);
        EXPECT_LT(maxDiff(r * r.t(), cv::Mat::eye(3, 3, CV_64F)), 1e-14);
        EXPECT_NEAR(cv::determinant(r), 1.0, 1e-14);
        // The axis u x v is fixed.
        const cv::Mat axis = u.cross(v);
        // Many rotations take u to v. A fixed u x v picks the one that turns directly from one to
        // the other.
        EXPECT_LT(maxDiff(r * axis, axis), 1e-14);
    }

    // A 4x4 output keeps its translation column.
    cv::Mat_<double> m = motionOf(4, 5, 6, 0, 0, 0);
    cv::getRotationBetween(1, 0, 0, 0, 1, 0, m);
    EXPECT_EQ(m(0, 3), 4);
    EXPECT_EQ(m(2, 3), 6);
    EXPECT_NEAR(m(1, 0), 1, 1e-15);
}

TEST(Motions, ElementaryRotationsAndTheirProduct)
{
    cv::Mat_<double> a, b, c, all;
    // The last triple has a pitch of a quarter turn, where roll and yaw act about the same line.
    const double angles[][3] = {{0, 0, 0.7}, {0.3, -1.2, 2.8}, {-3.0, 1.5, -0.1}, {CV_PI / 2, CV_PI / 2, 0}};
    for (const auto &t : angles) {
        cv::rotRoll(t[0], a);
        cv::rotPitch(t[1], b);
        cv::rotYaw(t[2], c);
        cv::rotRollPitchYaw(t[0], t[1], t[2], all);
        // Roll is applied first and yaw last, so roll stands on the right of the product.
        EXPECT_LT(maxDiff(all, c * b * a), 1e-15);
        const cv::Mat pose = Pose2Motion((cv::Mat_<double>(6, 1) << 0, 0, 0, t[0], t[1], t[2]), false);
        EXPECT_LT(maxDiff(all, pose(cv::Rect(0, 0, 3, 3))), 1e-15);
    }
    cv::rotYaw(0.7, c);
    cv::rotRollPitchYaw(0, 0, 0.7, all);
    EXPECT_EQ(maxDiff(all, c), 0.0);

    // Right-handed: a quarter turn about x takes y to z, about y takes z to x,
    // about z takes x to y.
    cv::rotRoll(CV_PI / 2, a);
    EXPECT_LT(maxDiff(a * (cv::Mat_<double>(3, 1) << 0, 1, 0), (cv::Mat_<double>(3, 1) << 0, 0, 1)), 1e-15);
    cv::rotPitch(CV_PI / 2, b);
    EXPECT_LT(maxDiff(b * (cv::Mat_<double>(3, 1) << 0, 0, 1), (cv::Mat_<double>(3, 1) << 1, 0, 0)), 1e-15);

    cv::Mat_<double> m = motionOf(1, 2, 3, 0, 0, 0);
    // A 4x4 output stays 4x4, and just its rotation block is written.
    cv::rotRoll(0.5, m);
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ(maxDiff(m.col(3), (cv::Mat_<double>(4, 1) << 1, 2, 3, 1)), 0.0);
    EXPECT_EQ(maxDiff(m.row(3), (cv::Mat_<double>(1, 4) << 0, 0, 0, 1)), 0.0);

    cv::Mat_<double> small(2, 2, 5.0);
    // An output of unusable size is replaced by a new 3x3 matrix, here the identity for angle 0.
    cv::rotYaw(0, small);
    EXPECT_EQ(small.rows, 3);
    EXPECT_EQ(maxDiff(small, cv::Mat::eye(3, 3, CV_64F)), 0.0);
}

TEST(Motions, MakeMotion)
{
    cv::Mat_<double> r;
    cv::rotRollPitchYaw(0.1, 0.2, 0.3, r);
    // The fill value 9 shows whether all elements are written, including the bottom row 0 0 0 1.
    cv::Mat_<double> m(4, 4, 9.0);
    cv::makeMotion(r, cv::Mat_<double>((cv::Mat_<double>(3, 1) << 1, 2, 3)), m);
    EXPECT_LT(maxDiff(m, motionOf(1, 2, 3, 0.1, 0.2, 0.3)), 1e-15);

    // A homogeneous translation with four elements is accepted as well.
    cv::makeMotion(r, cv::Mat_<double>((cv::Mat_<double>(4, 1) << -1, -2, -3, 1)), m);
    EXPECT_LT(maxDiff(m, motionOf(-1, -2, -3, 0.1, 0.2, 0.3)), 1e-15);

    // In place: the rotation is the motion itself.
    cv::Mat_<double> self = motionOf(0, 0, 0, 0.4, 0, 0);
    self(3, 1) = 8;
    // Input and output are the same matrix, so the rotation must survive the writing, while the
    // stray 8 in the bottom row must go.
    cv::makeMotion(self, cv::Mat_<double>((cv::Mat_<double>(3, 1) << 7, 8, 9)), self);
    EXPECT_LT(maxDiff(self, motionOf(7, 8, 9, 0.4, 0, 0)), 1e-15);

    cv::Mat_<double> wrong(3, 4, 2.0);
    // A 3x4 output is not resized, and its contents stay as they were.
    cv::makeMotion(r, cv::Mat_<double>(3, 1, 1.0), wrong);
    EXPECT_EQ(cv::countNonZero(wrong != 2.0), 0);
}

TEST(Motions, PointStd)
{
    const cv::Mat pose = (cv::Mat_<double>(6, 1) << 10, 2, -1, 0.01, -0.02, 0.6);
    // Both a zero covariance and an empty one give a precision of 0.
    EXPECT_EQ(cv::getPointStd(pose, cv::Mat::zeros(6, 6, CV_64F), 20), 0.0);
    EXPECT_EQ(cv::getPointStd(pose, cv::Mat(), 20), 0.0);

    // Translation noise alone moves the midpoint by half of it in every axis.
    cv::Mat cov = cv::Mat::zeros(6, 6, CV_64F);
    for (int i = 0; i < 3; ++i) {
        cov.at<double>(i, i) = 0.04 * 0.04;
    }
    // The midpoint takes half of the translation error: 0.04 / 2 = 0.02.
    EXPECT_NEAR(cv::getPointStd(pose, cov, 20), 0.02, 1e-12);

    // Angle noise grows with the distance of the test point.
    cv::Mat angles = cv::Mat::zeros(6, 6, CV_64F);
    for (int i = 3; i < 6; ++i) {
        angles.at<double>(i, i) = 1e-6;
    }
    // The lever arm includes half the baseline, about 5.1 here. It grows from about 5.2 to about
    // 100, so the gain is far below the factor 100 between the distances.
    const double near = cv::getPointStd(pose, angles, 1);
    const double far = cv::getPointStd(pose, angles, 100);
    EXPECT_GT(near, 0.0);
    EXPECT_GT(far, 5 * near);
    // A zero translation has no direction to place the test point by, and the result must still be
    // a finite number.
    EXPECT_TRUE(std::isfinite(cv::getPointStd((cv::Mat_<double>(6, 1) << 0, 0, 0, 0, 0, 0), angles, 5)));
}

// The test point lies at half the baseline, moved by d (e1 + e2) / sqrt 2
// with e1 = z x baseline (x x baseline for a vertical one) and
// e2 = baseline x e1: the midpoint covariance of that point, from
// CovMidPoint, gives the same precision.
TEST(Motions, PointStdTestPointBesideTheBaseline)
{
    cv::Mat cov = cv::Mat::zeros(6, 6, CV_64F);
    const double variances[] = {1e-6, 4e-6, 2e-6, 3e-8, 1e-8, 5e-8};
    for (int i = 0; i < 6; ++i) {
        cov.at<double>(i, i) = variances[i];
    }
    // Couples x with yaw, entered twice to keep the matrix symmetric. Its square 4e-14 stays below
    // the product of the two variances, 1e-6 * 5e-8 = 5e-14, as a valid covariance requires.
    cov.at<double>(0, 5) = cov.at<double>(5, 0) = 2e-7;
    // The axes are worked out by hand. For a baseline along y, z x y gives -x, and y x -x gives z.
    // The zero baseline uses the same axes as one along x.
    const struct {
        const char *what;
        double t[3];
        double e1[3];
        double e2[3];
    } cases[] = {
        {"along x", {12, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"along y", {0, 7, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"vertical", {0, 0, 3}, {0, -1, 0}, {1, 0, 0}},
        {"zero", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat pose = (cv::Mat_<double>(6, 1) << c.t[0], c.t[1], c.t[2], 0.02, -0.01, 0.7);
        const double d = 15.0;
        // For the x case this is (6, 10.6, 10.6): half of 12 along the baseline and 15 / sqrt(2)
        // along both other axes, so the point lies exactly d from the baseline's midpoint.
        cv::Mat x = (cv::Mat_<double>(4, 1) << c.t[0] / 2 + d * (c.e1[0] + c.e2[0]) / std::sqrt(2.0),
                     c.t[1] / 2 + d * (c.e1[1] + c.e2[1]) / std::sqrt(2.0),
                     c.t[2] / 2 + d * (c.e1[2] + c.e2[2]) / std::sqrt(2.0), 1);
        // The second point is the exact image of the first, so the two measurements agree without
        // any residual.
        const cv::Mat y = cv::Pose2Motion(pose, false) * x;
        cv::Mat mid, pointCov;
        cv::CovMidPoint(pose, cov, x, y, mid, pointCov);
        ASSERT_FALSE(pointCov.empty());
        double expected = 0.0;
        for (int i = 0; i < 3; ++i) {
            // The precision is the largest standard deviation over the three axes, not their
            // combined length.
            expected = std::max(expected, std::sqrt(pointCov.at<double>(i, i)));
        }
        EXPECT_NEAR(cv::getPointStd(pose, cov, d), expected, 1e-9 * expected);
    }
}

// A pose changed in its last bits gives the same precision: the test point
// follows the baseline continuously.
TEST(Motions, PointStdStableUnderRounding)
{
    cv::Mat cov = cv::Mat::eye(6, 6, CV_64F) * 1e-6;
    cov.at<double>(3, 3) = 1e-8;
    cov.at<double>(0, 5) = cov.at<double>(5, 0) = 5e-8;
    // The last pose is vertical except for about 1e-12, where the direction of its horizontal part
    // is most sensitive to small changes.
    const cv::Mat poses[] = {
        (cv::Mat_<double>(6, 1) << 14.00129607391305, -5.9990117561512379, 0.40332305243813105, 0.019889158943072929,
         -0.014692835934940415, 2.1001654034651565),
        (cv::Mat_<double>(6, 1) << -3.5, 0.25, 8.0, 0.1, 0.2, -1.3),
        (cv::Mat_<double>(6, 1) << 1e-12, -2e-12, 4.0, 0, 0, 0.5),
    };
    for (const cv::Mat &pose : poses) {
        const double reference = cv::getPointStd(pose, cov, 20.0);
        ASSERT_GT(reference, 0.0);
        for (int k = 0; k < 6; ++k) {
            cv::Mat moved = pose.clone();
            double &value = moved.at<double>(k % 3);
            // Moves one translation component to the neighbouring double, upwards for k = 0 to 2
            // and downwards for k = 3 to 5. The value is a reference into the clone, so the pose
            // stays intact for the next step.
            value = std::nextafter(value, k < 3 ? 1e300 : -1e300);
            EXPECT_NEAR(cv::getPointStd(moved, cov, 20.0), reference, 1e-9 * reference) << pose.t() << " " << k;
        }
    }
}

} // namespace

} // namespace kvt_geometry_MotionsTest
