/*
 * Works out 3D incidences of points, lines and planes: Pluecker line matrices, plane distances,
 * and where planes, lines, rays and triangles meet. Inputs are first turned into double columns or
 * three-vectors, so most functions accept rows, columns and other element types alike. The plane
 * functions chain: a line is put into a 4x4 Pluecker matrix, and its transpose times a plane gives
 * the homogeneous meeting point. Input that is too small or degenerate mostly yields
 * emptyDouble(), so callers test for that before reading elements.
 */
#include "geometry/PlanesAndLines.h"
#include "matrix/MatEmpty.h"

#include "geometry/PointsAndLines.h"

#include <cmath>

namespace cv {

namespace {

// The elements of m as a column of doubles.
cv::Mat column(const cv::Mat &m)
{
    cv::Mat d;
    // The conversion writes a separate, continuous matrix, so the reshape works for a submatrix
    // too and the input keeps its values.
    m.convertTo(d, CV_64F);
    return d.reshape(1, static_cast<int>(d.total() * d.channels()));
}

cv::Vec3d xyz(const cv::Mat &m)
{
    const cv::Mat c = column(m);
    // The zero vector given here looks just like the origin, so the callers check for three
    // elements first.
    if (c.rows < 3) {
        return cv::Vec3d(0, 0, 0);
    }
    return cv::Vec3d(c.at<double>(0), c.at<double>(1), c.at<double>(2));
}

bool hasData(const cv::Mat &m)
{
    return !m.empty() && m.total() > 0;
}

} // namespace

// For points (p, 1) and (q, 1) this holds the direction q - p and the moment p x q in the layout
// that PlueckerMatrixLine writes. Swapping X and Y flips the sign, and equal points give a zero
// matrix.
cv::Mat PlueckerMatrix(const cv::Mat &X, const cv::Mat &Y)
{
    if (X.total() < 4 || Y.total() < 4) {
        return emptyDouble();
    }
    const cv::Mat x = column(X).rowRange(0, 4), y = column(Y).rowRange(0, 4);
    return x * y.t() - y * x.t();
}

// Takes the direction in elements 0 to 2 and the moment in 3 to 5.
cv::Mat PlueckerMatrixLine(const cv::Mat &line6)
{
    if (line6.total() * line6.channels() < 6) {
        return emptyDouble();
    }
    const cv::Mat l = column(line6);
    auto v = [&l](int i) { return l.at<double>(i); };
    const double d0 = v(0), d1 = v(1), d2 = v(2), m0 = v(3), m1 = v(4), m2 = v(5);
    return (cv::Mat_<double>(4, 4) << 0, m2, -m1, -d0, //
            -m2, 0, m0, -d1,                            //
            m1, -m0, 0, -d2,                            //
            d0, d1, d2, 0);
}

// The product of this matrix with a point Y is the line through X and Y, but moment first and
// direction last, the reverse of the order PlueckerMatrixLine reads.
cv::Mat PlueckerPointJacobian(const cv::Mat &X)
{
    if (X.total() * X.channels() < 4) {
        return emptyDouble();
    }
    const cv::Mat x = column(X);
    const double x0 = x.at<double>(0), x1 = x.at<double>(1), x2 = x.at<double>(2), x3 = x.at<double>(3);
    return (cv::Mat_<double>(6, 4) << 0, -x2, x1, 0, //
            x2, 0, -x0, 0,                            //
            -x1, x0, 0, 0,                            //
            x3, 0, 0, -x0,                            //
            0, x3, 0, -x1,                            //
            0, 0, x3, -x2);
}

void normalizeHessian(cv::Mat &planes)
{
    if (planes.type() != CV_64F || planes.rows != 4) {
        return;
    }
    for (int c = 0; c < planes.cols; ++c) {
        double f = std::sqrt(planes.at<double>(0, c) * planes.at<double>(0, c)
                             + planes.at<double>(1, c) * planes.at<double>(1, c)
                             + planes.at<double>(2, c) * planes.at<double>(2, c));
        if (f == 0.0) {
            // No normal: nothing to scale by; the plane stays as it is.
            continue;
        }
        // Leaves the fourth element at zero or below, so that a plane and its negative get the
        // same form: (0, 0, 2, 4) has length 2, is divided by -2 and becomes (0, 0, -1, -2).
        if (planes.at<double>(3, c) > 0) {
            f = -f;
        }
        for (int r = 0; r < 4; ++r) {
            planes.at<double>(r, c) /= f;
        }
    }
}

cv::Mat planeDistances(cv::Mat points, cv::Mat planes)
{
    if (points.type() != CV_64F || planes.type() != CV_64F || planes.rows != 4
        || (points.rows != 3 && points.rows != 4)) {
        return emptyDouble();
    }
    // The plane equation yields a metric distance only with a unit normal. The Mat header is
    // passed by value but shares its elements, so the caller's planes are normalized as well.
    normalizeHessian(planes);
    if (points.rows == 4) {
        normalizeHomogeneous(points);
    }
    const int n = points.cols;
    cv::Mat out = cv::Mat::zeros(1, n, CV_64F);
    // Either one plane serves for all points or column i belongs to point i; other counts give a
    // row of zeros, not an empty matrix.
    if (planes.cols != 1 && planes.cols != n) {
        return out;
    }
    for (int i = 0; i < n; ++i) {
        const int k = planes.cols == 1 ? 0 : i;
        const double d = planes.at<double>(0, k) * points.at<double>(0, i)
                         + planes.at<double>(1, k) * points.at<double>(1, i)
                         + planes.at<double>(2, k) * points.at<double>(2, i) + planes.at<double>(3, k);
        out.at<double>(0, i) = std::abs(d);
    }
    return out;
}

cv::Mat planeIntersection(const cv::Mat &P, const cv::Mat &Q, const cv::Mat &S)
{
    if (P.total() < 4 || Q.total() < 4 || S.total() < 4) {
        return emptyDouble();
    }
    const cv::Mat p = column(P), q = column(Q), s = column(S).rowRange(0, 4);
    const double a1 = p.at<double>(0), b1 = p.at<double>(1), c1 = p.at<double>(2), d1 = p.at<double>(3);
    // Multiplied by Q, the upper three rows give the moment d1 * nQ - d2 * nP, the lower three the
    // direction.
    const cv::Mat g = (cv::Mat_<double>(6, 4) << d1, 0, 0, -a1, //
                       0, d1, 0, -b1,                            //
                       0, 0, d1, -c1,                            //
                       0, -c1, b1, 0,                            //
                       c1, 0, -a1, 0,                            //
                       -b1, a1, 0, 0);
    const cv::Mat k = g * q.rowRange(0, 4);
    // Direction (nP x nQ) first, then the moment.
    cv::Mat line6;
    cv::vconcat(k.rowRange(3, 6), k.rowRange(0, 3), line6);
    // The point keeps its homogeneous scale, and a last element of 0 means no single finite point.
    // The planes z = 0, y = 0 and x = 2 give direction (-1, 0, 0), zero moment and the point (2,
    // 0, 0, 1).
    return PlueckerMatrixLine(line6).t() * s;
}

cv::Mat planeRayIntersection(const cv::Mat &plane, const cv::Mat &point, const cv::Mat &direction)
{
    if (plane.total() < 4 || point.total() < 4 || direction.total() < 4) {
        return emptyDouble();
    }
    const cv::Mat p = column(point).rowRange(0, 4);
    // The direction needs 0 as its fourth element to act as a pure direction. The whole line is
    // intersected, so a hit behind the point counts too.
    const cv::Mat l = PlueckerMatrix(p, p + column(direction).rowRange(0, 4));
    cv::Mat x = l.t() * column(plane).rowRange(0, 4);
    if (x.at<double>(3) == 0.0) {
        // The ray runs parallel to the plane.
        return emptyDouble();
    }
    normalizeHomogeneous(x);
    return x;
}

// Gives the midpoint of the shortest segment between the two infinite lines, which is their
// intersection when they meet.
cv::Mat intersectLines3D(const cv::Mat &A1, const cv::Mat &A2, const cv::Mat &B1, const cv::Mat &B2)
{
    if (!hasData(A1) || !hasData(A2) || !hasData(B1) || !hasData(B2) || A1.total() < 3
        || A1.size() != A2.size() || A1.size() != B1.size() || A1.size() != B2.size()) {
        return emptyDouble();
    }
    const cv::Vec3d a1 = xyz(A1), a2 = xyz(A2), b1 = xyz(B1), b2 = xyz(B2);
    const cv::Vec3d u = a2 - a1, v = b2 - b1, w0 = a1 - b1;
    const double uu = u.dot(u), uv = u.dot(v), vv = v.dot(v);
    // Equals the squared length of u x v, so it vanishes for parallel lines or a pair of
    // coinciding points.
    const double det = uu * vv - uv * uv;
    if (det == 0.0) {
        return emptyDouble();
    }
    const cv::Matx22d q(uu, uv, uv, vv);
    const cv::Vec2d r(-u.dot(w0), -v.dot(w0));
    cv::Vec2d st;
    cv::solve(q, r, st, cv::DECOMP_LU);
    cv::Mat a1m, a2m, b1m, b2m;
    A1.convertTo(a1m, CV_64F);
    A2.convertTo(a2m, CV_64F);
    B1.convertTo(b1m, CV_64F);
    B2.convertTo(b2m, CV_64F);
    const cv::Mat p1 = a1m + st[0] * (a2m - a1m);
    // The system is set up with the second parameter negated, hence b1 - b2 here. For A through
    // (0, 0, 0) and (1, 0, 0), B through (3, 1, 2) and (3, 2, 2), st is (3, 1), the closest points
    // are (3, 0, 0) and (3, 0, 2), and the result is (3, 0, 1).
    const cv::Mat p2 = b1m + st[1] * (b1m - b2m);
    return (p1 + p2) * 0.5;
}

double computeDistPointLine3D(double x1, double y1, double z1, double x2, double y2, double z2,
                              double px, double py, double pz)
{
    const cv::Vec3d a(x1, y1, z1), b(x2, y2, z2), p(px, py, pz);
    const cv::Vec3d d = b - a;
    const double len = cv::norm(d);
    if (len == 0.0) {
        // The line shrinks to a point: the distance from that point.
        return cv::norm(p - a);
    }
    // Parallelogram area over base length gives the height, measured to the infinite line and not
    // just the segment.
    return cv::norm(d.cross(p - a)) / len;
}

cv::Mat triangleNormal(const cv::Mat &p1, const cv::Mat &p2, const cv::Mat &p3)
{
    if (p1.total() < 3 || p2.total() < 3 || p3.total() < 3) {
        return emptyDouble();
    }
    const cv::Vec3d a = xyz(p1);
    const cv::Vec3d n = (xyz(p2) - a).cross(xyz(p3) - a);
    const double len = cv::norm(n);
    if (len == 0.0) {
        return emptyDouble();
    }
    // The order of the corners sets the sign by the right-hand rule; the closing 0 marks a
    // homogeneous direction.
    return (cv::Mat_<double>(4, 1) << n[0] / len, n[1] / len, n[2] / len, 0.0);
}

cv::Mat triangleRayIntersection(const cv::Mat &v0, const cv::Mat &v1, const cv::Mat &v2,
                                const cv::Mat &origin, const cv::Mat &direction)
{
    if (v0.total() < 3 || v1.total() < 3 || v2.total() < 3 || origin.total() < 3
        || direction.total() < 3 || origin.size() != direction.size()) {
        return emptyDouble();
    }
    const cv::Vec3d a = xyz(v0), o = xyz(origin), dir = xyz(direction);
    const cv::Vec3d e1 = xyz(v1) - a, e2 = xyz(v2) - a;
    const cv::Vec3d p = dir.cross(e2);
    const double det = e1.dot(p);
    // A ray nearly parallel to the triangle, or a triangle without area, ends here before the
    // divisions by det. Both signs pass, so hits from either side count.
    if (det > -1e-10 && det < 1e-10) {
        return emptyDouble();
    }
    const cv::Vec3d t = o - a;
    const double u = t.dot(p) / det;
    if (u < 0.0 || u > 1.0) {
        return emptyDouble();
    }
    const cv::Vec3d qv = t.cross(e1);
    const double v = dir.dot(qv) / det;
    // u and v are the weights of e1 and e2; points on an edge still count as inside.
    if (v < 0.0 || u + v > 1.0) {
        return emptyDouble();
    }
    const double dist = e2.dot(qv) / det;
    if (dist <= 1e-10) {
        return emptyDouble();
    }
    cv::Mat om, dm;
    origin.convertTo(om, CV_64F);
    direction.convertTo(dm, CV_64F);
    // dist counts in lengths of direction, which need not be a unit vector. Working on the full
    // matrices keeps the shape of origin, and a fourth element of 1 survives if that of direction
    // is 0.
    return om + dist * dm;
}

} // namespace cv
