/*
 * Checks the conversions between pose vectors, 4x4 motions, Euler angles, quaternions and
 * axis-angle form, and the rigid fit of point sets. Many tests share one table of angles, turn its
 * rows into matrices and convert them back, so a conversion is tested against its inverse. Eigen,
 * cv::Rodrigues and central differences serve as independent references. Since several angle
 * triples, quaternions or axes can describe the same rotation, comparisons either allow for that
 * ambiguity or compare the matrices. Tolerances are tight, and exact equality is asked for where
 * the result must not pick up rounding.
 */
#include "geometry/Poses.h"

#include "geometry/GeometryTestUtil.h"

#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_geometry_PosesTest {

namespace {

using kvtest::maxDiff;
using kvtest::col;

// Goes through Pose2Motion with a zero translation and cuts out the upper left 3x3 block. The
// clone gives the caller a matrix of its own instead of a view into the 4x4 motion.
cv::Mat rotationOf(double omega, double phi, double kappa)
{
    return cv::Pose2Motion(col({0, 0, 0, omega, phi, kappa}), false)(cv::Rect(0, 0, 3, 3)).clone();
}

// Angle triples of the round trips: general, near the +-pi seam of omega and
// kappa, and close to the gimbal positions phi = +-pi/2.
const double kAngles[][3] = {
    {0, 0, 0},
    {0.1, 0.2, 0.3},
    {-2.9, 1.3, 3.1},
    {3.14159, -0.7, -3.14159},
    {CV_PI, 0.4, CV_PI},
    {-1.0, CV_PI / 2 - 1e-6, 0.5},
    {1.0, -CV_PI / 2 + 1e-6, -2.0},
    {0.5, 1.5707, -1.5},
    {-0.25, -1.5707, 2.5},
};

TEST(Poses, Pose2MotionBasics)
{
    cv::Mat m = cv::Pose2Motion(col({1, 2, 3, 0, 0, 0}), false);
    cv::Mat expected = cv::Mat::eye(4, 4, CV_64F);
    // Rect takes x, y, width and height, so this is column 3, rows 0 to 2: the translation part of
    // the motion.
    col({1, 2, 3}).copyTo(expected(cv::Rect(3, 0, 1, 3)));
    EXPECT_EQ(maxDiff(m, expected), 0.0);

    m = cv::Pose2Motion(col({0, 0, 0, 0, 0, CV_PI / 2}), false);
    // A quarter turn by kappa carries the x axis to the y axis, which fixes the sign convention;
    // the omega case below carries y to z.
    EXPECT_LT(maxDiff(m * col({1, 0, 0, 1}), col({0, 1, 0, 1})), 1e-15);
    m = cv::Pose2Motion(col({0, 0, 0, CV_PI / 2, 0, 0}), false);
    EXPECT_LT(maxDiff(m * col({0, 1, 0, 1}), col({0, 0, 1, 1})), 1e-15);
    // The order is Rz * Ry * Rx: x is turned first.
    m = cv::Pose2Motion(col({0, 0, 0, CV_PI / 2, CV_PI / 2, 0}), false);
    // Traced through: omega takes y to z, then phi takes z to x. With the order reversed y would
    // end at z. The last component is 0, so the vector is a direction and ignores translation.
    EXPECT_LT(maxDiff(m * col({0, 1, 0, 0}), col({1, 0, 0, 0})), 1e-15);

    // A row vector reads the same six values.
    EXPECT_EQ(maxDiff(cv::Pose2Motion(col({1, 2, 3, 0.1, 0.2, 0.3}).t(), false),
                      cv::Pose2Motion(col({1, 2, 3, 0.1, 0.2, 0.3}), false)),
              0.0);

    // A missing or too short pose yields an empty matrix that still has type CV_64F, so callers
    // can test for empty without meeting another element type.
    for (const cv::Mat &bad : {cv::Mat(), col({1, 2, 3, 4, 5})}) {
        const cv::Mat r = cv::Pose2Motion(bad, true);
        EXPECT_TRUE(r.empty());
        EXPECT_EQ(r.type(), CV_64F);
    }
    EXPECT_TRUE(cv::Motion2Pose(cv::Mat::eye(3, 3, CV_64F), false).empty());
    EXPECT_TRUE(cv::Motion2Pose(cv::Mat(), true).empty());
    EXPECT_EQ(cv::Motion2Pose(cv::Mat(), true).type(), CV_64F);
}

TEST(Poses, ScaleIsAppliedOnlyWithFlagAndSevenElements)
{
    const cv::Mat p = col({1, 2, 3, 0, 0, 0, 2});
    cv::Mat m = cv::Pose2Motion(p, true);
    cv::Mat expected = cv::Mat::eye(4, 4, CV_64F) * 2;
    // The scale multiplies only the 3x3 block. The corner goes back to 1 and the translation stays
    // 1, 2, 3 rather than being doubled.
    expected.at<double>(3, 3) = 1;
    col({1, 2, 3}).copyTo(expected(cv::Rect(3, 0, 1, 3)));
    EXPECT_EQ(maxDiff(m, expected), 0.0);
    EXPECT_EQ(maxDiff(cv::Motion2Pose(m, true), p), 0.0);

    expected(cv::Rect(0, 0, 3, 3)) /= 2;
    EXPECT_EQ(maxDiff(cv::Pose2Motion(p, false), expected), 0.0);
    // Eight elements are not a scaled pose: the 2 in the seventh place is ignored even though the
    // flag is set.
    EXPECT_EQ(maxDiff(cv::Pose2Motion(col({1, 2, 3, 0, 0, 0, 2, 9}), true), expected), 0.0);

    const cv::Mat pose = cv::Motion2Pose(cv::Pose2Motion(col({4, 5, 6, 0.3, -0.4, 2.0, 0.75}), true), true);
    ASSERT_EQ(pose.rows, 7);
    EXPECT_LT(maxDiff(pose, col({4, 5, 6, 0.3, -0.4, 2.0, 0.75})), 1e-14);
}

TEST(Poses, RoundTripsAndProperRotations)
{
    for (const auto &a : kAngles) {
        for (const bool scaled : {false, true}) {
            const cv::Mat p = scaled ? col({-3, 4.5, 100, a[0], a[1], a[2], 1.5})
                                     : col({-3, 4.5, 100, a[0], a[1], a[2]});
            const cv::Mat m = cv::Pose2Motion(p, scaled);
            const double s = scaled ? 1.5 : 1.0;
            // A scaled rotation has determinant s^3, here 3.375 for 1.5. The positive sign also
            // rules out a reflection.
            EXPECT_NEAR(cv::determinant(m(cv::Rect(0, 0, 3, 3))), s * s * s, 1e-12);
            const cv::Mat r = m(cv::Rect(0, 0, 3, 3)) / s;
            EXPECT_LT(maxDiff(r * r.t(), cv::Mat::eye(3, 3, CV_64F)), 1e-15);

            const cv::Mat back = cv::Motion2Pose(m, scaled);
            // Angles come back up to a full turn; the motion must be the same.
            EXPECT_LT(maxDiff(cv::Pose2Motion(back, scaled), m), 1e-12) << a[0] << " " << a[1] << " " << a[2];
            // Close to phi = +-pi/2 omega and kappa turn about nearly the same axis and cannot be
            // told apart reliably, so there only the motion comparison above counts. The table's
            // rows near 1.5707 are left out by this limit.
            if (std::abs(a[1]) < 1.5) {
                for (int k = 0; k < p.rows; ++k) {
                    double d = back.at<double>(k) - p.at<double>(k);
                    // Only omega and kappa may come back a full turn off. The remainder maps a
                    // difference of 2 pi to 0, while the other elements are compared directly.
                    if (k == 3 || k == 5) {
                        d = std::remainder(d, 2 * CV_PI);
                    }
                    EXPECT_NEAR(d, 0.0, 1e-12) << k << ": " << a[0] << " " << a[1] << " " << a[2];
                }
            }
            double o, ph, k;
            // Rot2Angles receives the full motion, scaled in half of the runs, and must give bit
            // for bit the angles of Motion2Pose.
            cv::Rot2Angles(m, o, ph, k);
            EXPECT_EQ(o, back.at<double>(3));
            EXPECT_EQ(ph, back.at<double>(4));
            EXPECT_EQ(k, back.at<double>(5));
        }
    }
    // The seam: pi stays pi, not -pi.
    const cv::Mat seam = cv::Motion2Pose(cv::Pose2Motion(col({0, 0, 0, 0, 0, CV_PI}), false), false);
    EXPECT_NEAR(seam.at<double>(5), CV_PI, 1e-15);
    EXPECT_GT(seam.at<double>(5), 0);
}

TEST(Poses, GimbalLockGivesExactQuarterTurn)
{
    for (const double sign : {1.0, -1.0}) {
        cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
        // phi = +-pi/2: first column (0, 0, -+1).
        const cv::Mat r = (cv::Mat_<double>(3, 3) << 0, 0, sign, 0, 1, 0, -sign, 0, 0);
        r.copyTo(m(cv::Rect(0, 0, 3, 3)));
        const cv::Mat p = cv::Motion2Pose(m, false);
        // Exact equality is intended: at the lock phi has to be the quarter turn itself. Omega and
        // kappa are not checked singly, since only their combination is determined; the rebuilt
        // motion covers them.
        EXPECT_EQ(p.at<double>(4), sign * CV_PI / 2);
        EXPECT_LT(maxDiff(cv::Pose2Motion(p, false), m), 1e-15);
    }
}

TEST(Poses, DerivativesMatchCentralDifferences)
{
    for (const auto &a : kAngles) {
        const cv::Mat p = col({0, 0, 0, a[0], a[1], a[2]});
        const cv::Mat d = cv::DerivRotAngles(p);
        ASSERT_EQ(d.rows, 9);
        ASSERT_EQ(d.cols, 3);
        for (int k = 0; k < 3; ++k) {
            // The step balances two errors: truncation shrinks with h squared, while rounding
            // grows as about 1e-16 / h, here 1e-10. Both stay below the limit of 1e-9.
            const double h = 1e-6;
            cv::Mat pp = p.clone(), pm = p.clone();
            pp.at<double>(3 + k) += h;
            pm.at<double>(3 + k) -= h;
            const cv::Mat num = (rotationOf(pp.at<double>(3), pp.at<double>(4), pp.at<double>(5))
                                 - rotationOf(pm.at<double>(3), pm.at<double>(4), pm.at<double>(5)))
                                / (2 * h);
            // The 3x3 difference is read row by row into nine rows, the same layout in which
            // DerivRotAngles stores each column.
            EXPECT_LT(maxDiff(num.reshape(1, 9), d.col(k)), 1e-9) << k;
        }
    }
}

// Copies element by element because the two libraries store matrices in different orders, row by
// row in OpenCV and column by column by default in Eigen; sharing the memory would transpose the
// rotation.
Eigen::Matrix3d toEigen(const cv::Mat &r)
{
    Eigen::Matrix3d e;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            e(i, j) = r.at<double>(i, j);
        }
    }
    return e;
}

TEST(Poses, QuaternionsAgreeWithEigen)
{
    std::vector<cv::Mat> rotations;
    for (const auto &a : kAngles) {
        rotations.push_back(rotationOf(a[0], a[1], a[2]));
    }
    // Half turns about each axis and about a diagonal reach every branch.
    rotations.push_back(rotationOf(CV_PI, 0, 0));
    rotations.push_back(rotationOf(0, CV_PI, 0));
    rotations.push_back(rotationOf(0, 0, CV_PI));
    // Written out exactly, unlike the rotations from CV_PI with their rounding. Here and in the
    // next matrix the trace is -1, so w is 0 and must not be used as a divisor. The next one is a
    // half turn about (1, 1, 0).
    rotations.push_back((cv::Mat_<double>(3, 3) << -1, 0, 0, 0, -1, 0, 0, 0, 1));
    rotations.push_back((cv::Mat_<double>(3, 3) << 0, 1, 0, 1, 0, 0, 0, 0, -1));

    for (const cv::Mat &r : rotations) {
        double w = 0, x = 0, y = 0, z = 0;
        cv::Rot2Quaternion(r, w, x, y, z);
        EXPECT_NEAR(w * w + x * x + y * y + z * z, 1.0, 1e-14);
        const Eigen::Quaterniond q(toEigen(r));
        // A quaternion and its negative describe the same rotation, so the sign is aligned through
        // the dot product before the components are compared.
        const double sign = (w * q.w() + x * q.x() + y * q.y() + z * q.z()) < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * w, q.w(), 1e-12);
        EXPECT_NEAR(sign * x, q.x(), 1e-12);
        EXPECT_NEAR(sign * y, q.y(), 1e-12);
        EXPECT_NEAR(sign * z, q.z(), 1e-12);

        cv::Mat back;
        cv::Quaternion2Rot(w, x, y, z, back);
        EXPECT_LT(maxDiff(back, r), 1e-14);
    }

    // Quaternions of any length.
    const double quats[][4] = {{2, 0, 0, 0}, {1, 2, 3, 4}, {-0.1, 0.5, -7, 0.25}, {0, 0, 0, 3}};
    for (const auto &q : quats) {
        cv::Mat r;
        cv::Quaternion2Rot(q[0], q[1], q[2], q[3], r);
        // Eigen's constructor takes w first, as Quaternion2Rot does. Its toRotationMatrix expects
        // unit length, so the reference is normalised; the tested function must do this itself.
        const Eigen::Matrix3d e = Eigen::Quaterniond(q[0], q[1], q[2], q[3]).normalized().toRotationMatrix();
        EXPECT_LT((toEigen(r) - e).cwiseAbs().maxCoeff(), 1e-14);
    }

    double w = 0, x = 0, y = 0, z = 0;
    cv::Rot2Quaternion(cv::Mat::eye(3, 3, CV_64F), w, x, y, z);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(x, 0);
    // An exact half turn about x must give exact zeros and ones.
    cv::Rot2Quaternion((cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1), w, x, y, z);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    // Too small: outputs untouched.
    w = 9;
    cv::Rot2Quaternion(cv::Mat::eye(2, 2, CV_64F), w, x, y, z);
    EXPECT_EQ(w, 9);

    // A 4x4 motion keeps its translation when its block is filled.
    cv::Mat m = cv::Pose2Motion(col({5, 6, 7, 0, 0, 0}), false);
    // The quaternion (0, 0, 0, 1) is a half turn about z, which makes the first element -1. The
    // matrix must be filled in place, as a fresh 3x3 would lose the translation 5.
    cv::Quaternion2Rot(0, 0, 0, 1, m);
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ(m.at<double>(0, 3), 5);
    EXPECT_EQ(m.at<double>(0, 0), -1);
}

TEST(Poses, AxisAngleAgreesWithRodrigues)
{
    std::vector<cv::Mat> rotations;
    for (const auto &a : kAngles) {
        rotations.push_back(rotationOf(a[0], a[1], a[2]));
    }
    // The rotation vectors have length pi, where the sign of the axis is ambiguous; 1 + 4 + 0.25 =
    // 5.25 is the squared length of the fourth before scaling. The last one stops 1e-9 short of
    // the half turn.
    for (const cv::Vec3d &rv : {cv::Vec3d(CV_PI, 0, 0), cv::Vec3d(0, -CV_PI, 0), cv::Vec3d(0, 0, CV_PI),
                                cv::Vec3d(1, -2, 0.5) * (CV_PI / std::sqrt(5.25)),
                                cv::Vec3d(1, 1, 1) * ((CV_PI - 1e-9) / std::sqrt(3.0))}) {
        cv::Mat r;
        cv::Rodrigues(rv, r);
        rotations.push_back(r);
    }
    for (const cv::Mat &r : rotations) {
        double angle = -1;
        cv::Mat axis;
        cv::Rot2AxisAngle(r, angle, axis);
        ASSERT_EQ(axis.rows, 3);
        cv::Mat rv;
        // Given a matrix, Rodrigues returns the axis times the angle, so the norm is the reference
        // angle and the direction the reference axis.
        cv::Rodrigues(r, rv);
        const double refAngle = cv::norm(rv);
        EXPECT_NEAR(angle, refAngle, 1e-9);
        EXPECT_GE(angle, 0.0);
        EXPECT_LE(angle, CV_PI);
        EXPECT_NEAR(cv::norm(axis), 1.0, 1e-12);
        // Without a turn the reference vector is zero and has no direction to divide out.
        if (refAngle > 1e-12) {
            const cv::Mat refAxis = rv / refAngle;
            // At a half turn the axis and its opposite describe the same rotation.
            const double tol = 1e-6;
            if (angle > CV_PI - 1e-6) {
                EXPECT_LT(std::min(maxDiff(axis, refAxis), maxDiff(axis, -refAxis)), tol);
            } else {
                EXPECT_LT(maxDiff(axis, refAxis), tol);
            }
            // Rebuilding the rotation gives it back.
            cv::Mat rebuilt;
            cv::Rodrigues(axis * angle, rebuilt);
            EXPECT_LT(maxDiff(rebuilt, r), 1e-9);
        }
    }

    // A tiny turn, where cv::Rodrigues rounds to zero, keeps its axis.
    const cv::Vec3d tiny = cv::Vec3d(0.3, -0.2, 0.1) * 1e-7;
    cv::Mat tinyR;
    cv::Rodrigues(tiny, tinyR);
    double angle = -1;
    cv::Mat axis;
    cv::Rot2AxisAngle(tinyR, angle, axis);
    EXPECT_NEAR(angle, cv::norm(tiny), 1e-15);
    EXPECT_LT(maxDiff(axis, cv::Mat(tiny / cv::norm(tiny))), 1e-8);

    // The identity has no axis of its own; the z axis is the agreed answer, so the result still
    // has unit length.
    cv::Rot2AxisAngle(cv::Mat::eye(3, 3, CV_64F), angle, axis);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(maxDiff(axis, col({0, 0, 1})), 0.0);

    const double c = std::cos(-CV_PI / 6), s = std::sin(-CV_PI / 6);
    cv::Rot2AxisAngle((cv::Mat_<double>(2, 2) << c, -s, s, c), angle, axis);
    EXPECT_NEAR(angle, CV_PI / 6, 1e-15);
    EXPECT_EQ(maxDiff(axis, col({0, 0, 1})), 0.0);
}

TEST(Poses, ProcrustesRecoversRigidMotion)
{
    // Points at very different distances from their centroid.
    const cv::Mat a = (cv::Mat_<double>(3, 6) << 0, 1, 0, 0, 10, -3,   //
                       0, 0, 2, 0, 5, 7,                                //
                       0, 0, 0, 1, -4, 0.5);
    const cv::Mat truth = cv::Pose2Motion(col({5, -3, 12, 0.4, -1.1, 2.7}), false);
    cv::Mat ah;
    cv::vconcat(a, cv::Mat::ones(1, a.cols, CV_64F), ah);
    // Each column is a point. The appended row of ones lets the 4x4 motion apply its translation
    // in one product.
    const cv::Mat bh = truth * ah;

    cv::Mat m;
    ASSERT_TRUE(cv::ProcrustesMotion(a, bh.rowRange(0, 3), m));
    EXPECT_LT(maxDiff(m, truth), 1e-12);
    // Homogeneous 4-row sets give the same.
    cv::Mat m4;
    ASSERT_TRUE(cv::ProcrustesMotion(ah, bh, m4));
    EXPECT_LT(maxDiff(m4, truth), 1e-12);

    // A point on its set's centroid does not spoil the fit.
    const cv::Mat c = (cv::Mat_<double>(3, 4) << -1, 1, 0, 0, 0, 0, 2, -2, 0, 0, 3, -3);
    cv::Mat ch;
    cv::vconcat(c, cv::Mat::ones(1, 4, CV_64F), ch);
    cv::Mat withCentre;
    cv::hconcat(ch, col({0, 0, 0, 1}), withCentre);
    ASSERT_TRUE(cv::ProcrustesMotion(withCentre, truth * withCentre, m));
    EXPECT_LT(maxDiff(m, truth), 1e-12);
}

TEST(Poses, ProcrustesRejectsAndStaysProper)
{
    cv::Mat m = cv::Mat::ones(2, 2, CV_64F);
    // Two points leave the turn about their connecting line open, and sets of different size
    // cannot be paired. Both calls return false and leave m as the 2x2 matrix it was.
    EXPECT_FALSE(cv::ProcrustesMotion(cv::Mat::ones(3, 2, CV_64F), cv::Mat::ones(3, 2, CV_64F), m));
    EXPECT_FALSE(cv::ProcrustesMotion(cv::Mat::ones(3, 3, CV_64F), cv::Mat::ones(3, 4, CV_64F), m));
    EXPECT_EQ(m.rows, 2);

    // The mirror image of a planar set still gives a proper rotation.
    const cv::Mat a = (cv::Mat_<double>(3, 4) << 0, 4, 0, 1, 0, 0, 2, 3, 0, 0, 0, 0);
    cv::Mat b = a.clone();
    b.row(0) *= -1;
    // A half turn about y maps (x, y, 0) to (-x, y, 0), just like the mirror, but with determinant
    // 1 instead of -1.
    ASSERT_TRUE(cv::ProcrustesMotion(a, b, m));
    EXPECT_NEAR(cv::determinant(m(cv::Rect(0, 0, 3, 3))), 1.0, 1e-12);
    // For a planar set the mirror is reached by a half turn out of the plane.
    cv::Mat ah;
    cv::vconcat(a, cv::Mat::ones(1, 4, CV_64F), ah);
    const cv::Mat moved = m * ah;
    EXPECT_LT(maxDiff(moved.rowRange(0, 3), b), 1e-12);
}

} // namespace

} // namespace kvt_geometry_PosesTest
