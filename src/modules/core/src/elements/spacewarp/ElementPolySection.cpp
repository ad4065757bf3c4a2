/*
 * Derives the centre, height and bound handles of a section along straight segments, using the
 * first segment only. recreateHandles works in view coordinates and writes each handle back
 * through the inverse view matrix. getForceProjectionM then reads the bound handles together with
 * the two curve points, so it depends on recreateHandles having run after the last change.
 */
#include "elements/spacewarp/ElementPolySection.h"
#include "elements/spacewarp/SpaceWarpPoints.h"

#include "curves/Curve.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatLinAlg.h"
#include "util/Timing.h"

#include <QDebug>

#include <cmath>

namespace {

using spacewarp::asPoint;
using spacewarp::kDefaultHeight;


// v (4x1, w ignored) turned about z by -90 degrees: (y, -x, z, 0).
cv::Mat_<double> turnRight(const cv::Mat_<double> &v)
{
    // The direction (1, 0, 0) becomes (0, -1, 0), the right-hand side when looking down on the XY
    // plane.
    return (cv::Mat_<double>(4, 1) << v(1), -v(0), v(2), 0.0);
}

// Unit 3-vector of the first three values (a 4x1 direction with w 0); false
// for a zero or non-finite vector.
bool unit4(cv::Mat_<double> &v)
{
    const double n = std::sqrt(v(0) * v(0) + v(1) * v(1) + v(2) * v(2));
    // The negated comparison also catches NaN, which would slip through n <= 0. On false, v is
    // left as it was.
    if (!(n > 0.0) || !std::isfinite(n)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        v(i) /= n;
    }
    v(3) = 0.0;
    return true;
}

// Cross product of the first three values; w is 0 because the result is a direction, which
// translations must not move.
cv::Mat_<double> cross4(const cv::Mat_<double> &a, const cv::Mat_<double> &b)
{
    return (cv::Mat_<double>(4, 1) << a(1) * b(2) - a(2) * b(1), a(2) * b(0) - a(0) * b(2),
            a(0) * b(1) - a(1) * b(0), 0.0);
}

} // namespace

ElementPolySection::ElementPolySection()
{
    curve = Curve::create(0);
}

ElementPolySection::~ElementPolySection() = default;

bool ElementPolySection::recreateHandles()
{
    if (!curve || curve->getType() != 0) {
        return false;
    }
    cv::Mat_<double> view;
    if (!viewMatrix(view, "ElementPolySection::recreateHandles")) {
        return false;
    }
    const QList<cv::Mat> points = getCurveHandles(view);
    curve->setControlPoints(points);
    if (points.size() < 2) {
        return false;
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);
    cv::Mat_<double> h1, h6, h7;
    const bool haveCentre = handleAt(1, h1);
    // Both heights come from the old handles, so they must be read before handle 1 is replaced.
    // They are distances with a fixed sign: 6 goes to the positive side and 7 to the negative one,
    // whichever side they were on.
    const double up = haveCentre && handleAt(6, h6) ? cv::norm(h1 - h6) : kDefaultHeight;
    const double down = haveCentre && handleAt(7, h7) ? -cv::norm(h1 - h7) : -kDefaultHeight;

    const cv::Mat_<double> p0 = asPoint(points[0]);
    const cv::Mat_<double> p1 = asPoint(points[1]);
    // The centre is the middle of the first segment, not of the whole line; further points do not
    // move it.
    const cv::Mat_<double> m = (p0 + p1) / 2.0;
    handles[1] = cv::Mat(inverse * m);

    const double inner = curve->getBegin();
    const double outer = curve->getEnd();
    cv::Mat_<double> w = p1 - p0;
    cv::Mat_<double> q = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 1.0, 0.0);
    // Two equal points define no direction, so both bounds fall on the point itself and the
    // heights use the view's z.
    if (cv::countNonZero(p0 != p1) == 0) {
        handles[100] = cv::Mat(inverse * p0);
        handles[101] = cv::Mat(inverse * p0);
    } else {
        unit4(w);
        cv::Mat_<double> n = turnRight(w);
        unit4(n);
        // For a segment along x, w is (1, 0, 0) and n is (0, -1, 0), so n x w gives (0, 0, 1). The
        // operands in the other order would exchange the sides of handles 6 and 7.
        cv::Mat_<double> up3 = cross4(n, w);
        if (unit4(up3)) {
            q = up3;
        } else {
            // A segment along the view's z axis has no up direction of its own.
            qDebug().nospace().noquote() << "ElementPolySection::recreateHandles: first segment along the view "
                                            "axis, height along view z";
        }
        // Example: with p0 at (10, 0), the segment along +x and bounds -5 and 20, handle 100 lands
        // at (10, 5) and handle 101 at (10, -20).
        handles[100] = cv::Mat(inverse * cv::Mat_<double>(p0 + n * inner));
        handles[101] = cv::Mat(inverse * cv::Mat_<double>(p0 + n * outer));
    }
    handles[6] = cv::Mat(inverse * cv::Mat_<double>(m + q * up));
    handles[7] = cv::Mat(inverse * cv::Mat_<double>(m + q * down));
    return true;
}

// Returns a copy, so the caller can change it without touching the element's view matrix.
cv::Mat_<double> ElementPolySection::computeProcProjectionM()
{
    TicTocHelper timer(QStringLiteral("ElementPolySection::computeProcProjectionM"));
    return getLivesProjM().clone();
}

// Yields a matrix other than the identity only for kind 0 and exactly two curve points, since a
// line with more segments has no single direction to align to. Missing handles and degenerate
// directions fall back to the identity as well.
cv::Mat_<double> ElementPolySection::getForceProjectionM(int kind)
{
    const int count = curveHandleCount();
    qDebug().nospace().noquote() << "PolySection Force : " << forceName(kind);
    qDebug().nospace().noquote() << "PolySize: " << count;
    const cv::Mat_<double> identity = cv::Mat_<double>::eye(4, 4);
    if (count != 2 || kind != 0) {
        return identity;
    }
    const cv::Mat_<double> frame = cachedFrame();
    cv::Mat_<double> h0, h1, b0, b1;
    if (frame.empty() || !handleAt(1000, h0) || !handleAt(1001, h1) || !handleAt(100, b0) || !handleAt(101, b1)) {
        qWarning().nospace().noquote() << "ElementPolySection::getForceProjectionM: bound handles missing, identity";
        return identity;
    }
    const cv::Mat_<double> p0 = frame * h0;
    const cv::Mat_<double> p1 = frame * h1;
    const cv::Mat_<double> q0 = frame * b0;
    const cv::Mat_<double> q1 = frame * b1;
    const cv::Mat x = cv::normalizedDirection(p0.rowRange(0, 3), p1.rowRange(0, 3));
    // The line through the two bound handles becomes the depth axis; equal begin and end bounds
    // put both handles on one spot and leave no direction.
    const cv::Mat z = cv::normalizedDirection(q0.rowRange(0, 3), q1.rowRange(0, 3));
    if (x.empty() || z.empty()) {
        qDebug().nospace().noquote() << "ElementPolySection::getForceProjectionM: degenerate segment, identity";
        return identity;
    }
    // z x x completes a right-handed set of axes. Its length is zero when the bound direction runs
    // along the segment, and dividing by it would fill the matrix with NaN.
    cv::Mat_<double> y = cv::Mat_<double>(cv::skewSymmetric(z, 3) * x);
    const double ny = cv::norm(y);
    if (!(ny > 0.0)) {
        qDebug().nospace().noquote() << "ElementPolySection::getForceProjectionM: bound along the segment, identity";
        return identity;
    }
    y /= ny;
    cv::Mat rotation = cv::Mat::eye(4, 4, CV_64F);
    cv::setSubMatrix(x, 0, 0, 3, 1, 0, 0, rotation);
    cv::setSubMatrix(y, 0, 0, 3, 1, 0, 1, rotation);
    cv::setSubMatrix(z, 0, 0, 3, 1, 0, 2, rotation);
    cv::Mat_<double> r = rotation;
    // x and z come from separate pairs of handles and need not be exactly perpendicular, so the
    // three columns alone are not yet sure to form a rotation.
    cv::forceRotation(r, true);
    cv::Mat_<double> t = cv::Mat_<double>::eye(4, 4);
    for (int i = 0; i < 3; ++i) {
        t(i, 3) = p0(i);
    }
    // Read from the right: into the frame, turned onto the segment's axes, moved to the first
    // curve point, and back out of the frame. The frame's origin thus ends on that point, and the
    // result is in the same coordinates as the handles.
    return cv::Mat_<double>(cv::getInverseMotion(frame, false) * t * r * frame);
}
