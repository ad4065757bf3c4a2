#include "geometry/Poses.h"
#include "matrix/MatEmpty.h"

#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "matrix/MatAssembly.h"

#include <algorithm>
#include <cmath>

namespace cv {

namespace {

// m as a double matrix of the same shape, for element access by (row, col).
cv::Mat asDoubleMat(const cv::Mat &m)
{
    if (m.type() == CV_64F) {
        return m;
    }
    cv::Mat d;
    m.reshape(1).convertTo(d, CV_64F);
    return d;
}

void anglesOf(const cv::Mat &r, double &omega, double &phi, double &kappa)
{
    const double r00 = r.at<double>(0, 0), r10 = r.at<double>(1, 0), r20 = r.at<double>(2, 0);
    omega = std::atan2(r.at<double>(2, 1), r.at<double>(2, 2));
    phi = std::atan2(-r20, std::sqrt(r00 * r00 + r10 * r10));
    kappa = std::atan2(r10, r00);
}

} // namespace

cv::Mat Pose2Motion(const cv::Mat &pose, bool withScale)
{
    if (pose.empty() || pose.total() * pose.channels() < 6) {
        return emptyDouble();
    }
    const cv::Mat p = flatDoubles(pose);
    const double *v = p.ptr<double>(0);
    const int n = p.cols;

    const double co = std::cos(v[3]), so = std::sin(v[3]);
    const double cp = std::cos(v[4]), sp = std::sin(v[4]);
    const double ck = std::cos(v[5]), sk = std::sin(v[5]);
    cv::Mat m = (cv::Mat_<double>(4, 4) << ck * cp, ck * sp * so - sk * co, ck * sp * co + sk * so, v[0],
                 sk * cp, sk * sp * so + ck * co, sk * sp * co - ck * so, v[1],
                 -sp, cp * so, cp * co, v[2],
                 0, 0, 0, 1);
    if (withScale && n == 7) {
        m(cv::Rect(0, 0, 3, 3)) *= v[6];
    }
    return m;
}

cv::Mat Motion2Pose(const cv::Mat &motion, bool withScale)
{
    if (motion.empty() || motion.rows < 4 || motion.cols < 4) {
        return emptyDouble();
    }
    const cv::Mat m = asDoubleMat(motion);
    cv::Mat pose(withScale ? 7 : 6, 1, CV_64F);
    pose.at<double>(0) = m.at<double>(0, 3);
    pose.at<double>(1) = m.at<double>(1, 3);
    pose.at<double>(2) = m.at<double>(2, 3);
    anglesOf(m, pose.at<double>(3), pose.at<double>(4), pose.at<double>(5));
    if (withScale) {
        const double a = m.at<double>(0, 0), b = m.at<double>(1, 0), c = m.at<double>(2, 0);
        pose.at<double>(6) = std::sqrt(a * a + b * b + c * c);
    }
    return pose;
}

void Rot2Angles(const cv::Mat &rotation, double &omega, double &phi, double &kappa)
{
    if (rotation.rows < 3 || rotation.cols < 3) {
        return;
    }
    anglesOf(asDoubleMat(rotation), omega, phi, kappa);
}

cv::Mat DerivRotAngles(const cv::Mat &pose)
{
    if (pose.total() * pose.channels() < 6) {
        return emptyDouble();
    }
    const cv::Mat p = flatDoubles(pose);
    const double *v = p.ptr<double>(0);
    const double co = std::cos(v[3]), so = std::sin(v[3]);
    const double cp = std::cos(v[4]), sp = std::sin(v[4]);
    const double ck = std::cos(v[5]), sk = std::sin(v[5]);
    return (cv::Mat_<double>(9, 3) <<
            0, -ck * sp, -sk * cp,
            ck * sp * co + sk * so, ck * cp * so, -sk * sp * so - ck * co,
            -ck * sp * so + sk * co, ck * cp * co, -sk * sp * co + ck * so,
            0, -sk * sp, ck * cp,
            sk * sp * co - ck * so, sk * cp * so, ck * sp * so - sk * co,
            -sk * sp * so - ck * co, sk * cp * co, ck * sp * co + sk * so,
            0, -cp, 0,
            cp * co, -sp * so, 0,
            -cp * so, -sp * co, 0);
}

void Quaternion2Rot(double w, double x, double y, double z, cv::Mat &rotation)
{
    if (rotation.rows < 3 || rotation.cols < 3 || rotation.type() != CV_64F) {
        rotation = cv::Mat(3, 3, CV_64F);
    }
    const double n = w * w + x * x + y * y + z * z;
    auto q = [&rotation](int r, int c) -> double & { return rotation.at<double>(r, c); };
    q(0, 0) = (w * w + x * x - y * y - z * z) / n;
    q(0, 1) = (2 * x * y - 2 * w * z) / n;
    q(0, 2) = (2 * x * z + 2 * w * y) / n;
    q(1, 0) = (2 * x * y + 2 * w * z) / n;
    q(1, 1) = (w * w - x * x + y * y - z * z) / n;
    q(1, 2) = (2 * y * z - 2 * w * x) / n;
    q(2, 0) = (2 * x * z - 2 * w * y) / n;
    q(2, 1) = (2 * y * z + 2 * w * x) / n;
    q(2, 2) = (w * w - x * x - y * y + z * z) / n;
}

void Rot2Quaternion(const cv::Mat &rotation, double &w, double &x, double &y, double &z)
{
    if (rotation.rows < 3 || rotation.cols < 3) {
        return;
    }
    const cv::Mat r = asDoubleMat(rotation);
    auto e = [&r](int i, int j) { return r.at<double>(i, j); };
    const double tr = e(0, 0) + e(1, 1) + e(2, 2);
    double qw, qx, qy, qz;
    if (tr > 0) {
        const double f = 0.5 / std::sqrt(tr + 1.0);
        qw = 0.25 / f;
        qx = (e(2, 1) - e(1, 2)) * f;
        qy = (e(0, 2) - e(2, 0)) * f;
        qz = (e(1, 0) - e(0, 1)) * f;
    } else if (e(0, 0) > e(1, 1) && e(0, 0) > e(2, 2)) {
        const double g = 2.0 * std::sqrt(1.0 + e(0, 0) - e(1, 1) - e(2, 2));
        qw = (e(2, 1) - e(1, 2)) / g;
        qx = g / 4.0;
        qy = (e(0, 1) + e(1, 0)) / g;
        qz = (e(0, 2) + e(2, 0)) / g;
    } else if (e(1, 1) > e(2, 2)) {
        const double g = 2.0 * std::sqrt(1.0 + e(1, 1) - e(0, 0) - e(2, 2));
        qw = (e(0, 2) - e(2, 0)) / g;
        qx = (e(0, 1) + e(1, 0)) / g;
        qy = g / 4.0;
        qz = (e(1, 2) + e(2, 1)) / g;
    } else {
        const double g = 2.0 * std::sqrt(1.0 + e(2, 2) - e(0, 0) - e(1, 1));
        qw = (e(1, 0) - e(0, 1)) / g;
        qx = (e(0, 2) + e(2, 0)) / g;
        qy = (e(1, 2) + e(2, 1)) / g;
        qz = g / 4.0;
    }
    const double len = std::sqrt(qw * qw + qx * qx + qy * qy + qz * qz);
    w = qw / len;
    x = qx / len;
    y = qy / len;
    z = qz / len;
}

void Rot2AxisAngle(const cv::Mat &rotation, double &angle, cv::Mat &axis)
{
    if (rotation.rows == 2 && rotation.cols >= 2) {
        const cv::Mat r = asDoubleMat(rotation);
        angle = std::acos(std::clamp(r.at<double>(0, 0), -1.0, 1.0));
        axis = (cv::Mat_<double>(3, 1) << 0, 0, 1);
        return;
    }
    if (rotation.rows < 3 || rotation.cols < 3) {
        return;
    }
    const cv::Mat r = asDoubleMat(rotation);
    auto e = [&r](int i, int j) { return r.at<double>(i, j); };
    cv::Mat v = (cv::Mat_<double>(3, 1) << e(2, 1) - e(1, 2), e(0, 2) - e(2, 0), e(1, 0) - e(0, 1));
    const double n = getNorm(v);
    const double tr = e(0, 0) + e(1, 1) + e(2, 2);
    angle = std::atan2(n, tr - 1.0);
    if (angle == 0.0) {
        axis = (cv::Mat_<double>(3, 1) << 0, 0, 1);
        return;
    }
    if (n > 1e-6 || angle < CV_PI / 2) {
        axis = v / n;
        return;
    }
    // At (or next to) a half turn the antisymmetric part vanishes. The
    // symmetric part is then (1 - cos a) * axis * axis'; its largest diagonal
    // element gives the best-conditioned column.
    const double c = std::cos(angle);
    cv::Mat b = (r(cv::Rect(0, 0, 3, 3)) + r(cv::Rect(0, 0, 3, 3)).t()) * 0.5
                - c * cv::Mat::eye(3, 3, CV_64F);
    int k = 0;
    for (int i = 1; i < 3; ++i) {
        if (b.at<double>(i, i) > b.at<double>(k, k)) {
            k = i;
        }
    }
    cv::Mat a = b.col(k).clone();
    a /= getNorm(a);
    if (a.dot(v) < 0.0) {
        a = -a;
    }
    axis = a;
}

bool ProcrustesMotion(const cv::Mat &A, const cv::Mat &B, cv::Mat &motion)
{
    if (A.cols != B.cols || A.cols < 3 || A.rows < 3 || B.rows < 3) {
        return false;
    }
    cv::Mat a, b;
    A.reshape(1).convertTo(a, CV_64F);
    B.reshape(1).convertTo(b, CV_64F);
    a = a.rowRange(0, 3).clone();
    b = b.rowRange(0, 3).clone();
    const cv::Mat ca = computeMean(a);
    const cv::Mat cb = computeMean(b);

    // Centre and scale every point to a unit direction. A point on its
    // centroid has no direction and stays zero, so it adds nothing to H.
    auto toDirections = [](cv::Mat &set, const cv::Mat &centre) {
        for (int i = 0; i < set.cols; ++i) {
            cv::Mat col = set.col(i);
            col -= centre;
            const double len = getNorm(col);
            if (len > 0.0) {
                col /= len;
            }
        }
    };
    toDirections(a, ca);
    toDirections(b, cb);

    const cv::Mat h = a * b.t();
    cv::Mat w, u, vt;
    cv::SVD::compute(h, w, u, vt);
    cv::Mat r = vt.t() * u.t();
    if (cv::determinant(r) < 0.0) {
        vt.row(2) *= -1.0;
        r = vt.t() * u.t();
    }
    const cv::Mat t = cb - r * ca;
    cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
    r.copyTo(m(cv::Rect(0, 0, 3, 3)));
    t.copyTo(m(cv::Rect(3, 0, 1, 3)));
    motion = m;
    return true;
}

} // namespace cv
