/*
 * Checks how 6x6 pose covariances are carried through point averaging, relative poses and vector
 * normalisation. Poses are columns of three translations followed by omega, phi and kappa;
 * covariances use the same order, and a pair of poses is stacked to 12 values with A first.
 * Expected results come from hand-made values or from Jacobians built here with DerivRotAngles and
 * Pose2Motion, so a failure in those functions shows up here too. Empty, wrongly sized and zero
 * inputs are covered as well, where outputs must stay as they were.
 */
#include "geometry/PoseCovariance.h"

#include "geometry/GeometryTestUtil.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_geometry_PoseCovarianceTest {

namespace {

using kvtest::maxDiff;
using kvtest::col;

cv::Mat diag(std::initializer_list<double> v)
{
    return cv::Mat::diag(col(v)).clone();
}

TEST(PoseCovariance, Diagonal)
{
    // The diagonal entries (0,0), (1,1) and (2,2) are 1, 7 and 13. Transposing to 5x3 keeps them,
    // so both the wide and the tall case must stop at the shorter side.
    const cv::Mat a = (cv::Mat_<double>(3, 5) << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(maxDiff(cv::CovDiagonal(a), col({1, 7, 13})), 0.0);
    EXPECT_EQ(maxDiff(cv::CovDiagonal(a.t()), col({1, 7, 13})), 0.0);
    const cv::Mat e = cv::CovDiagonal(cv::Mat());
    EXPECT_EQ(e.rows, 0);
    EXPECT_EQ(e.type(), CV_64F);
}

TEST(PoseCovariance, MidPointTranslationsMoveItByHalf)
{
    const cv::Mat x = col({1, 2, 3, 1});
    cv::Mat mid, cov;
    // The midpoint is (x + R * y + t) / 2, so the translation enters with factor 1/2 and its
    // variance with 1/4: 0.04 becomes 0.01 and 0.09 becomes 0.0225.
    cv::CovMidPoint(col({0, 0, 0, 0, 0, 0}), diag({0.04, 0.09, 0.16, 0, 0, 0}), x, x, mid, cov);
    EXPECT_LT(maxDiff(mid, col({1, 2, 3})), 1e-15);
    EXPECT_LT(maxDiff(cov, diag({0.01, 0.0225, 0.04})), 1e-12);

    // Without a covariance the output stays as it was.
    cv::Mat untouched = cv::Mat::ones(2, 2, CV_64F) * 7;
    // The midpoint is still computed here: y moves from 1 to 2 along the first axis, and the mean
    // with x is 1.5.
    cv::CovMidPoint(col({1, 0, 0, 0, 0, 0}), cv::Mat(), x, x, mid, untouched);
    EXPECT_LT(maxDiff(mid, col({1.5, 2, 3})), 1e-15);
    EXPECT_EQ(maxDiff(untouched, cv::Mat::ones(2, 2, CV_64F) * 7), 0.0);

    // A covariance of the wrong size is not propagated (and does not throw).
    cv::CovMidPoint(col({1, 0, 0, 0, 0, 0}), cv::Mat::eye(5, 5, CV_64F), x, x, mid, untouched);
    EXPECT_EQ(maxDiff(untouched, cv::Mat::ones(2, 2, CV_64F) * 7), 0.0);
}

TEST(PoseCovariance, MidPointAnglesMatchAnalyticJacobian)
{
    const cv::Mat pose = col({3, -1, 2, 0.2, -0.4, 1.1});
    const cv::Mat x = col({5, 1, -0.5, 1});
    const cv::Mat y = col({-2, 4, 1, 1});
    cv::Mat c = cv::Mat::zeros(6, 6, CV_64F);
    // Correlated translation and angle noise.
    const cv::Mat l = (cv::Mat_<double>(6, 6) << 1, 0, 0, 0, 0, 0, 0.2, 1, 0, 0, 0, 0, 0, 0.3, 1, 0, 0, 0,
                       0, 0, 0.1, 0.01, 0, 0, 0.02, 0, 0, 0.001, 0.01, 0, 0, 0, 0, 0, 0.002, 0.01);
    // A product of l with its own transpose is symmetric and has no negative variances, which
    // keeps c a valid covariance despite the mixed terms.
    c = l * l.t() * 1e-4;

    cv::Mat mid, cov;
    cv::CovMidPoint(pose, c, x, y, mid, cov);

    // d mid / d t = I/2; d mid / d angle_k = (dR/d angle_k * y) / 2.
    const cv::Mat d = cv::DerivRotAngles(pose);
    cv::Mat j = cv::Mat::zeros(3, 6, CV_64F);
    for (int i = 0; i < 3; ++i) {
        j.at<double>(i, i) = 0.5;
    }
    for (int k = 0; k < 3; ++k) {
        // Column k of the 9x3 derivative holds dR/d angle_k row by row. A column of a wider matrix
        // is not continuous in memory, and reshape needs continuous data to change the row count,
        // hence the clone.
        const cv::Mat dr = d.col(k).clone().reshape(1, 3);
        cv::Mat(dr * y.rowRange(0, 3) * 0.5).copyTo(j.col(3 + k));
    }
    const cv::Mat expected = j * c * j.t();
    // The limit scales with the size of the expected values, because the covariance entries
    // themselves are small.
    EXPECT_LT(maxDiff(cov, expected), 1e-9 * cv::norm(expected, cv::NORM_INF));
}

TEST(PoseCovariance, RelativePose)
{
    cv::Mat rel, relCov;
    cv::Mat poses = col({1, 2, 3, 0.1, 0.2, 0.3, 1, 2, 3, 0.1, 0.2, 0.3});
    cv::CovRelativePose(poses, cv::Mat(), rel, relCov);
    EXPECT_LT(maxDiff(rel, cv::Mat::zeros(6, 1, CV_64F)), 1e-15);
    EXPECT_TRUE(relCov.empty());

    poses = col({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    cv::Mat c = cv::Mat::zeros(12, 12, CV_64F);
    // Only the first translation of A is noisy. B is the identity pose, so this variance must
    // reach the relative pose unchanged.
    c.at<double>(0, 0) = 0.25;
    cv::CovRelativePose(poses, c, rel, relCov);
    EXPECT_LT(maxDiff(rel, col({1, 0, 0, 0, 0, 0})), 1e-15);
    cv::Mat expected = cv::Mat::zeros(6, 6, CV_64F);
    expected.at<double>(0, 0) = 0.25;
    EXPECT_LT(maxDiff(relCov, expected), 1e-12);

    // The relative pose is A seen from B: with B turned, the translation
    // covariance of A is turned into B's frame.
    poses = col({4, 1, -2, 0.3, 0, 0.5, 1, -1, 0, 0, 0, 0.9});
    c = cv::Mat::zeros(12, 12, CV_64F);
    diag({0.01, 0.04, 0.09}).copyTo(c(cv::Rect(0, 0, 3, 3)));
    cv::CovRelativePose(poses, c, rel, relCov);
    const cv::Mat mb = cv::Pose2Motion(poses.rowRange(6, 12), false);
    const cv::Mat ma = cv::Pose2Motion(poses.rowRange(0, 6), false);
    // Motions are compared instead of angles: the relative motion is inv(MB) * MA.
    EXPECT_LT(maxDiff(cv::Pose2Motion(rel, false), mb.inv() * ma), 1e-12);
    const cv::Mat rb = mb(cv::Rect(0, 0, 3, 3));
    const cv::Mat tExpected = rb.t() * diag({0.01, 0.04, 0.09}) * rb;
    EXPECT_LT(maxDiff(relCov(cv::Rect(0, 0, 3, 3)), tExpected), 1e-9);
    // The angles of both poses are noise free, so no variance may leak from the translation into
    // the angle block.
    EXPECT_LT(cv::norm(relCov(cv::Rect(3, 3, 3, 3)), cv::NORM_INF), 1e-12);
}

TEST(PoseCovariance, RelativeAngleNextToTheSeamKeepsItsVariance)
{
    // Relative kappa just below pi: the two evaluations of the central
    // difference fall on both sides of the seam.
    const cv::Mat poses = col({0, 0, 0, 0, 0, CV_PI - 1e-7, 0, 0, 0, 0, 0, 0});
    cv::Mat c = cv::Mat::zeros(12, 12, CV_64F);
    // Index 5 is the kappa of A. With B at zero the relative kappa follows it one to one, so the
    // variance must stay 1e-4; an unwrapped jump of 2 pi divided by the small step would blow it
    // up.
    c.at<double>(5, 5) = 1e-4;
    cv::Mat rel, relCov;
    cv::CovRelativePose(poses, c, rel, relCov);
    EXPECT_NEAR(relCov.at<double>(5, 5), 1e-4, 1e-9);
}

TEST(PoseCovariance, NormalizeVector)
{
    cv::Mat v = col({3, 4});
    cv::Mat c = cv::Mat::eye(2, 2, CV_64F);
    cv::Mat j;
    cv::normalizeVector(v, c, j);
    EXPECT_LT(maxDiff(v, col({0.6, 0.8})), 1e-15);
    const cv::Mat v0 = col({3, 4});
    // The derivative of v/|v| is (I - v * v^T / |v|^2) / |v|; for (3, 4) the length is 5, which
    // gives the 25 and the 5.
    const cv::Mat jExpected = (cv::Mat::eye(2, 2, CV_64F) - v0 * v0.t() / 25) / 5;
    EXPECT_LT(maxDiff(j, jExpected), 1e-15);
    EXPECT_LT(maxDiff(c, jExpected * jExpected.t()), 1e-15);
    // The propagated covariance has no variance along the vector.
    EXPECT_LT(cv::norm(c * v), 1e-15);

    // Without a covariance the vector is still normalised, and neither a covariance nor a Jacobian
    // is produced.
    cv::Mat w = col({0, 0, 2});
    cv::Mat none;
    cv::Mat jNone;
    cv::normalizeVector(w, none, jNone);
    EXPECT_LT(maxDiff(w, col({0, 0, 1})), 1e-15);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(jNone.empty());

    // A zero vector has no direction, so it must stay zero and leave its covariance alone instead
    // of dividing by zero.
    cv::Mat zero = col({0, 0, 0});
    cv::Mat ci = cv::Mat::eye(3, 3, CV_64F);
    cv::normalizeVector(zero, ci, jNone);
    EXPECT_EQ(cv::countNonZero(zero), 0);
    EXPECT_EQ(maxDiff(ci, cv::Mat::eye(3, 3, CV_64F)), 0.0);
}

} // namespace

} // namespace kvt_geometry_PoseCovarianceTest
