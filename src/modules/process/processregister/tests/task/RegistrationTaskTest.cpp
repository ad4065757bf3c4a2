/*
 * Exercises the adjustment of a relative pose between two sets of corresponding points, and the
 * block solver for normal equations, on synthetic data from seeded generators. The helpers turn a
 * pose into a motion matrix, scatter homogeneous points, move them and add noise. The estimates
 * are then held against the known motion, Eigen's closed form, a second adjustment written out
 * here, or the spread of repeated runs. The matrix tests call the task with plain 4 x n matrices;
 * the scan tests wrap such points in features below two scans. Failures are judged by a null or
 * empty result, zeroed residuals and text in the captured log.
 */
#include "task/RegistrationTask.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementGHMHelmertRef.h"
#include "elements/ElementScan.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <algorithm>
#include <random>
#include <vector>

namespace kvt_task_RegistrationTaskTest {

namespace {

using Mat = cv::Mat_<double>;

// The order of the six rows matters: translation first, then the three angles. The scale tests
// append a seventh row to this column and pass it to motionOf with scale set.
Mat poseOf(double tx, double ty, double tz, double roll, double pitch, double yaw)
{
    return (Mat(6, 1) << tx, ty, tz, roll, pitch, yaw);
}

// Gives the 4 x 4 matrix that multiplies homogeneous 4 x n points from the left. With scale set
// the pose has to hold seven rows, the last one being the scale.
Mat motionOf(const Mat &pose, bool scale = false)
{
    return Mat(cv::Pose2Motion(pose, scale));
}

// n homogeneous points spread over a box of the given size about centre.
Mat randomPoints(std::mt19937 &rng, int n, double size, double cx = 0, double cy = 0, double cz = 0)
{
    std::uniform_real_distribution<double> u(-size / 2, size / 2);
    // The fill value 1 is what remains in the fourth row; without it a motion's translation would
    // not act on the points.
    Mat X(4, n, 1.0);
    for (int i = 0; i < n; ++i) {
        X(0, i) = cx + u(rng);
        X(1, i) = cy + u(rng);
        X(2, i) = cz + u(rng);
    }
    return X;
}

// Works in place and leaves the homogeneous fourth row at 1. Copies of a cv::Mat share their data,
// so a caller that still needs the exact points has to pass a clone.
void addNoise(std::mt19937 &rng, Mat &X, double sigma)
{
    std::normal_distribution<double> g(0.0, sigma);
    for (int i = 0; i < X.cols; ++i) {
        for (int r = 0; r < 3; ++r) {
            X(r, i) += g(rng);
        }
    }
}

// Drops the homogeneous row, because Eigen::umeyama takes the plain 3 x n coordinates.
Eigen::Matrix3Xd toEigen(const Mat &X)
{
    Eigen::Matrix3Xd E(3, X.cols);
    for (int i = 0; i < X.cols; ++i) {
        for (int r = 0; r < 3; ++r) {
            E(r, i) = X(r, i);
        }
    }
    return E;
}

// Copies by index and not by memory block: Eigen stores columns one after the other by default,
// OpenCV stores rows.
Mat fromEigen(const Eigen::Matrix4d &M)
{
    Mat out(4, 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out(r, c) = M(r, c);
        }
    }
    return out;
}

// Matrices of different size give a failed expectation and a huge value. The caller's own bound
// then fails too, and cv::norm, which throws on unequal sizes, is not reached.
double maxAbsDiff(const Mat &a, const Mat &b)
{
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.cols, b.cols);
    if (a.size() != b.size()) {
        return 1e300;
    }
    return cv::norm(a, b, cv::NORM_INF);
}

} // namespace

// With unit covariances on all points the weighted adjustment has the same optimum as the plain
// least-squares rigid motion, so Eigen's closed form can serve as an independent reference even on
// noisy points.
TEST(RegistrationTaskTest, RigidMatchesTheClosedFormOnNoisyPoints)
{
    std::mt19937 rng(7);
    const Mat X1 = randomPoints(rng, 20, 10.0, 3, -2, 1);
    const Mat motion = motionOf(poseOf(12.5, -3.0, 0.7, 0.1, -0.2, 2.5));
    Mat X2 = motion * X1;
    Mat X1n = X1.clone();
    // X2 was computed from the exact X1 before this, so the two sets get independent noise and
    // neither is an exact image of the other.
    addNoise(rng, X1n, 0.01);
    addNoise(rng, X2, 0.01);

    Mat residuals;
    const auto result = RegistrationTask::computeCorresRelative(X1n, X2, residuals, {}, {});
    ASSERT_TRUE(result);
    const Mat reference = fromEigen(Eigen::umeyama(toEigen(X1n), toEigen(X2), false));
    EXPECT_LT(maxAbsDiff(result->z, Mat(cv::Motion2Pose(reference, false))), 1e-9);
    EXPECT_EQ(maxAbsDiff(result->p, result->z), 0.0);
    // The two matrices are equal in value but must not share a buffer, or a change to one would
    // silently change the other.
    EXPECT_NE(result->p.data, result->z.data);

    // 60 conditions, 54 redundant: a variance factor near the noise level
    // (both points carry it against their unit covariances).
    EXPECT_NEAR(result->Sig0, 2 * 0.01 * 0.01, 1e-4);
    ASSERT_EQ(result->Czz.rows, 6);
    EXPECT_EQ(maxAbsDiff(result->Cpp, result->Czz), 0.0);
    // In the centred frame the translation is free of the angles: its
    // variance is Sig0 * 2 / n (unit covariances on both sides).
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(result->Czz(r, r), result->Sig0 * 2.0 / 20.0, 1e-12);
    }

    // The corrected points fulfil the condition in the centred frames.
    ASSERT_EQ(residuals.rows, 6);
    ASSERT_EQ(residuals.cols, 20);
    Mat c1(4, 1, 0.0), c2(4, 1, 0.0);
    for (int r = 0; r < 3; ++r) {
        c1(r) = cv::mean(X1n.row(r))[0];
        c2(r) = cv::mean(X2.row(r))[0];
    }
    // T1 and T2 move a centred point back to its place. Rect(3, 0, 1, 3) is column 3, rows 0 to 2,
    // the translation part of a 4 x 4 motion.
    Mat T1 = Mat::eye(4, 4), T2 = Mat::eye(4, 4);
    c1.rowRange(0, 3).copyTo(T1(cv::Rect(3, 0, 1, 3)));
    c2.rowRange(0, 3).copyTo(T2(cv::Rect(3, 0, 1, 3)));
    // Read from the right: back to the original first frame, through the estimated motion, then
    // into the centred second frame.
    const Mat centred = cv::getInverseMotion(T2, false) * motionOf(result->z) * T1;
    for (int i = 0; i < 20; ++i) {
        Mat a(4, 1, 1.0), b(4, 1, 1.0);
        for (int r = 0; r < 3; ++r) {
            // Residuals are corrections to be added: rows 0 to 2 belong to the first set, rows 3
            // to 5 to the second. With the opposite sign the condition would not close.
            a(r) = X1n(r, i) - c1(r) + residuals(r, i);
            b(r) = X2(r, i) - c2(r) + residuals(3 + r, i);
        }
        EXPECT_LT(cv::norm(Mat(centred * a - b), cv::NORM_INF), 1e-9) << "point " << i;
    }
}

// The poses are compared parameter by parameter, so the angles need one unique form. The large
// ones, 3.0 and -2.9, are kept within half a turn of zero for that reason. The centroid thousands
// of units away checks that centring preserves the 1e-9 accuracy.
TEST(RegistrationTaskTest, KnownMotionRecoveredForAnyCentroids)
{
    const struct {
        const char *what;
        double cx, cy, cz;
        Mat pose;
    } cases[] = {
        {"about the origin", 0, 0, 0, poseOf(1, 2, 3, 0.3, 0.2, -0.1)},
        {"far from the origin", 5000, -3000, 200, poseOf(-10, 4, 0.5, -0.05, 0.1, 3.0)},
        {"no motion", 40, 40, 40, poseOf(0, 0, 0, 0, 0, 0)},
        {"pure turn", -7, 2, 9, poseOf(0, 0, 0, 0, 0, -2.9)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(11);
        const Mat X1 = randomPoints(rng, 6, 20.0, c.cx, c.cy, c.cz);
        const Mat X2 = motionOf(c.pose) * X1;
        Mat residuals;
        const auto result = RegistrationTask::computeCorresRelative(X1, X2, residuals, {}, {});
        ASSERT_TRUE(result);
        EXPECT_LT(maxAbsDiff(result->z, c.pose), 1e-9);
        EXPECT_LT(cv::norm(residuals, cv::NORM_INF), 1e-9);
    }
}

TEST(RegistrationTaskTest, ThreePairsKeepTheUnitVarianceFactor)
{
    // 9 conditions, redundancy 3 < 6: Sig0 stays 1 and Czz is N^-1; with
    // unit covariances the centred translation variance is 2 / 3.
    Mat X1 = (Mat(4, 3) << 0, 4, 1, 0, 0, 3, 0, 1, 2, 1, 1, 1);
    // Not const, since one coordinate is disturbed below. The three points do not lie on one line,
    // which a rotation needs to be determined.
    Mat X2 = motionOf(poseOf(1, 1, 1, 0, 0, 0.5)) * X1;
    X2(0, 1) += 0.05; // some noise; without redundancy it does not show
    Mat residuals;
    const auto result = RegistrationTask::computeCorresRelative(X1, X2, residuals, {}, {});
    ASSERT_TRUE(result);
    // An exact comparison is right here: the factor is a constant that was never computed from the
    // residuals.
    EXPECT_EQ(result->Sig0, 1.0);
    for (int r = 0; r < 3; ++r) {
        // Three pairs add up to 3 / 2 on the diagonal of the translation block, and the inverse of
        // that is 2 / 3.
        EXPECT_NEAR(result->Czz(r, r), 2.0 / 3.0, 1e-12);
    }
}

TEST(RegistrationTaskTest, CovarianceListsWeighThePoints)
{
    // Equal covariances scale Sig0 but not the pose; one precise and noisy
    // others pull the pose towards the precise points.
    std::mt19937 rng(3);
    const Mat X1 = randomPoints(rng, 8, 10.0);
    Mat X2 = motionOf(poseOf(2, 0, 1, 0, 0, 0.4)) * X1;
    addNoise(rng, X2, 0.01);
    Mat r1, r2;
    const auto unit = RegistrationTask::computeCorresRelative(X1, X2, r1, {}, {});
    // A non-empty list needs one matrix per point, so it holds eight for the eight columns of X1.
    const QList<Mat> small(QList<Mat>() << Mat::eye(3, 3) * 1e-4 << Mat::eye(3, 3) * 1e-4 << Mat::eye(3, 3) * 1e-4
                                        << Mat::eye(3, 3) * 1e-4 << Mat::eye(3, 3) * 1e-4 << Mat::eye(3, 3) * 1e-4
                                        << Mat::eye(3, 3) * 1e-4 << Mat::eye(3, 3) * 1e-4);
    const auto scaled = RegistrationTask::computeCorresRelative(X1, X2, r2, small, small);
    ASSERT_TRUE(unit && scaled);
    EXPECT_LT(maxAbsDiff(unit->z, scaled->z), 1e-9);
    // Sig0 sums squared corrections weighted by the inverse covariances. Covariances smaller by
    // 1e-4 leave the corrections as they are and raise their weight by 1e4. The bound is relative,
    // one millionth of the expected value.
    EXPECT_NEAR(scaled->Sig0, unit->Sig0 * 1e4, unit->Sig0 * 1e4 * 1e-6);
    // Czz = Sig0 * N^-1 does not depend on the a-priori scale.
    EXPECT_LT(maxAbsDiff(unit->Czz, scaled->Czz), 1e-12);
}

// Runs the same bad inputs through the rigid and the scaled variant, which have to answer alike:
// null result, a logged reason, and a residual matrix sized for the first set.
TEST(RegistrationTaskTest, InputsThatDoNotFitGiveNullAndZeroResiduals)
{
    std::mt19937 rng(5);
    const Mat X5 = randomPoints(rng, 5, 3.0);
    const Mat X4 = randomPoints(rng, 4, 3.0);
    const Mat X2 = randomPoints(rng, 2, 3.0);
    Mat nanPoints = X5.clone();
    // A single bad coordinate is enough; the size checks cannot see it, so the values themselves
    // have to be looked at.
    nanPoints(1, 2) = std::numeric_limits<double>::quiet_NaN();
    const QList<Mat> four = {Mat::eye(3, 3), Mat::eye(3, 3), Mat::eye(3, 3), Mat::eye(3, 3)};
    // The list has the right length and one 2 x 2 matrix in the middle, so the length check passes
    // and the shape of the single entries has to be examined.
    const QList<Mat> fiveWithBad = {Mat::eye(3, 3), Mat::eye(3, 3), Mat::eye(2, 2), Mat::eye(3, 3), Mat::eye(3, 3)};
    const struct {
        const char *what;
        Mat first, second;
        QList<Mat> cov1, cov2;
        const char *logged;
    } cases[] = {
        {"mismatched columns", X5, X4, {}, {}, "no approximate motion"},
        {"two points", X2, X2, {}, {}, "no approximate motion"},
        {"covariance list of the wrong length", X5, X5, four, {}, "holds 4 matrices for 5 points"},
        {"covariance not 3x3", X5, X5, {}, fiveWithBad, "not a finite 3x3"},
        {"not finite", nanPoints, X5, {}, {}, "not finite"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool scale : {false, true}) {
            // Starts with the wrong size and non-zero content, so the checks below pass only if
            // the call itself resizes and clears the matrix.
            Mat residuals = Mat::ones(2, 2);
            kvtest::LogCapture log;
            const auto result = scale ? RegistrationTask::computeCorresRelativeScale(c.first, c.second, residuals,
                                                                                       c.cov1, c.cov2)
                                      : RegistrationTask::computeCorresRelative(c.first, c.second, residuals, c.cov1,
                                                                                c.cov2);
            EXPECT_FALSE(result);
            EXPECT_EQ(residuals.rows, 6);
            // For unequal sets the first one sets the width: five columns against four still gives
            // five.
            EXPECT_EQ(residuals.cols, c.first.cols);
            EXPECT_EQ(cv::countNonZero(residuals), 0);
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.text().toStdString();
        }
    }
}

TEST(RegistrationTaskTest, DegeneratePointsGiveNull)
{
    // All points on one spot: the rotation is undetermined and the normal
    // matrix singular.
    const Mat X = (Mat(4, 4) << 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1);
    Mat residuals;
    kvtest::LogCapture log;
    EXPECT_FALSE(RegistrationTask::computeCorresRelative(X, X, residuals, {}, {}));
    // Residuals are cleared here as well, although the sizes and values of the input were
    // acceptable and only the geometry fails.
    EXPECT_EQ(cv::countNonZero(residuals), 0);
}

// The rigid adjustment warns about a poorly conditioned normal matrix
// (singular values more than 1e18 apart): points along a line, a few
// nanometres off it, leave the rotation about the line all but undetermined;
// points spread in space do not.
TEST(RegistrationTaskTest, WarnsAboutAPoorlyConditionedNormalMatrix)
{
    const struct {
        const char *what;
        double offLine;
        bool warned;
    } cases[] = {
        {"spread", 2.0, false},
        {"nearly on a line", 1e-9, true},
    };
    const Mat motion = motionOf(poseOf(0.5, -0.2, 0.1, 0.01, 0.02, 0.3));
    // One common covariance scales the whole normal matrix by the same factor, so it leaves the
    // ratio of the singular values to the geometry.
    QList<Mat> covariances;
    for (int i = 0; i < 6; ++i) {
        covariances.append(Mat(Mat::eye(3, 3) * 1e-6));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Mat X1(4, 6, 1.0);
        // Along x the points run from -5 to 5, with squares that sum to 70. The off-line
        // multipliers are -2, 0, 2, -1, 1, -2 in y and -1.5, 1.5, 0.5, -0.5, -1.5, 1.5 in z. At
        // 1e-9 their squares about the mean sum to about 2.3e-17, some 3e18 times less than 70; at
        // 2.0 they sum to about 91, of the same order as 70.
        for (int i = 0; i < 6; ++i) {
            X1(0, i) = 2.0 * i - 5.0;
            X1(1, i) = c.offLine * ((i * 7) % 5 - 2);
            X1(2, i) = c.offLine * ((i * 3) % 4 - 1.5);
        }
        const Mat X2 = motion * X1;
        Mat residuals;
        kvtest::LogCapture log;
        // The result is dropped on purpose: only the warning is judged, whether or not such points
        // yield a pose.
        RegistrationTask::computeCorresRelative(X1, X2, residuals, covariances, covariances);
        EXPECT_EQ(log.contains(QStringLiteral("Warning: Condition:")), c.warned) << log.text().toStdString();
    }
}

TEST(RegistrationTaskTest, ScaledMotionExactWithoutNoise)
{
    std::mt19937 rng(9);
    const Mat X1 = randomPoints(rng, 10, 8.0, 100, 50, 10);
    Mat pose7 = poseOf(3, -1, 2, 0.2, -0.1, 1.2);
    // Appends the scale as the seventh row, which motionOf reads only because it is called with
    // scale set.
    pose7.push_back(1.7);
    const Mat X2 = motionOf(pose7, true) * X1;
    Mat residuals;
    const auto result = RegistrationTask::computeCorresRelativeScale(X1, X2, residuals, {}, {});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->z.rows, 7);
    EXPECT_LT(maxAbsDiff(result->z, pose7), 1e-9);
    EXPECT_EQ(result->Czz.rows, 7);
    EXPECT_EQ(result->Cpp.cols, 7);
}

TEST(RegistrationTaskTest, ScaleAgreesWithTheClosedFormOnNoisyData)
{
    std::mt19937 rng(21);
    const Mat X1 = randomPoints(rng, 25, 6.0, -4, 8, 2);
    Mat pose7 = poseOf(-2, 5, 1, -0.3, 0.15, -0.8);
    pose7.push_back(0.85);
    Mat X2 = motionOf(pose7, true) * X1;
    addNoise(rng, X2, 0.005);
    Mat residuals;
    const auto result = RegistrationTask::computeCorresRelativeScale(X1, X2, residuals, {}, {});
    ASSERT_TRUE(result);
    const Eigen::Matrix4d reference = Eigen::umeyama(toEigen(X1), toEigen(X2), true);
    // The upper left block is the rotation times the scale. A rotation's columns have unit length,
    // so the length of the first column is the scale.
    const double scale = reference.block<3, 1>(0, 0).norm();
    // Umeyama counts errors in the second set only. An adjustment that may also correct the first
    // set need not share that optimum exactly on noisy data, hence 1e-4 here and not the 1e-9 of
    // the rigid comparison.
    EXPECT_NEAR(result->z(6), scale, 1e-4);
}

TEST(RegistrationTaskTest, SetScaledByTwoAboutItsCentroidGivesTwo)
{
    std::mt19937 rng(4);
    const Mat X1 = randomPoints(rng, 7, 5.0, 10, 20, 30);
    Mat X2 = X1.clone();
    for (int r = 0; r < 3; ++r) {
        const double c = cv::mean(X1.row(r))[0];
        // Only rows 0 to 2 are rewritten; the homogeneous row keeps its 1 from the clone.
        X2.row(r) = (X1.row(r) - c) * 2.0 + c;
    }
    Mat residuals;
    const auto result = RegistrationTask::computeCorresRelativeScale(X1, X2, residuals, {}, {});
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->z(6), 2.0, 1e-9);
    // The map is x to 2x - c, so the translation is minus the centroid, far from zero. Only the
    // angles are expected to vanish.
    for (int r = 3; r < 6; ++r) {
        EXPECT_NEAR(result->z(r), 0.0, 1e-9);
    }
}

TEST(RegistrationTaskTest, IdenticalSetsGiveTheZeroPose)
{
    std::mt19937 rng(8);
    const Mat X = randomPoints(rng, 5, 4.0, 1, 2, 3);
    Mat residuals;
    const auto result = RegistrationTask::computeCorresRelative(X, X, residuals, {}, {});
    ASSERT_TRUE(result);
    // The points are centred near (1, 2, 3), so a zero translation also shows that the two
    // centroids cancel when the pose is carried back from the centred frames.
    EXPECT_LT(cv::norm(result->z, cv::NORM_INF), 1e-12);
}

// --- the solver

namespace {

// A times its transpose may be nearly singular. Adding n to the diagonal lifts all eigenvalues to
// n or more, so the systems built from it are well conditioned and tight bounds on the solution
// are fair.
Mat randomSpd(std::mt19937 &rng, int n)
{
    std::uniform_real_distribution<double> u(-1, 1);
    Mat A(n, n);
    for (auto &v : A) {
        v = u(rng);
    }
    return Mat(A * A.t() + Mat::eye(n, n) * n);
}

Mat randomColumn(std::mt19937 &rng, int n)
{
    std::uniform_real_distribution<double> u(-5, 5);
    Mat v(n, 1);
    for (auto &x : v) {
        x = u(rng);
    }
    return v;
}

} // namespace

// The reference solves the whole 12 x 12 system at once. The reduction must give the same 12
// unknowns, the six of the pose first and then three for either point.
TEST(RegistrationTaskTest, SchurEqualsTheFullSolve)
{
    std::mt19937 rng(1);
    // One pose and two points: a 12 x 12 system whose point block is
    // block-diagonal.
    const Mat full = randomSpd(rng, 12);
    // Cloned from the full matrix, so it keeps the values between the two points that are set to
    // zero in blockDiagonal below.
    Mat N22 = full(cv::Rect(6, 6, 6, 6)).clone();
    Mat blockDiagonal = full.clone();
    for (int r = 6; r < 9; ++r) {
        for (int c = 9; c < 12; ++c) {
            // Both triangles are cleared, so that the matrix stays symmetric and the reference
            // system is the one the block solver stands for.
            blockDiagonal(r, c) = blockDiagonal(c, r) = 0.0;
        }
    }
    Mat N11 = blockDiagonal(cv::Rect(0, 0, 6, 6)).clone();
    const Mat N12 = blockDiagonal(cv::Rect(6, 0, 6, 6)).clone();
    const Mat rhs = randomColumn(rng, 12);
    Mat n1 = rhs.rowRange(0, 6).clone();
    const Mat n2 = rhs.rowRange(6, 12).clone();

    Eigen::MatrixXd E(12, 12);
    Eigen::VectorXd b(12);
    for (int r = 0; r < 12; ++r) {
        b(r) = rhs(r);
        for (int c = 0; c < 12; ++c) {
            E(r, c) = blockDiagonal(r, c);
        }
    }
    const Eigen::VectorXd expected = E.fullPivLu().solve(b);

    // N22 with its off-diagonal blocks (those of the full matrix) set gives
    // the same: only the diagonal blocks are read.
    for (const Mat &points : {Mat(blockDiagonal(cv::Rect(6, 6, 6, 6)).clone()), N22}) {
        // The same N11 and n1 go into both rounds, so a call that altered them would make the
        // second comparison fail.
        const Mat x = RegistrationTask::solveSchur(N11, n1, N12, points, n2);
        ASSERT_EQ(x.rows, 12);
        ASSERT_EQ(x.cols, 1);
        for (int r = 0; r < 12; ++r) {
            EXPECT_NEAR(x(r), expected(r), 1e-10) << "row " << r;
        }
    }
}

// If one of the three point parts is empty, the whole second group is left out. The answer is then
// the plain solution for the six pose unknowns, not a vector padded with zeros.
TEST(RegistrationTaskTest, SchurTakesTheDirectPathWithoutTheSecondGroup)
{
    std::mt19937 rng(2);
    Mat N11 = randomSpd(rng, 6);
    Mat n1 = randomColumn(rng, 6);
    Mat expected;
    ASSERT_TRUE(cv::solve(N11, n1, expected, cv::DECOMP_LU));
    // The parts that are present hold non-zero values and would change the result if they were
    // used after all.
    const Mat N12 = Mat::ones(6, 3), N22 = Mat::eye(3, 3), n2 = Mat::ones(3, 1), none;
    const struct {
        const char *what;
        Mat a, b, c;
    } cases[] = {
        {"no second group", none, none, none},
        {"no coupling", none, N22, n2},
        {"no point block", N12, none, n2},
        {"no point right-hand side", N12, N22, none},
    };
    for (const auto &c : cases) {
        const Mat x = RegistrationTask::solveSchur(N11, n1, c.a, c.b, c.c);
        ASSERT_EQ(x.rows, 6) << c.what;
        EXPECT_LT(cv::norm(x, expected, cv::NORM_INF), 1e-12) << c.what;
    }
}

TEST(RegistrationTaskTest, SchurRefusesSingularAndMisfitSystems)
{
    std::mt19937 rng(6);
    // Only one diagonal element is set, so the matrix has rank 1 and five unknowns stay free.
    Mat singular = Mat::zeros(6, 6);
    singular(0, 0) = 1;
    Mat n1 = randomColumn(rng, 6);
    {
        kvtest::LogCapture log;
        EXPECT_TRUE(RegistrationTask::solveSchur(singular, n1, Mat(), Mat(), Mat()).empty());
        // The direct path reports a singular system through the empty matrix alone. The path
        // through the second group also writes to the log, so a caller has to test the result and
        // not rely on a message.
        EXPECT_TRUE(log.empty()) << log.text().toStdString();
    }
    // A singular reduced system on the Schur path.
    {
        Mat N22 = Mat::eye(3, 3);
        Mat n2 = randomColumn(rng, 3);
        kvtest::LogCapture log;
        // With zero coupling nothing is subtracted in the reduction, so the reduced matrix is the
        // singular N11 itself, although the point block is perfectly invertible.
        EXPECT_TRUE(RegistrationTask::solveSchur(singular, n1, Mat::zeros(6, 3), N22, n2).empty());
        EXPECT_TRUE(log.contains("Failed to Solve by Schur-Complement"));
    }
    // Sizes that are no multiples of the blocks, or blocks that mismatch.
    Mat N5 = randomSpd(rng, 5), n5 = randomColumn(rng, 5);
    Mat N6 = randomSpd(rng, 6);
    const struct {
        const char *what;
        // Pointers, so that the solver is handed the matrices themselves while the table still
        // picks a different pair per case.
        Mat *N11, *n1;
        Mat N12, N22, n2;
    } cases[] = {
        {"five pose unknowns", &N5, &n5, Mat::zeros(5, 3), Mat::eye(3, 3), Mat::ones(3, 1)},
        {"four point unknowns", &N6, &n1, Mat::zeros(6, 4), Mat::eye(4, 4), Mat::ones(4, 1)},
        {"coupling of the wrong width", &N6, &n1, Mat::zeros(6, 6), Mat::eye(3, 3), Mat::ones(3, 1)},
    };
    for (const auto &c : cases) {
        kvtest::LogCapture log;
        EXPECT_TRUE(RegistrationTask::solveSchur(*c.N11, *c.n1, c.N12, c.N22, c.n2).empty()) << c.what;
        EXPECT_TRUE(log.contains("do not fit")) << c.what;
    }
}

// --- the rigid adjustment against one written with group elements

namespace {

// The rigid adjustment of two point sets written with one observation
// group element per correspondence: centring, the closed-form start, the
// Gauss-Helmert rounds, the variance factor and the pose and covariance
// carried back from the centred frames.
struct ReferenceRigid {
    // Refers to the original coordinates, unlike the covariance below.
    Mat pose;
    // Stays in the centred frames, as the covariance of the matrix overload does, so the two can
    // be compared directly.
    Mat covariance;
    // Six rows by one column per correspondence, the corrections of the first set above those of
    // the second.
    Mat residuals;
    // The squared factor, not its root; it is 1 when there are too few conditions to estimate it.
    double sigma0Squared = 0.0;
};

// Centres both sets, starts from the closed-form motion and iterates on the pose in the centred
// frames. Its checks are non-fatal expectations, so a failed step marks the test as failed but
// does not stop the calculation.
ReferenceRigid referenceRigid(const Mat &X1, const Mat &X2, const QList<Mat> &cov1, const QList<Mat> &cov2)
{
    const int count = X1.cols;
    Mat T1 = Mat::eye(4, 4), T2 = Mat::eye(4, 4);
    for (int r = 0; r < 3; ++r) {
        T1(r, 3) = cv::mean(X1.row(r))[0];
        T2(r, 3) = cv::mean(X2.row(r))[0];
    }
    const Mat X1c = cv::getInverseMotion(T1, false) * X1;
    const Mat X2c = cv::getInverseMotion(T2, false) * X2;
    cv::Mat M0;
    EXPECT_TRUE(cv::ProcrustesMotion(X1c, X2c, M0));
    std::vector<std::shared_ptr<ElementGHMHelmertRef>> groups;
    for (int i = 0; i < count; ++i) {
        auto group = std::make_shared<ElementGHMHelmertRef>();
        for (int r = 0; r < 3; ++r) {
            group->z(r) = X1c(r, i);
            group->z(3 + r) = X2c(r, i);
        }
        // An empty list leaves the covariance the group was built with.
        if (!cov1.isEmpty()) {
            cov1.at(i).copyTo(group->Czz(cv::Rect(0, 0, 3, 3)));
        }
        if (!cov2.isEmpty()) {
            cov2.at(i).copyTo(group->Czz(cv::Rect(3, 3, 3, 3)));
        }
        groups.push_back(group);
    }
    Mat x(cv::Motion2Pose(M0, false));
    Mat N;
    // The convergence test counts only once k has passed 3, so at least five rounds are made. The
    // counter in the second condition ends the loop after 20 rounds at the latest.
    for (int k = 0;;) {
        N = Mat::zeros(6, 6);
        Mat n = Mat::zeros(6, 1);
        for (const auto &group : groups) {
            // A clone is passed because x is changed in place below, and a copied cv::Mat header
            // would still show the changing values. The call comes before the lines that read JA,
            // JB and cg, which have to belong to the current pose.
            group->computeMisclosure(x.clone());
            group->Wgg = ElementGHMBase::inverse(group->JB * group->Czz * group->JB.t());
            const Mat JtW = group->JA.t() * group->Wgg;
            N += JtW * group->JA;
            n += JtW * group->cg;
        }
        Mat dx;
        EXPECT_TRUE(cv::solve(N, n, dx, cv::DECOMP_LU));
        // Has to run before x moves on, because dx is the step from the pose at which the
        // equations were set up.
        for (const auto &group : groups) {
            group->computeCorrections(dx.clone());
        }
        x += dx;
        if ((cv::norm(dx) < 1e-12 && k > 3) || ++k >= 20) {
            break;
        }
    }
    ReferenceRigid out;
    out.residuals = Mat::zeros(6, count);
    double omega = 0.0;
    for (int i = 0; i < count; ++i) {
        omega += Mat(groups[size_t(i)]->v.t() * ElementGHMBase::inverse(groups[size_t(i)]->Czz) *
                     groups[size_t(i)]->v)(0);
        groups[size_t(i)]->v.copyTo(out.residuals.col(i));
    }
    const int redundancy = 3 * count - 6;
    // Three points leave a redundancy of 3 and keep the factor at 1. Four leave 9 + 3 - 6 = 6, the
    // smallest number that is estimated.
    out.sigma0Squared = redundancy >= 6 ? omega / redundancy : 1.0;
    // Undoes the centring: into the first centred frame, through the estimated motion, and out of
    // the second centred frame.
    out.pose = Mat(cv::Motion2Pose(T2 * Mat(cv::Pose2Motion(x, false)) * cv::getInverseMotion(T1, false), false));
    // N comes from the last round and so from the pose before the final step, a difference below
    // 1e-12 once the loop has converged.
    out.covariance = out.sigma0Squared * ElementGHMBase::inverse(N);
    return out;
}

// A random symmetric positive definite 3 x 3 covariance of about sigma^2.
Mat randomCovariance(std::mt19937 &rng, double sigma)
{
    // The share of 0.1 sigma^2 on the diagonal keeps the smallest eigenvalue away from zero, so
    // the matrix can be inverted for the weights whatever numbers are drawn.
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat A(3, 3);
    for (double &a : A) {
        a = u(rng) * sigma;
    }
    return Mat(A * A.t() + Mat::eye(3, 3) * (0.1 * sigma * sigma));
}

// Covariance elements can be far below 1, where a fixed bound would accept almost anything. The
// tiny floor only prevents a division by zero when the reference is all zero.
double relativeDiff(const Mat &a, const Mat &b)
{
    const double scale = std::max(cv::norm(b, cv::NORM_INF), 1e-300);
    return maxAbsDiff(a, b) / scale;
}

} // namespace

// The adjustment reproduces the one written with group elements to 1e-9:
// pose, covariance, variance factor and residuals, with unit, equal and
// full random covariances, with the fewest points and with many.
TEST(RegistrationTaskTest, RigidMatchesGroupReference)
{
    // Three and four points sit on either side of the redundancy of 6, so both the constant and
    // the estimated variance factor are compared.
    const struct {
        const char *what;
        int points;
        double noise;
        int covariances; // 0 none, 1 equal, 2 random full
        unsigned seed;
    } cases[] = {
        {"four points, unit covariances", 4, 0.002, 0, 1},
        {"three points", 3, 0.01, 1, 2},
        {"eight points, equal covariances", 8, 0.002, 1, 3},
        {"thirty-two points, full covariances", 32, 0.003, 2, 4},
        {"little noise, full covariances", 10, 1e-4, 2, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(c.seed);
        const Mat X1 = randomPoints(rng, c.points, 40.0, 100, -50, 3);
        Mat X2 = motionOf(poseOf(12, -4, 0.3, 0.01, -0.02, 0.8)) * X1;
        Mat X1n = X1.clone();
        addNoise(rng, X1n, c.noise);
        addNoise(rng, X2, c.noise);
        QList<Mat> cov1, cov2;
        // For kind 0 the loop does not run and both lists stay empty, which selects the unit
        // covariances.
        for (int i = 0; c.covariances > 0 && i < c.points; ++i) {
            cov1.append(c.covariances == 1 ? Mat(Mat::eye(3, 3) * 1e-6) : randomCovariance(rng, 0.002));
            cov2.append(c.covariances == 1 ? Mat(Mat::eye(3, 3) * 1e-6) : randomCovariance(rng, 0.003));
        }
        const ReferenceRigid expected = referenceRigid(X1n, X2, cov1, cov2);
        Mat residuals;
        const auto result = RegistrationTask::computeCorresRelative(X1n, X2, residuals, cov1, cov2);
        ASSERT_TRUE(result);
        EXPECT_LT(maxAbsDiff(result->z, expected.pose), 1e-9);
        EXPECT_LT(relativeDiff(result->Czz, expected.covariance), 1e-9);
        EXPECT_NEAR(result->Sig0, expected.sigma0Squared, 1e-9 * expected.sigma0Squared);
        // The bound follows the noise but goes no lower than 1e-12: noise of 0.01 gives 1e-11,
        // noise of 1e-4 still gives 1e-12.
        EXPECT_LT(maxAbsDiff(residuals, expected.residuals), 1e-9 * std::max(c.noise, 1e-3));
    }
}

// --- scan pairs

namespace {

// Two scans below a common parent; features named F<i>, placed at the given
// local points, with a covariance of sigma^2 I.
struct ScanPair {
    // The pairs name the reference feature first and the target feature second; some tests turn
    // this round or break it deliberately.
    std::shared_ptr<ElementScan> reference = makeScan(1);
    std::shared_ptr<ElementScan> target = makeScan(2);
    QList<RegistrationTask::FeaturePair> pairs;

    static std::shared_ptr<ElementScan> makeScan(qint64 id)
    {
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
        scan->setScanID(id);
        scan->setName(QStringLiteral("Scan%1").arg(id));
        return scan;
    }

    // Makes the feature a child of the scan, which is how it is known to belong to the reference
    // or to the target side. It does not enter it in pairs, so the tests can also build features
    // that fit no valid pair.
    static std::shared_ptr<ElementFeature> feature(int type, const std::shared_ptr<ElementScan> &scan, const Mat &point,
                                                   double sigma)
    {
        auto f = std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(type));
        // Callers pass columns that are views into a larger matrix; the clone cuts the feature
        // loose from it.
        f->setPosition(point.clone());
        f->setPositionCovariance(Mat::eye(3, 3) * sigma * sigma);
        scan->addChild(f);
        return f;
    }

    void add(int type, const Mat &a, const Mat &b, double sigma)
    {
        pairs.append({feature(type, reference, a, sigma), feature(type, target, b, sigma)});
    }

    // Unlinks the features while the scan still lists them, and the scan itself afterwards. This
    // also reaches features that were attached without being put into pairs.
    ~ScanPair()
    {
        for (const auto &scan : {reference, target}) {
            for (const auto &child : scan->getChildList()) {
                child->clearRelations();
            }
            scan->clearRelations();
        }
    }
};

// The three types the adjustment treats as points. Taking them in turn with i % 3 puts two of each
// among six pairs.
const int kPointTypes[] = {qvdefs::TYPE_POINT, qvdefs::TYPE_SPHERE, qvdefs::TYPE_TARGET};

} // namespace

TEST(RegistrationTaskTest, ScanPairAdjustsPointLikeFeatures)
{
    std::mt19937 rng(12);
    const Mat relative = motionOf(poseOf(4, -2, 0.3, 0.01, -0.02, 1.1));
    ScanPair scans;
    const Mat local = randomPoints(rng, 6, 20.0, 3, 1, 0);
    for (int i = 0; i < 6; ++i) {
        scans.add(kPointTypes[i % 3], local.col(i), Mat(relative * local.col(i)), 0.001);
    }
    // An offset is part of the point.
    Mat offset = (Mat(4, 1) << 0.5, 0, 0, 0);
    // The position is lowered by the same 0.5 that the offset adds, so the pair fits the exact
    // motion only if the offset is taken into account.
    scans.pairs[0].first->setOffset(offset);
    Mat shifted = scans.pairs[0].first->getPosition().clone();
    shifted(0) -= 0.5;
    scans.pairs[0].first->setPosition(shifted);
    // A plane pair does not take part.
    auto plane = ScanPair::feature(qvdefs::TYPE_PLANE, scans.reference, (Mat(4, 1) << 0, 0, 1, -2), 0.001);
    auto plane2 = ScanPair::feature(qvdefs::TYPE_PLANE, scans.target, (Mat(4, 1) << 0, 0, 1, -3), 0.001);
    QList<RegistrationTask::FeaturePair> pairs = scans.pairs;
    pairs.append({plane, plane2});

    const auto result = RegistrationTask::computeCorresRelative(scans.reference, scans.target, pairs);
    ASSERT_TRUE(result);
    EXPECT_LT(maxAbsDiff(result->z, Mat(cv::Motion2Pose(relative, false))), 1e-9);
    // Six point pairs give 12. The plane pair would have raised this number, and it would also
    // appear in the list of pairs checked below.
    EXPECT_EQ(result->Red, 3 * 6 - 6);
    EXPECT_EQ(result->ScanRef, scans.reference);
    EXPECT_EQ(result->ScanTar, scans.target);
    EXPECT_EQ(result->FeaturePairs, scans.pairs);

    // The target feature first in every pair: the same result.
    QList<RegistrationTask::FeaturePair> swapped;
    for (const auto &pair : scans.pairs) {
        swapped.append({pair.second, pair.first});
    }
    // Which side a feature is on follows from its scan and not from its place in the pair.
    // Otherwise this call would return the inverse motion or nothing.
    const auto other = RegistrationTask::computeCorresRelative(scans.reference, scans.target, swapped);
    ASSERT_TRUE(other);
    EXPECT_LT(maxAbsDiff(other->z, result->z), 1e-12);
    EXPECT_LT(maxAbsDiff(other->Czz, result->Czz), 1e-18);
}

TEST(RegistrationTaskTest, ScanPairSkipsPairsItCannotUse)
{
    std::mt19937 rng(13);
    ScanPair scans;
    const Mat local = randomPoints(rng, 4, 10.0);
    for (int i = 0; i < 4; ++i) {
        scans.add(qvdefs::TYPE_POINT, local.col(i), local.col(i), 0.001);
    }
    // Both features of the last pair in the target scan: not usable, so
    // three pairs remain; a second such pair leaves two, which is too few.
    auto stray = ScanPair::feature(qvdefs::TYPE_POINT, scans.target, local.col(3), 0.001);
    QList<RegistrationTask::FeaturePair> pairs = scans.pairs;
    // Changes only the local list; the fixture keeps its valid pairs, which the last check uses
    // again.
    pairs[3].first = stray;
    const auto three = RegistrationTask::computeCorresRelative(scans.reference, scans.target, pairs);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->FeaturePairs.size(), 3);
    EXPECT_EQ(three->Red, 3);
    pairs[2].first = stray;
    EXPECT_FALSE(RegistrationTask::computeCorresRelative(scans.reference, scans.target, pairs));
    // Two valid pairs are refused as well, so it is the number of usable pairs that counts and not
    // the presence of a bad one.
    EXPECT_FALSE(RegistrationTask::computeCorresRelative(scans.reference, scans.target, scans.pairs.mid(0, 2)));
}

TEST(RegistrationTaskTest, ScanPairCovarianceMatchesMonteCarloSpread)
{
    // Features with a 5 mm standard deviation each, scans 15 m apart and
    // far from the centroid of the features: the covariance of the pose in
    // the scans' own coordinates must match the spread of repeated noisy
    // adjustments.
    const double sigma = 0.005;
    // The lever arm between the scan origins and the features makes small angle errors move the
    // translation. A covariance left in the centred frames would therefore miss the observed
    // spread.
    const Mat relative = motionOf(poseOf(15, 3, 0.5, 0.02, -0.01, 0.7));
    const Mat local = (Mat(4, 6) << 20, 25, 18, 30, 22, 27, 5, -4, 9, 2, -8, 6, 0, 1, 3, -1, 2, 4, 1, 1, 1, 1, 1, 1);
    ScanPair scans;
    for (int i = 0; i < 6; ++i) {
        scans.add(kPointTypes[i % 3], local.col(i), Mat(relative * local.col(i)), sigma);
    }
    std::mt19937 rng(2024);
    std::normal_distribution<double> noise(0.0, sigma);
    const int runs = 2000;
    Mat poses(runs, 6);
    Mat meanCzz = Mat::zeros(6, 6);
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < 6; ++i) {
            for (const auto &feature : {scans.pairs[i].first, scans.pairs[i].second}) {
                // The noise is drawn afresh around the exact position in each run. Adding it to
                // the current position would let the features drift away over the runs.
                const Mat exact = feature == scans.pairs[i].first ? Mat(local.col(i)) : Mat(relative * local.col(i));
                Mat noisy = exact.clone();
                for (int r = 0; r < 3; ++r) {
                    noisy(r) += noise(rng);
                }
                feature->setPosition(noisy);
            }
        }
        const auto result = RegistrationTask::computeCorresRelative(scans.reference, scans.target, scans.pairs);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->Red, 12);
        // One run per row, the layout that COVAR_ROWS expects below.
        Mat(result->z.t()).copyTo(poses.row(run));
        // A redundancy of 12 means the variance factor is estimated anew in each run and scatters,
        // so the average over the runs is compared and not a single covariance.
        meanCzz += result->Czz / runs;
    }
    Mat covariance, mean;
    cv::calcCovarMatrix(poses, covariance, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS | cv::COVAR_SCALE, CV_64F);
    for (int r = 0; r < 6; ++r) {
        const double spread = std::sqrt(covariance.at<double>(r, r));
        const double predicted = std::sqrt(meanCzz(r, r));
        // A standard deviation from 2000 runs is itself uncertain by about 1.6 percent, so the 10
        // percent allowed here leaves room for chance but not for a wrong scale or frame.
        EXPECT_NEAR(predicted / spread, 1.0, 0.1) << "parameter " << r << ": " << predicted << " vs " << spread;
    }
    // The translation is strongly tied to the angles in these coordinates:
    // the correlations must match too.
    const double mcCorr = covariance.at<double>(0, 5) / std::sqrt(covariance.at<double>(0, 0) * covariance.at<double>(5, 5));
    const double czzCorr = meanCzz(0, 5) / std::sqrt(meanCzz(0, 0) * meanCzz(5, 5));
    EXPECT_NEAR(czzCorr, mcCorr, 0.1);
}

// A pair whose features are assigned wrongly: its corrections, hundreds of
// times the features' own 1 mm, fail the variance test, also with three
// pairs (redundancy 3, too little to estimate the variance factor, whose
// pose used to come back with the a-priori precision). The same pairs
// correctly assigned pass.
TEST(RegistrationTaskTest, ScanPairWithSwappedFeaturesFailsTheTest)
{
    const Mat relative = motionOf(poseOf(4, -2, 0.3, 0.01, -0.02, 1.1));
    // A nearly isosceles layout: swapping the second and third feature is
    // almost a half turn about the first.
    const Mat local = (Mat(4, 5) << 0, 6, 6.2, -3, 2, //
                       0, 3, -3, 4, -5,                //
                       0, 0.1, -0.1, 1, 0.5,           //
                       1, 1, 1, 1, 1);
    for (const int count : {3, 5}) {
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " pairs, swapped " << swap);
            ScanPair scans;
            for (int i = 0; i < count; ++i) {
                // Exchanges indices 1 and 2 on the target side only: 1 becomes 2, 2 becomes 1, and
                // the others keep their own partner.
                const int j = swap && (i == 1 || i == 2) ? 3 - i : i;
                scans.add(qvdefs::TYPE_SPHERE, local.col(i), Mat(relative * local.col(j)), 0.001);
            }
            kvtest::LogCapture log;
            const auto result = RegistrationTask::computeCorresRelative(scans.reference, scans.target, scans.pairs);
            // A failed test does not take the result away. The pose is still returned, so a caller
            // has to look at ResidualTestFailed before using it.
            ASSERT_TRUE(result);
            EXPECT_EQ(result->ResidualTestFailed, swap);
            EXPECT_EQ(log.contains("fail the variance test"), swap);
            if (!swap) {
                EXPECT_LT(maxAbsDiff(result->z, Mat(cv::Motion2Pose(relative, false))), 1e-9);
            }
        }
    }
}

// Two point sets with no motion between them: the adjustment does not
// converge in its iterations, and the pair has no estimate (no pose, no
// precision) instead of the last iterate.
TEST(RegistrationTaskTest, AdjustmentThatDoesNotConvergeGivesNoEstimate)
{
    const Mat first = (Mat(4, 5) << 1, -2, 3, -5, 4, //
                       0, -4, 4, -3, 5,               //
                       4, 2, 4, 1, 1,                 //
                       1, 1, 1, 1, 1);
    const Mat second = (Mat(4, 5) << 2, 3, -1, 4, -5, //
                        1, -1, -3, 3, 2,               //
                        -1, -1, 4, 1, -4,              //
                        1, 1, 1, 1, 1);
    {
        Mat residuals;
        kvtest::LogCapture log;
        EXPECT_FALSE(RegistrationTask::computeCorresRelative(first, second, residuals, {}, {}));
        EXPECT_TRUE(log.contains("did not converge"));
        // The corrections of the last round are not handed out either; the matrix is as empty of
        // information as after refused input.
        EXPECT_EQ(cv::countNonZero(residuals != 0), 0);
    }
    ScanPair scans;
    for (int i = 0; i < first.cols; ++i) {
        // One common covariance weighs the points as the unit ones above do, so this puts the same
        // problem through the scan overload, which has to pass the missing estimate on as null.
        scans.add(qvdefs::TYPE_SPHERE, first.col(i), second.col(i), 0.001);
    }
    kvtest::LogCapture log;
    EXPECT_FALSE(RegistrationTask::computeCorresRelative(scans.reference, scans.target, scans.pairs));
    EXPECT_TRUE(log.contains("did not converge"));
}

} // namespace kvt_task_RegistrationTaskTest
