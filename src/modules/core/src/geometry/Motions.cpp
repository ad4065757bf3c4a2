#include "geometry/Motions.h"

#include "geometry/PointsAndLines.h"
#include "geometry/PoseCovariance.h"
#include "geometry/Poses.h"

#include <QDebug>

#include <cmath>

namespace cv {

namespace {

// Singular values closer to 1 than this count as a proper rotation already:
// products of exact rotations drift by a few ulps, which needs no repair.
constexpr double kRotationTolerance = 1e-10;

double roundTo10Decimals(double d)
{
    return std::floor(d * 1e10 + 0.5) / 1e10;
}

// Makes sure the output can hold a 3x3 block of doubles.
void prepareRotationOutput(cv::Mat_<double> &rotation)
{
    if (rotation.rows < 3 || rotation.cols < 3) {
        rotation = cv::Mat_<double>(3, 3, 0.0);
    }
}

void writeBlock(cv::Mat_<double> &r, double m00, double m01, double m02, double m10, double m11,
                double m12, double m20, double m21, double m22)
{
    r(0, 0) = m00;
    r(0, 1) = m01;
    r(0, 2) = m02;
    r(1, 0) = m10;
    r(1, 1) = m11;
    r(1, 2) = m12;
    r(2, 0) = m20;
    r(2, 1) = m21;
    r(2, 2) = m22;
}

} // namespace

void forceRotation(cv::Mat_<double> &m, bool checkOnly)
{
    if (m.rows < 3 || m.cols < 3) {
        return;
    }
    if (checkOnly) {
        const cv::Mat_<double> block = m(cv::Rect(0, 0, 3, 3));
        const double d01 = block.col(0).dot(block.col(1));
        const double d02 = block.col(0).dot(block.col(2));
        const double d12 = block.col(1).dot(block.col(2));
        if (roundTo10Decimals(d01) != 0.0 || roundTo10Decimals(d02) != 0.0
            || roundTo10Decimals(d12) != 0.0) {
            qDebug() << "CheckOrthogonality: " << qSetRealNumberPrecision(16) << d01 << d02 << d12;
        }
        return;
    }

    cv::Mat_<double> a = m(cv::Rect(0, 0, 3, 3)).clone();
    cv::Mat w, u, vt;
    cv::SVD::compute(a, w, u, vt);
    const double w0 = w.at<double>(0), w1 = w.at<double>(1), w2 = w.at<double>(2);
    if (std::abs(w0 - 1.0) <= kRotationTolerance && std::abs(w1 - 1.0) <= kRotationTolerance
        && std::abs(w2 - 1.0) <= kRotationTolerance) {
        return;
    }
    qDebug() << "*** Force Rotation - Singular values: " << qSetRealNumberPrecision(16) << w0 << w1
             << w2;
    a = u * vt;
    a.copyTo(m(cv::Rect(0, 0, 3, 3)));
}

cv::Mat_<double> getInverseMotion(const cv::Mat_<double> &motion, bool withScale)
{
    if (motion.rows < 3 || motion.cols < 4) {
        return cv::Mat_<double>();
    }
    double f = 1.0;
    if (withScale) {
        const double s2 = motion(0, 0) * motion(0, 0) + motion(0, 1) * motion(0, 1)
                          + motion(0, 2) * motion(0, 2);
        f = 1.0 / s2;
    }
    cv::Mat_<double> inv = cv::Mat_<double>::eye(4, 4);
    for (int r = 0; r < 3; ++r) {
        double t = 0.0;
        for (int c = 0; c < 3; ++c) {
            // Row r of the result is column r of the block.
            inv(r, c) = motion(c, r) * f;
            t -= motion(c, r) * motion(c, 3);
        }
        inv(r, 3) = t * f;
    }
    return inv;
}

double getNorm(const cv::Mat &m)
{
    return std::sqrt(matSquaredNorm(m));
}

double getPointStd(const cv::Mat &pose, const cv::Mat &poseCovariance, double distance)
{
    const cv::Mat motion = Pose2Motion(pose, true);
    if (motion.empty()) {
        return 0.0;
    }
    const cv::Mat t = motion(cv::Rect(3, 0, 1, 3)).clone();
    const double n = getNorm(t);

    // Two unit directions perpendicular to the baseline: the null space of
    // the baseline's outer product. A zero baseline takes the y and z axes.
    cv::Mat d = cv::Mat::zeros(3, 3, CV_64F);
    if (n > 0.0) {
        const cv::Mat dir = t / n;
        d = dir * dir.t();
    }
    cv::Mat w, u, vt;
    cv::SVD::compute(d, w, u, vt);
    const cv::Mat h = (u.col(1) + u.col(2)) * distance / 1.4142135623730951;

    cv::Mat x = cv::Mat::ones(4, 1, CV_64F);
    cv::Mat(t / 2.0 + h).copyTo(x.rowRange(0, 3));
    const cv::Mat y = motion * x;

    cv::Mat mid;
    cv::Mat cov = cv::Mat::zeros(3, 3, CV_64F);
    CovMidPoint(pose, poseCovariance, x, y, mid, cov);
    cv::Mat sd;
    cv::sqrt(cv::max(CovDiagonal(cov), 0.0), sd);
    double maxVal = 0.0;
    cv::minMaxLoc(sd, nullptr, &maxVal);
    return maxVal;
}

void getRotationBetween(double ux, double uy, double uz, double vx, double vy, double vz,
                        cv::Mat_<double> &rotation)
{
    prepareRotationOutput(rotation);
    const double lu = std::sqrt(ux * ux + uy * uy + uz * uz);
    const double lv = std::sqrt(vx * vx + vy * vy + vz * vz);
    const double u[3] = {ux / lu, uy / lu, uz / lu};
    const double v[3] = {vx / lv, vy / lv, vz / lv};
    const double s[3] = {u[0] + v[0], u[1] + v[1], u[2] + v[2]};
    const double k = 1.0 / (1.0 + u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
    // R = I + 2 v u' - (u + v)(u + v)' / (1 + u.v)
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            rotation(r, c) = (r == c ? 1.0 : 0.0) + 2.0 * v[r] * u[c] - s[r] * s[c] * k;
        }
    }
}

cv::Mat_<double> translationMotion(double x, double y, double z)
{
    cv::Mat_<double> t = cv::Mat_<double>::eye(4, 4);
    t(0, 3) = x;
    t(1, 3) = y;
    t(2, 3) = z;
    return t;
}

void makeMotion(const cv::Mat_<double> &rotation, const cv::Mat_<double> &translation,
                cv::Mat_<double> &motion)
{
    if (motion.rows != 4 || motion.cols != 4 || rotation.rows < 3 || rotation.cols < 3
        || translation.total() < 3) {
        return;
    }
    if (rotation.data != motion.data) {
        rotation(cv::Rect(0, 0, 3, 3)).copyTo(motion(cv::Rect(0, 0, 3, 3)));
    }
    // A column vector (3x1 or 4x1) or a row vector both read their first three values.
    for (int i = 0; i < 3; ++i) {
        motion(i, 3) = translation.rows >= 3 ? translation(i, 0) : translation(0, i);
    }
    motion(3, 0) = 0.0;
    motion(3, 1) = 0.0;
    motion(3, 2) = 0.0;
    motion(3, 3) = 1.0;
}

void rotRoll(double angle, cv::Mat_<double> &rotation)
{
    prepareRotationOutput(rotation);
    const double c = std::cos(angle), s = std::sin(angle);
    writeBlock(rotation, 1, 0, 0, 0, c, -s, 0, s, c);
}

void rotPitch(double angle, cv::Mat_<double> &rotation)
{
    prepareRotationOutput(rotation);
    const double c = std::cos(angle), s = std::sin(angle);
    writeBlock(rotation, c, 0, s, 0, 1, 0, -s, 0, c);
}

void rotYaw(double angle, cv::Mat_<double> &rotation)
{
    prepareRotationOutput(rotation);
    const double c = std::cos(angle), s = std::sin(angle);
    writeBlock(rotation, c, -s, 0, s, c, 0, 0, 0, 1);
}

void rotRollPitchYaw(double roll, double pitch, double yaw, cv::Mat_<double> &rotation)
{
    prepareRotationOutput(rotation);
    const double cr = std::cos(roll), sr = std::sin(roll);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    writeBlock(rotation, cp * cy, sp * cy * sr - cr * sy, sp * cy * cr + sr * sy, //
               cp * sy, sp * sy * sr + cr * cy, sp * sy * cr - sr * cy,           //
               -sp, sr * cp, cr * cp);
}

} // namespace cv
