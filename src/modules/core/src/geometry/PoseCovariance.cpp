/*
 * Propagates covariances to first order as J * C * J' through a midpoint, a relative pose and a
 * vector normalisation. The two pose functions get J by central differences, nudging one component
 * of a private copy of the pose at a time and re-evaluating the same helper that gave the value.
 * The normalisation uses a closed form. Values are written before the covariance is checked in the
 * pose functions, so they can be used without one.
 */
#include "geometry/PoseCovariance.h"

#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "geometry/Poses.h"

#include <algorithm>
#include <cmath>

namespace cv {

namespace {

cv::Mat toDouble(const cv::Mat &m)
{
    cv::Mat d;
    m.reshape(1).convertTo(d, CV_64F);
    return d;
}

// A copy of pose as a column of doubles.
cv::Mat poseColumn(const cv::Mat &pose)
{
    cv::Mat d;
    pose.convertTo(d, CV_64F);
    return d.reshape(1, static_cast<int>(d.total() * d.channels())).clone();
}

bool isSquare(const cv::Mat &m, int n)
{
    return m.rows == n && m.cols == n && m.channels() == 1;
}

// Brings an angle into (-pi, pi]; -pi itself becomes pi.
double wrapAngle(double a)
{
    while (a > CV_PI) {
        a -= 2.0 * CV_PI;
    }
    while (a <= -CV_PI) {
        a += 2.0 * CV_PI;
    }
    return a;
}

cv::Mat midPoint(const cv::Mat &pose, const cv::Mat &x, const cv::Mat &y)
{
    return (x + Pose2Motion(pose, true) * y) * 0.5;
}

// Chains a's motion with the inverse of b's, so equal poses give the identity motion. Swapping the
// arguments gives the inverse relation.
cv::Mat relativePoseOf(const cv::Mat &a, const cv::Mat &b)
{
    const cv::Mat ma = Pose2Motion(a, true);
    const cv::Mat mbInv = getInverseMotion(Pose2Motion(b, true), false);
    return Motion2Pose(mbInv * ma, false);
}

} // namespace

cv::Mat CovDiagonal(const cv::Mat &C)
{
    const int n = std::min(C.rows, C.cols);
    cv::Mat d(n, 1, CV_64F);
    if (n == 0) {
        return d;
    }
    const cv::Mat c = toDouble(C);
    for (int i = 0; i < n; ++i) {
        d.at<double>(i) = c.at<double>(i, i);
    }
    return d;
}

void CovMidPoint(const cv::Mat &pose, const cv::Mat &poseCovariance, const cv::Mat &X,
                 const cv::Mat &Y, cv::Mat &mid, cv::Mat &covariance)
{
    if (pose.total() < 6 || X.total() != 4 || Y.total() != 4) {
        return;
    }
    const cv::Mat x = toDouble(X).reshape(1, 4);
    const cv::Mat y = toDouble(Y).reshape(1, 4);
    const cv::Mat m = midPoint(pose, x, y);
    mid = m.rowRange(0, 3).clone();

    // From here on mid is already set; without a 6x6 covariance the caller's output covariance
    // keeps its old content.
    if (poseCovariance.empty() || !isSquare(poseCovariance, 6)) {
        return;
    }
    cv::Mat q = poseColumn(pose);
    cv::Mat j(3, 6, CV_64F);
    for (int i = 0; i < 6; ++i) {
        const double h = i < 3 ? 0.01 : 1e-4;
        const double v = q.at<double>(i);
        q.at<double>(i) = v + h;
        const cv::Mat fp = midPoint(q, x, y);
        q.at<double>(i) = v - h;
        const cv::Mat fm = midPoint(q, x, y);
        // Restoring the saved value, rather than adding h back, keeps rounding errors out of the
        // later columns.
        q.at<double>(i) = v;
        cv::Mat diff = fp - fm;
        cv::Mat(diff.rowRange(0, 3) * (1.0 / (2.0 * h))).copyTo(j.col(i));
    }
    covariance = j * toDouble(poseCovariance) * j.t();
}

void CovRelativePose(const cv::Mat &poses, const cv::Mat &covariance, cv::Mat &relativePose,
                     cv::Mat &relativeCovariance)
{
    if (poses.total() * poses.channels() < 12) {
        return;
    }
    const cv::Mat p = poseColumn(poses);
    cv::Mat a = p.rowRange(0, 6).clone();
    cv::Mat b = p.rowRange(6, 12).clone();
    relativePose = relativePoseOf(a, b);

    if (covariance.empty() || !isSquare(covariance, 12)) {
        return;
    }
    cv::Mat j(6, 12, CV_64F);
    // The argument must be a or b itself: the lambda captures both by reference, and that is how
    // the nudge reaches relativePoseOf.
    auto column = [&](cv::Mat &perturbed, int i, int col) {
        const double h = i < 3 ? 0.001 : 1e-6;
        const double v = perturbed.at<double>(i);
        perturbed.at<double>(i) = v + h;
        const cv::Mat gp = relativePoseOf(a, b);
        perturbed.at<double>(i) = v - h;
        const cv::Mat gm = relativePoseOf(a, b);
        perturbed.at<double>(i) = v;
        for (int k = 0; k < 6; ++k) {
            double d = gp.at<double>(k) - gm.at<double>(k);
            if (k >= 3) {
                // Near pi the two angles can land on opposite sides of the jump. An unwrapped
                // difference of about 2 pi over 2e-6 would put some 3 million into J.
                d = wrapAngle(d);
            }
            j.at<double>(k, col) = d / (2.0 * h);
        }
    };
    for (int i = 0; i < 6; ++i) {
        column(a, i, i);
        // Columns 0 to 5 belong to the first pose and 6 to 11 to the second, matching the order of
        // the 12x12 covariance.
        column(b, i, 6 + i);
    }
    relativeCovariance = j * toDouble(covariance) * j.t();
}

void normalizeVector(cv::Mat &v, cv::Mat &C, cv::Mat &J)
{
    const double s = matSquaredNorm(v);
    if (!(s > 0.0)) {
        return;
    }
    const int n = v.rows;
    if (!C.empty()) {
        if (!isSquare(C, n)) {
            return;
        }
        const cv::Mat vd = toDouble(v).reshape(1, n);
        // Needs v before it is scaled below. For v = (3, 4), s = 25 and J = (0.128, -0.096;
        // -0.096, 0.072); J * v is zero, so the new C has no variance along v.
        J = (cv::Mat::eye(n, n, CV_64F) - vd * vd.t() / s) / std::sqrt(s);
        C = J * toDouble(C) * J.t();
    }
    v *= 1.0 / std::sqrt(s);
}

} // namespace cv
