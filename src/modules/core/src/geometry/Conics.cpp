/*
 * Fits conics and homographies by the same route: each point or point pair adds rows to a
 * homogeneous linear system, and smallestRightSingularVector returns the coefficients, which are
 * defined up to a common factor. calcConicFromPoints yields the matrix that decomposeConicEllipse
 * turns into centre, radii and angle. homographyDLT can pass its solution to refineGaussHelmert,
 * which adjusts it in place, and homographyFromCorners merely gathers four pairs for it. Failed
 * fits come back as an empty matrix, failed decompositions as false.
 */
#include "geometry/Conics.h"
#include "matrix/MatEmpty.h"

#include <QDebug>

#include <cmath>
#include <vector>

namespace cv {

namespace {

// The first two values of a matrix as doubles.
bool firstTwo(const cv::Mat &m, double &x, double &y)
{
    // Channels count as values, so a single two-channel element is accepted like a 2x1 or 1x2
    // matrix. Further values, such as a homogeneous w, are ignored and not divided out.
    if (m.empty() || m.total() * m.channels() < 2) {
        return false;
    }
    cv::Mat d;
    m.convertTo(d, CV_64F);
    d = d.reshape(1, 1);
    if (!d.isContinuous()) {
        d = d.clone();
    }
    x = d.at<double>(0, 0);
    y = d.at<double>(0, 1);
    return true;
}

// Rounds to eight decimals, so that a coefficient of 3e-9 counts as 0 when the direction of an
// ellipse is chosen.
double round8(double v)
{
    return std::floor(v * 1e8 + 0.5) / 1e8;
}

// With its default arguments checkRange returns false on NaN or infinity and does not throw.
bool allFinite(const cv::Mat &m)
{
    return cv::checkRange(m);
}

// The right singular vector of the smallest singular value of M (a null
// vector for exact data); the SVD of M itself, not of M'M, keeps the
// precision of the data. Empty when the solution is not unique: a second
// (near) zero singular value means coincident or otherwise degenerate input.
cv::Mat smallestRightSingularVector(const cv::Mat &m)
{
    // The singular values come in descending order, so the wanted vector is the last row of vt.
    // FULL_UV is needed for the minimal cases: five points give a 5x6 and four pairs an 8x9
    // matrix, and without it vt would lack that last row.
    cv::Mat w, u, vt;
    cv::SVD::compute(m, w, u, vt, cv::SVD::FULL_UV);
    const int unknowns = m.cols;
    const int secondSmallest = unknowns - 2;
    // Five points give five singular values for six unknowns; index 4 is then the last one, and
    // the sixth counts as an exact zero. The limit is relative to the largest value, so the scale
    // of the data does not matter, and the negated comparison also rejects NaN.
    if (w.rows <= secondSmallest || !(w.at<double>(secondSmallest) > 1e-12 * w.at<double>(0))) {
        return cv::Mat();
    }
    return vt.row(vt.rows - 1).t();
}

void notAnEllipse()
{
    qDebug() << "cv::decomposeConicEllipse" << "Conic is not a ellipse";
}

// Improves h (nine values in one continuous column) by iterated least squares in which source and
// target coordinates both receive corrections. Each pair has two conditions: yp * s - (h3 x + h4 y
// + h5) = 0 and (h0 x + h1 y + h2) - xp * s = 0. Each round linearises them at the current h and
// corrected points, solves for dh, then updates the corrections and h.
void refineGaussHelmert(cv::Mat &h, const cv::Mat &src, const cv::Mat &dst)
{
    const int n = src.cols;
    h /= cv::norm(h);
    // Corrections to (x, y, xp, yp) of each pair, starting from the measured values.
    std::vector<cv::Matx41d> v(static_cast<size_t>(n), cv::Matx41d::zeros());
    std::vector<cv::Matx<double, 2, 9>> as(static_cast<size_t>(n));
    std::vector<cv::Matx<double, 2, 4>> bs(static_cast<size_t>(n));
    std::vector<cv::Matx21d> ws(static_cast<size_t>(n));
    std::vector<cv::Matx22d> weights(static_cast<size_t>(n));

    for (int iter = 0; iter < 10; ++iter) {
        const double *hp = h.ptr<double>(0);
        cv::Matx<double, 9, 1> hv;
        for (int k = 0; k < 9; ++k) {
            hv(k) = hp[k];
        }
        cv::Matx<double, 9, 9> nMat = cv::Matx<double, 9, 9>::zeros();
        cv::Matx<double, 9, 1> r = cv::Matx<double, 9, 1>::zeros();
        for (int i = 0; i < n; ++i) {
            const double x = src.at<double>(0, i) + v[i](0);
            const double y = src.at<double>(1, i) + v[i](1);
            const double xp = dst.at<double>(0, i) + v[i](2);
            const double yp = dst.at<double>(1, i) + v[i](3);
            const double s = hp[6] * x + hp[7] * y + hp[8];
            const double aValues[18] = {0, 0, 0, -x, -y, -1, yp * x, yp * y, yp, //
                                        x, y, 1, 0, 0, 0, -xp * x, -xp * y, -xp};
            // a holds the derivatives of the two conditions by h, b those by x, y, xp and yp.
            const cv::Matx<double, 2, 9> a(aValues);
            const cv::Matx<double, 2, 4> b(yp * hp[6] - hp[3], yp * hp[7] - hp[4], 0, s, //
                                           hp[0] - xp * hp[6], hp[1] - xp * hp[7], -s, 0);
            // The term b * v refers the condition back to the measured points, so each round finds
            // the whole correction anew instead of adding to the last one.
            const cv::Matx21d w = -(a * hv) + b * v[i];
            cv::Matx22d weight;
            // A pair whose 2x2 matrix cannot be inverted gets weight zero and drops out of this
            // round.
            if (!cv::invert(b * b.t(), weight, cv::DECOMP_LU)) {
                weight = cv::Matx22d::zeros();
            }
            nMat += a.t() * weight * a;
            r += a.t() * weight * w;
            as[i] = a;
            bs[i] = b;
            ws[i] = w;
            weights[i] = weight;
        }
        // Bordered system: the unit-length constraint on h.
        cv::Mat big = cv::Mat::zeros(10, 10, CV_64F);
        cv::Mat rhs = cv::Mat::zeros(10, 1, CV_64F);
        for (int a = 0; a < 9; ++a) {
            for (int b = 0; b < 9; ++b) {
                big.at<double>(a, b) = nMat(a, b);
            }
            // The border is the gradient of h'h. Without it the system is close to singular near
            // the solution, because a scaled h is the same homography and nMat * h approaches
            // zero.
            big.at<double>(a, 9) = 2 * hp[a];
            big.at<double>(9, a) = 2 * hp[a];
            rhs.at<double>(a) = r(a);
        }
        rhs.at<double>(9) = 1.0 - cv::norm(h);
        cv::Mat sol;
        // An unsolvable system gives a zero step, so h stays as it is in this round.
        if (!cv::solve(big, rhs, sol, cv::DECOMP_LU)) {
            sol = cv::Mat::zeros(10, 1, CV_64F);
        }
        cv::Matx<double, 9, 1> dh;
        for (int k = 0; k < 9; ++k) {
            dh(k) = sol.at<double>(k);
        }
        // Needs a, b, w and the weights of the same linearisation that gave dh, hence the stored
        // copies.
        for (int i = 0; i < n; ++i) {
            v[i] = -(bs[i].t() * weights[i] * (as[i] * dh - ws[i]));
        }
        double step = 0.0;
        for (int k = 0; k < 9; ++k) {
            h.at<double>(k) += dh(k);
            step += dh(k) * dh(k);
        }
        // At least three and at most ten rounds run. step is a squared length, so the limit means
        // a change of h of about 0.003.
        if (iter >= 2 && step < 1e-5) {
            break;
        }
    }
}

} // namespace

cv::Mat calcConicFromPoints(const QList<cv::Mat> &points)
{
    // Six coefficients with a free common factor leave five unknowns, and each point gives one
    // equation.
    if (points.size() < 5) {
        return emptyDouble();
    }
    std::vector<cv::Point2d> pts;
    pts.reserve(static_cast<size_t>(points.size()));
    double cx = 0.0, cy = 0.0;
    for (const cv::Mat &p : points) {
        double x, y;
        if (!firstTwo(p, x, y)) {
            return emptyDouble();
        }
        pts.emplace_back(x, y);
        cx += x;
        cy += y;
    }
    // Centring keeps the squares small: without it, coordinates in the thousands would set columns
    // in the millions beside the column of ones and cost precision.
    cx /= pts.size();
    cy /= pts.size();

    cv::Mat m(static_cast<int>(pts.size()), 6, CV_64F);
    for (int i = 0; i < m.rows; ++i) {
        const double u = pts[i].x - cx, w = pts[i].y - cy;
        double *row = m.ptr<double>(i);
        row[0] = u * u;
        row[1] = u * w;
        row[2] = w * w;
        row[3] = u;
        row[4] = w;
        row[5] = 1.0;
    }
    const cv::Mat c = smallestRightSingularVector(m);
    if (c.empty()) {
        return emptyDouble();
    }
    const double a = c.at<double>(0), b = c.at<double>(1), cc = c.at<double>(2);
    const double d = c.at<double>(3), e = c.at<double>(4), f = c.at<double>(5);
    // f is the conic's value at the centre of the points, and the scaling below divides by it.
    if (f == 0.0) {
        return emptyDouble();
    }
    cv::Mat k = (cv::Mat_<double>(3, 3) << a, b / 2, d / 2, b / 2, cc, e / 2, d / 2, e / 2, f);
    // Scales the constant term to -1 while the conic is still centred. A circle of radius 2 about
    // the centre, u^2 + w^2 - 4 = 0, becomes 0.25 u^2 + 0.25 w^2 - 1 = 0.
    k *= -1.0 / f;
    const cv::Mat t = (cv::Mat_<double>(3, 3) << 1, 0, -cx, 0, 1, -cy, 0, 0, 1);
    // t takes original to centred coordinates, so t' * k * t is the same curve in the original
    // ones.
    cv::Mat result = t.t() * k * t;
    if (!allFinite(result)) {
        return emptyDouble();
    }
    return result;
}

bool decomposeConicEllipse(const cv::Mat &conic, double &x0, double &y0, double &R1, double &R2,
                           double &angle)
{
    if (conic.rows < 3 || conic.cols < 3 || conic.channels() != 1) {
        notAnEllipse();
        return false;
    }
    cv::Mat k;
    conic.convertTo(k, CV_64F);
    // The determinant of the quadratic part is positive for an ellipse alone, not for a parabola
    // or hyperbola; the negated test also stops NaN.
    if (!(k.at<double>(0, 0) * k.at<double>(1, 1) - k.at<double>(0, 1) * k.at<double>(0, 1) > 0)) {
        notAnEllipse();
        return false;
    }
    // A conic and its negative are the same curve; the formulas below expect
    // a positive definite quadratic part.
    const double sign = k.at<double>(0, 0) + k.at<double>(1, 1) < 0 ? -1.0 : 1.0;
    // The matrix stores half of B, D and E, hence the factors of 2 below.
    const double A = sign * k.at<double>(0, 0);
    const double B = sign * 2 * k.at<double>(0, 1);
    const double C = sign * k.at<double>(1, 1);
    const double D = sign * 2 * k.at<double>(0, 2);
    const double E = sign * 2 * k.at<double>(2, 1);
    const double F = sign * k.at<double>(2, 2);

    const double g = B * B - 4 * A * C;
    const double kk = C * D * D + A * E * E - B * D * E + g * F;
    const double q = std::sqrt((A - C) * (A - C) + B * B);
    // g is negative for an ellipse, so the leading minus makes the radii positive. For x^2 / 4 +
    // y^2 = 1: A = 0.25, C = 1, F = -1, g = -1, kk = 1 and q = 0.75, which gives r1 = sqrt(4) = 2
    // and r2 = sqrt(1) = 1.
    double r1 = -std::sqrt((A + C + q) * 2 * kk) / g;
    double r2 = -std::sqrt(2 * kk * (A + C - q)) / g;
    const double cx = (2 * C * D - B * E) / g;
    const double cy = (2 * A * E - B * D) / g;
    // An imaginary or point ellipse has no real radii.
    if (!(r1 > 0) || !(r2 > 0) || !std::isfinite(r1) || !std::isfinite(r2) || !std::isfinite(cx)
        || !std::isfinite(cy)) {
        notAnEllipse();
        return false;
    }

    // The rounded values serve the choice of direction only; centre and radii use the full ones.
    const double rA = round8(A), rB = round8(B), rC = round8(C);
    double theta = 0.0;
    bool turn = true;
    if (rA != rC && rB != 0.0) {
        theta = std::atan2(B, A - C);
    } else if (rA == rC && rB == 0.0) {
        // A circle: every direction is an axis; the caller's angle stays.
        turn = false;
    } else {
        // Axis-parallel (B rounds to 0) or at 45 degrees (A and C round
        // equal): the rounded values give the exact direction.
        theta = std::atan2(rB, rA - rC);
    }
    if (turn) {
        // Both results describe the same axis, half a turn apart. For x^2 / 4 + y^2 = 1 theta is
        // pi, so the angle is 0 for a negative incoming angle and pi otherwise, both along x.
        angle = angle < 0 ? theta / 2 - CV_PI / 2 : theta / 2 + CV_PI / 2;
    }
    if (r1 < r2) {
        std::swap(r1, r2);
    }
    x0 = cx;
    y0 = cy;
    R1 = r1;
    R2 = r2;
    return true;
}

cv::Mat homographyDLT(const cv::Mat &source, const cv::Mat &destination, bool refine)
{
    // Each pair gives two equations, and a homography has eight unknowns beside its scale, so four
    // pairs are the minimum.
    if (source.rows < 2 || destination.rows < 2 || source.cols != destination.cols || source.cols < 4
        || source.channels() != 1 || destination.channels() != 1) {
        return emptyDouble();
    }
    cv::Mat src, dst;
    source.rowRange(0, 2).convertTo(src, CV_64F);
    destination.rowRange(0, 2).convertTo(dst, CV_64F);
    if (!allFinite(src) || !allFinite(dst)) {
        return emptyDouble();
    }
    const int n = src.cols;
    // Entries not written below must be zero. Row r0 states yp * s = h3 x + h4 y + h5, row r1
    // states h0 x + h1 y + h2 = xp * s.
    cv::Mat m = cv::Mat::zeros(2 * n, 9, CV_64F);
    for (int i = 0; i < n; ++i) {
        const double x = src.at<double>(0, i), y = src.at<double>(1, i);
        const double xp = dst.at<double>(0, i), yp = dst.at<double>(1, i);
        double *r0 = m.ptr<double>(2 * i);
        double *r1 = m.ptr<double>(2 * i + 1);
        r0[3] = -x;
        r0[4] = -y;
        r0[5] = -1;
        r0[6] = yp * x;
        r0[7] = yp * y;
        r0[8] = yp;
        r1[0] = x;
        r1[1] = y;
        r1[2] = 1;
        r1[6] = -xp * x;
        r1[7] = -xp * y;
        r1[8] = -xp;
    }
    cv::Mat h = smallestRightSingularVector(m);
    // h8 is the denominator s at the source origin; at 0 the origin maps to infinity and h8 = 1
    // cannot be reached.
    if (h.empty() || h.at<double>(8) == 0.0) {
        return emptyDouble();
    }
    h = h.clone();
    h /= h.at<double>(8);
    if (refine) {
        refineGaussHelmert(h, src, dst);
        if (h.at<double>(8) == 0.0) {
            return emptyDouble();
        }
    }
    // The refinement works on h at unit length, so h8 has to be brought back to 1.
    h /= h.at<double>(8);
    if (!allFinite(h)) {
        return emptyDouble();
    }
    return h.reshape(1, 3).clone();
}

cv::Mat homographyFromCorners(const cv::Mat &s1, const cv::Mat &s2, const cv::Mat &s3,
                              const cv::Mat &s4, const cv::Mat &t1, const cv::Mat &t2,
                              const cv::Mat &t3, const cv::Mat &t4, bool refine)
{
    // Corners are matched by position, s1 to t1 and so on, so both sets must run in the same
    // order.
    cv::Mat src(2, 4, CV_64F), dst(2, 4, CV_64F);
    const cv::Mat *s[4] = {&s1, &s2, &s3, &s4};
    const cv::Mat *t[4] = {&t1, &t2, &t3, &t4};
    for (int i = 0; i < 4; ++i) {
        if (!firstTwo(*s[i], src.at<double>(0, i), src.at<double>(1, i))
            || !firstTwo(*t[i], dst.at<double>(0, i), dst.at<double>(1, i))) {
            return emptyDouble();
        }
    }
    return homographyDLT(src, dst, refine);
}

} // namespace cv
