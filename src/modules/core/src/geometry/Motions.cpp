#include "geometry/Motions.h"

#include "geometry/PointsAndLines.h"
#include "geometry/PoseCovariance.h"
#include "geometry/Poses.h"
#include "matrix/MatAssembly.h"

#include <QDebug>

#include <algorithm>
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
    const int count = int(pose.total()) * pose.channels();
    if (pose.empty() || count < 6) {
        return 0.0;
    }
    // Everything below is 3- to 6-dimensional: fixed-size matrices, as this
    // runs once per scan pair of a registration.
    const cv::Mat flat = flatDoubles(pose);
    const double *values = flat.ptr<double>(0);
    cv::Vec6d q(values);
    // A seven-element pose carries a scale on the rotation.
    const double scale = count == 7 ? values[6] : 1.0;
    const auto motionOf = [count, scale](const cv::Vec6d &p) {
        cv::Matx44d m = Pose2Motion(p);
        if (count == 7) {
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    m(r, c) *= scale;
                }
            }
        }
        return m;
    };
    const cv::Matx44d motion = motionOf(q);
    const cv::Vec3d t(q[0], q[1], q[2]);
    const double n = std::sqrt(t.dot(t));

    // Two unit directions perpendicular to the baseline: e1 the horizontal
    // one (z x baseline), e2 = baseline x e1. They follow the baseline
    // continuously, so that the same pose up to rounding gives the same
    // test point (any basis of the perpendicular plane would do, but one
    // read from a decomposition turns with the rounding of the pose). A
    // vertical baseline takes e1 from the x axis instead, a zero baseline
    // the y and z axes.
    cv::Vec3d e1(0, 1, 0), e2(0, 0, 1);
    if (n > 0.0) {
        const cv::Vec3d dir = t / n;
        cv::Vec3d side = cv::Vec3d(0, 0, 1).cross(dir);
        if (std::sqrt(side.dot(side)) < 1e-9) {
            side = cv::Vec3d(1, 0, 0).cross(dir);
        }
        e1 = side / std::sqrt(side.dot(side));
        e2 = dir.cross(e1);
    }
    const cv::Vec3d offset = (e1 + e2) * (distance / 1.4142135623730951);
    const cv::Vec4d x(t[0] / 2.0 + offset[0], t[1] / 2.0 + offset[1], t[2] / 2.0 + offset[2], 1.0);
    const cv::Vec4d y = motion * x;

    // The covariance of the midpoint of x and M y from the pose's, through
    // the central differences of the midpoint by each pose element (the
    // steps of CovMidPoint).
    if (poseCovariance.rows != 6 || poseCovariance.cols != 6 || poseCovariance.channels() != 1) {
        return 0.0;
    }
    cv::Matx66d C;
    cv::Mat covariance(6, 6, CV_64F, C.val);
    poseCovariance.convertTo(covariance, CV_64F);
    // A step in the translation leaves the rotation as it is: only the
    // angle steps need the sines and cosines again.
    const auto midPoint = [&](const cv::Vec6d &p, int changed) {
        cv::Matx44d m = motion;
        if (changed < 3) {
            m(changed, 3) = p[changed];
        } else {
            m = motionOf(p);
        }
        return (x + m * y) * 0.5;
    };
    cv::Matx<double, 3, 6> j;
    for (int i = 0; i < 6; ++i) {
        const double h = i < 3 ? 0.01 : 1e-4;
        const double v = q[i];
        q[i] = v + h;
        const cv::Vec4d fp = midPoint(q, i);
        q[i] = v - h;
        const cv::Vec4d fm = midPoint(q, i);
        q[i] = v;
        for (int r = 0; r < 3; ++r) {
            j(r, i) = (fp[r] - fm[r]) * (1.0 / (2.0 * h));
        }
    }
    const cv::Matx33d cov = j * C * j.t();
    double maxVal = 0.0;
    for (int r = 0; r < 3; ++r) {
        maxVal = std::max(maxVal, std::sqrt(std::max(cov(r, r), 0.0)));
    }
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
