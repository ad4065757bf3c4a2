/*
 * Turns pose vectors into 4x4 motions and back, converts rotations to and from angles, quaternions
 * and axis-angle form, and fits a rigid motion to paired points. Pose input is flattened to a row
 * of doubles first, and rotation or point matrices pass through asDoubleMat, so the formulas read
 * plain doubles. Motion2Pose and Rot2Angles share anglesOf, which inverts the element layout
 * written by the fixed-size Pose2Motion; a change of the angle convention must reach both, and
 * DerivRotAngles too. The functions hold no state between calls.
 */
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
    // A one-channel double matrix comes back as a header on the caller's data, so the result must
    // only be read. Otherwise channels are spread into columns and a converted copy is returned.
    if (m.type() == CV_64F) {
        return m;
    }
    cv::Mat d;
    m.reshape(1).convertTo(d, CV_64F);
    return d;
}

// Works on R and on s*R with s > 0 alike, because atan2 depends only on the ratio of its
// arguments. The root is never negative, which keeps phi within a quarter turn of zero.
void anglesOf(const cv::Mat &r, double &omega, double &phi, double &kappa)
{
    const double r00 = r.at<double>(0, 0), r10 = r.at<double>(1, 0), r20 = r.at<double>(2, 0);
    omega = std::atan2(r.at<double>(2, 1), r.at<double>(2, 2));
    phi = std::atan2(-r20, std::sqrt(r00 * r00 + r10 * r10));
    kappa = std::atan2(r10, r00);
}

} // namespace

cv::Matx44d Pose2Motion(const cv::Vec6d &pose)
{
    const double co = std::cos(pose[3]), so = std::sin(pose[3]);
    const double cp = std::cos(pose[4]), sp = std::sin(pose[4]);
    const double ck = std::cos(pose[5]), sk = std::sin(pose[5]);
    // The product Rz * Ry * Rx written out. With kappa = pi/2 and the other angles 0 the first
    // column is (0, 1, 0): local x points along target y.
    return cv::Matx44d(ck * cp, ck * sp * so - sk * co, ck * sp * co + sk * so, pose[0],
                       sk * cp, sk * sp * so + ck * co, sk * sp * co - ck * so, pose[1],
                       -sp, cp * so, cp * co, pose[2],
                       0, 0, 0, 1);
}

cv::Mat Pose2Motion(const cv::Mat &pose, bool withScale)
{
    if (pose.empty() || pose.total() * pose.channels() < 6) {
        return emptyDouble();
    }
    const cv::Mat p = flatDoubles(pose);
    const double *v = p.ptr<double>(0);
    const int n = p.cols;

    cv::Mat m(Pose2Motion(cv::Vec6d(v)));
    // The submatrix shares m's data, so the scaling happens in place and leaves the translation
    // column alone. Eight or more elements count as unscaled.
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
    // Columns of R have unit length, so the first column of s*R has length s: (0, 2, 0) gives 2.
    // The root drops the sign of a negative scale.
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

cv::Matx<double, 9, 3> DerivRotAngles(const cv::Vec6d &pose)
{
    const double co = std::cos(pose[3]), so = std::sin(pose[3]);
    const double cp = std::cos(pose[4]), sp = std::sin(pose[4]);
    const double ck = std::cos(pose[5]), sk = std::sin(pose[5]);
    cv::Matx<double, 9, 3> d;
    // One line per element of R in row-major order, with its derivatives by omega, phi and kappa.
    // The first column of R is free of omega and the last row free of kappa, hence the zeros.
    const double values[27] = {
        0, -ck * sp, -sk * cp,
        ck * sp * co + sk * so, ck * cp * so, -sk * sp * so - ck * co,
        -ck * sp * so + sk * co, ck * cp * co, -sk * sp * co + ck * so,
        0, -sk * sp, ck * cp,
        sk * sp * co - ck * so, sk * cp * so, ck * sp * so - sk * co,
        -sk * sp * so - ck * co, sk * cp * co, ck * sp * co + sk * so,
        0, -cp, 0,
        cp * co, -sp * so, 0,
        -cp * so, -sp * co, 0};
    std::copy(values, values + 27, d.val);
    return d;
}

cv::Mat DerivRotAngles(const cv::Mat &pose)
{
    if (pose.total() * pose.channels() < 6) {
        return emptyDouble();
    }
    const cv::Mat p = flatDoubles(pose);
    return cv::Mat(DerivRotAngles(cv::Vec6d(p.ptr<double>(0))));
}

void Quaternion2Rot(double w, double x, double y, double z, cv::Mat &rotation)
{
    if (rotation.rows < 3 || rotation.cols < 3 || rotation.type() != CV_64F) {
        rotation = cv::Mat(3, 3, CV_64F);
    }
    // Dividing by the squared length replaces normalising: (2, 0, 0, 0) has n = 4 and gives the
    // identity. The quaternion must not be zero, or the elements become NaN.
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
    // For a rotation tr + 1 is 4w², so this branch divides by a w above one half; the identity has
    // tr = 3, f = 0.25 and w = 1. Otherwise the largest diagonal element selects the largest of x,
    // y and z, which keeps the divisor g at 2 or more. A half turn about x, diag(1, -1, -1), gives
    // g = 4 and x = 1.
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
    // Absorbs small deviations of the input from a true rotation. The sign is not unified: w can
    // be negative when it comes from one of the diagonal branches.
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
    // v is 2 sin(a) times the axis and tr - 1 is 2 cos(a), so atan2 stays accurate where acos
    // would not. A quarter turn about z gives v = (0, 0, 2), tr = 1 and the angle pi/2.
    cv::Mat v = (cv::Mat_<double>(3, 1) << e(2, 1) - e(1, 2), e(0, 2) - e(2, 0), e(1, 0) - e(0, 1));
    const double n = getNorm(v);
    const double tr = e(0, 0) + e(1, 1) + e(2, 2);
    angle = std::atan2(n, tr - 1.0);
    if (angle == 0.0) {
        axis = (cv::Mat_<double>(3, 1) << 0, 0, 1);
        return;
    }
    // A tiny n is acceptable for small angles, since v still points along the axis; only near pi
    // is its direction lost to rounding.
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
    // The column fixes the axis only up to sign, and v settles it. At an exact half turn v is zero
    // and both signs describe the same rotation.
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
    const cv::Mat a = asDoubleMat(A);
    const cv::Mat b = asDoubleMat(B);
    // Spreading channels into columns can make the counts differ although the check above passed.
    if (a.rows < 3 || b.rows < 3 || a.cols != b.cols) {
        return false;
    }
    const int n = a.cols;
    cv::Vec3d ca, cb;
    for (int r = 0; r < 3; ++r) {
        const double *ar = a.ptr<double>(r);
        const double *br = b.ptr<double>(r);
        double sa = 0.0, sb = 0.0;
        for (int i = 0; i < n; ++i) {
            sa += ar[i];
            sb += br[i];
        }
        ca[r] = sa * (1.0 / n);
        cb[r] = sb * (1.0 / n);
    }

    // Centre and scale every point to a unit direction. A point on its
    // centroid has no direction and stays zero, so it adds nothing to H.
    const auto direction = [](const cv::Mat &set, const cv::Vec3d &centre, int i) {
        cv::Vec3d d;
        for (int r = 0; r < 3; ++r) {
            d[r] = set.ptr<double>(r)[i] - centre[r];
        }
        const double len = std::sqrt(d.dot(d));
        return len > 0.0 ? d / len : d;
    };
    cv::Matx33d h = cv::Matx33d::zeros();
    for (int i = 0; i < n; ++i) {
        h += direction(a, ca, i) * direction(b, cb, i).t();
    }
    cv::Matx31d w;
    cv::Matx33d u, vt;
    cv::SVD::compute(h, w, u, vt);
    cv::Matx33d r = vt.t() * u.t();
    // A negative determinant means a reflection. Flipping the last row of vt, which belongs to the
    // smallest singular value, gives the best proper rotation at the least cost.
    if (cv::determinant(r) < 0.0) {
        for (int c = 0; c < 3; ++c) {
            vt(2, c) = -vt(2, c);
        }
        r = vt.t() * u.t();
    }
    // Uses the true centroids, not the unit directions, so that the centroid of A lands on that of
    // B.
    const cv::Vec3d t = cb - r * ca;
    cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
    for (int i = 0; i < 3; ++i) {
        double *row = m.ptr<double>(i);
        row[0] = r(i, 0);
        row[1] = r(i, 1);
        row[2] = r(i, 2);
        row[3] = t[i];
    }
    motion = m;
    return true;
}

} // namespace cv
