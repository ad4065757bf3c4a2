// Edits of the box of ElementBaseSection: placing a new box, dragging a
// handle, aligning, flipping, turning and bounding. Every edit works on a
// copy of handles 2 to 7 and writes it back only when it is complete and
// finite, so a refused or degenerate step leaves the box as it was.
#include "elements/ElementBaseSection.h"
#include "geometry/HomogeneousPoint.h"
#include "elements/section/SectionBox.h"

#include "defs/EnumTexts.h"
#include "geometry/Motions.h"
#include "geometry/PlanesAndLines.h"
#include "geometry/PointsAndLines.h"
#include "matrix/MatLinAlg.h"

#include <QDebug>

#include <cmath>

namespace {

// Height of a new box: this many range maxima.
constexpr double kHeightFactor = 1.5;
// Initial length of a new box along the sheet.
constexpr double kInitialLength = 0.1;
// Smallest distance between the two handles of a pair.
constexpr double kMinPairDistance = 0.01;
// Smallest distance of a depth handle from the centre.
constexpr double kMinDepth = 0.001;
// Below this the pair's line counts as parallel to the picking plane.
constexpr double kParallel = 1e-10;

// Assigning a cv::Mat_ shares its buffer, so the clone gives the receiving handle data of its own.
cv::Mat_<double> copyOf(const cv::Mat_<double> &m)
{
    return m.clone();
}

// Unit vector of v; false for a zero or non-finite length.
bool unitOf(const cv::Mat_<double> &v, cv::Mat_<double> &out)
{
    // Written as !(n > 0.0) so that a NaN length is refused together with zero; out is left
    // untouched on failure.
    const double n = cv::norm(v);
    if (!(n > 0.0) || !std::isfinite(n)) {
        return false;
    }
    out = v / n;
    return true;
}

// Callers multiply this with 4x1 points, so another size would make OpenCV throw, and a NaN or
// infinity would spread into every handle.
bool isViewMatrix(const cv::Mat_<double> &m)
{
    return m.rows == 4 && m.cols == 4 && cv::checkRange(m);
}

} // namespace

// Checks all six handles before storing the first one, so a bad handle 7 cannot leave handles 2 to
// 6 already replaced. The stored matrices are clones because entries of h may share data with each
// other or with the caller.
bool ElementBaseSection::commitHandles(const cv::Mat_<double> (&h)[8], const char *caller)
{
    for (int id = 2; id <= 7; ++id) {
        if (h[id].total() != 4 || !cv::checkRange(h[id])) {
            qWarning().nospace().noquote() << "ElementBaseSection::" << caller << ": no finite result, box unchanged";
            return false;
        }
    }
    for (int id = 2; id <= 7; ++id) {
        handles.insert(id, cv::Mat(h[id].clone()));
    }
    return true;
}

// Needs an existing box even for the modes that overwrite all six handles. The view maps project
// to view coordinates, so its inverse carries the picked point, taken at view depth 0, back into
// the project.
void ElementBaseSection::initSectionBox(int mode, QPointF at, cv::Mat_<double> extent)
{
    cv::Mat_<double> view;
    cv::Mat_<double> h[8];
    if (!livesView(view, "initSectionBox") || !boxHandles(h, "initSectionBox")) {
        return;
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);
    const cv::Mat_<double> origin = inverse * cv::homogeneousPoint(at.x(), at.y(), 0.0);
    const double u = at.y();

    // Half the height of the new box. With a range maximum of 20 it is 30; an extent whose two
    // corners differ by 8 in project height adds 4 and gives 34, so the box reaches from -34 to 34
    // about its centre.
    double height = kHeightFactor * getRangeMax();
    if (!extent.empty()) {
        if (extent.rows == 4 && extent.cols >= 2) {
            const cv::Mat_<double> e = inverse * extent;
            height += 0.5 * std::abs(e(2, 0) - e(2, 1));
            qDebug() << "New Height" << height;
        } else {
            qDebug().nospace().noquote() << "ElementBaseSection::initSectionBox: extent is no 4x2 box, not used";
        }
    }
    const double d = getHalfDepth();
    const double ox = origin(0);
    const double oy = origin(1);

    switch (mode) {
    // Here the picked point plays no part: the present handles 2 and 3 keep their drawn position
    // and are dropped to view depth 0. The other four are set around their midpoint, Y along the
    // view's depth and handles 6 and 7 along its y. With X along the view's +x, X x Y points to
    // -y, which is where handle 6 goes.
    case qvdefs::PROJECTION_TOP: {
        cv::Mat_<double> n = view * h[2];
        cv::Mat_<double> m = view * h[3];
        n(2) = 0.0;
        m(2) = 0.0;
        const cv::Mat_<double> c = (n + m) / 2.0;
        h[2] = inverse * n;
        h[3] = inverse * m;
        h[4] = inverse * cv::homogeneousPoint(c(0), c(1), height);
        h[5] = inverse * cv::homogeneousPoint(c(0), c(1), -height);
        h[6] = inverse * cv::homogeneousPoint(c(0), c(1) - d, 0.0);
        h[7] = inverse * cv::homogeneousPoint(c(0), c(1) + d, 0.0);
        break;
    }
    // This case and the next write project coordinates directly instead of going through the
    // inverse view. X and Y lie level along the project axes, so Z = X x Y points up and handle 6
    // belongs above, at u + d.
    case qvdefs::PROJECTION_FRONT:
        // The sheet's y is taken as the height of a level slab.
        h[2] = cv::homogeneousPoint(ox + kInitialLength, oy, u);
        h[3] = cv::homogeneousPoint(ox, oy, u);
        h[4] = cv::homogeneousPoint(ox, oy + height, u);
        h[5] = cv::homogeneousPoint(ox, oy - height, u);
        h[6] = cv::homogeneousPoint(ox, oy, u + d);
        h[7] = cv::homogeneousPoint(ox, oy, u - d);
        break;
    // The roles of the two level axes are exchanged against the front case: X spans the full
    // height to both sides, and Y starts with the short initial length.
    case qvdefs::PROJECTION_LEFT:
        h[2] = cv::homogeneousPoint(ox + height, oy, u);
        h[3] = cv::homogeneousPoint(ox - height, oy, u);
        h[4] = cv::homogeneousPoint(ox, oy, u);
        h[5] = cv::homogeneousPoint(ox, oy - kInitialLength, u);
        h[6] = cv::homogeneousPoint(ox, oy, u + d);
        h[7] = cv::homogeneousPoint(ox, oy, u - d);
        break;
    default:
        qDebug().nospace().noquote() << " Not supported yet";
        return;
    }
    commitHandles(h, "initSectionBox");
}

// Handle 1 shifts the whole box. Handles 2 and 3 in the element's own projection turn or stretch
// the X axis and rebuild the other handles around it; all remaining drags slide a handle along the
// line of its pair. The element's own view is merely required to exist, while the calculation uses
// the view passed in.
void ElementBaseSection::updateBox(int projection, cv::Mat_<double> view, QPointF p, int handle)
{
    if (handle < 1 || handle > 7) {
        qDebug().nospace().noquote() << "ElementBaseSection::updateBox" << " Unknown Handler";
        return;
    }
    cv::Mat_<double> own;
    cv::Mat_<double> h[8];
    if (!livesView(own, "updateBox") || !boxHandles(h, "updateBox")) {
        return;
    }
    if (!isViewMatrix(view)) {
        qDebug().nospace().noquote() << "ElementBaseSection::updateBox: no 4x4 view matrix given";
        return;
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);

    if (handle == 1) {
        // The shift acts in view x and y alone, so the box keeps its depth in this view. A centre
        // drawn at (3, 4) and dragged to (5, 4) gives a shift of (2, 0), which is then wrapped in
        // view and inverse to act on project coordinates.
        const cv::Mat_<double> c = view * ((h[2] + h[3]) / 2.0);
        cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
        shift(0, 3) = p.x() - c(0);
        shift(1, 3) = p.y() - c(1);
        const cv::Mat_<double> move = inverse * shift * view;
        for (int id = 2; id <= 7; ++id) {
            h[id] = move * h[id];
        }
        commitHandles(h, "updateBox");
        return;
    }

    // Work relative to handle 2 to keep the numbers small; added back at the end.
    const cv::Mat_<double> s = (cv::Mat_<double>(4, 1) << h[2](0), h[2](1), h[2](2), 0.0);
    // The fourth component of s is 0, so the handles keep their 1 there and still transform as
    // points.
    for (int id = 2; id <= 7; ++id) {
        h[id] = h[id] - s;
    }
    // With a fourth component of 0 the view's translation does not act on s. Subtracting the
    // rotated offset puts the pointer into the same shifted frame as view * h[id].
    const cv::Mat_<double> vs = view * s;
    double px = p.x() - vs(0);
    double py = p.y() - vs(1);

    if (projection == getProjection() && (handle == 2 || handle == 3)) {
        cv::Mat_<double> e[8];
        for (int id = 2; id <= 7; ++id) {
            e[id] = view * h[id];
        }
        const cv::Mat_<double> c = (h[2] + h[3]) / 2.0;
        // Measured before anything moves, so the depth bounds survive the turning of the axis.
        const double d6 = cv::norm(h[6] - c);
        const double d7 = cv::norm(h[7] - c);
        if (isStretch()) {
            // Onto the X axis as it is drawn: the direction stays.
            const cv::Mat_<double> line = homogeneousLine(e[2](0), e[2](1), e[3](0), e[3](1));
            const cv::Mat foot = cv::computeClosestPoint2D(line, (cv::Mat_<double>(3, 1) << px, py, 1.0));
            if (foot.empty()) {
                return;
            }
            px = foot.at<double>(0);
            py = foot.at<double>(1);
        }
        // A reference into e, so that the midpoint below already includes the dragged handle. Its
        // view depth stays.
        cv::Mat_<double> &dragged = handle == 2 ? e[2] : e[3];
        dragged(0) = px;
        dragged(1) = py;
        const cv::Mat_<double> v = (e[2] + e[3]) / 2.0;
        // Y runs along the viewing direction here, so handles 4 and 5 are drawn on the centre;
        // they follow it in x and y and keep their depth.
        for (int id : {4, 5}) {
            e[id](0) = v(0);
            e[id](1) = v(1);
        }
        cv::Mat_<double> u;
        if (!unitOf(e[2] - v, u)) {
            return;
        }
        // A quarter turn on the sheet; the top view's y runs the other way.
        const double qx = projection == qvdefs::PROJECTION_TOP ? u(1) : -u(1);
        const double qy = projection == qvdefs::PROJECTION_TOP ? -u(0) : u(0);
        // For u = (1, 0) in the top view q is (0, -1), so handle 6 lands at v(1) - d6, the same
        // side initSectionBox chooses.
        e[6](0) = v(0) + d6 * qx;
        e[6](1) = v(1) + d6 * qy;
        e[7](0) = v(0) - d7 * qx;
        e[7](1) = v(1) - d7 * qy;
        // The negated comparison also drops a drag that produced NaN.
        if (!(cv::norm(e[2] - e[3]) > kMinPairDistance && cv::norm(e[4] - e[5]) > kMinPairDistance)) {
            return;
        }
        for (int id = 2; id <= 7; ++id) {
            h[id] = inverse * e[id];
        }
    } else {
        // First handle of the pair: handle 5 gives a = 4 and b = 5.
        const int a = handle <= 3 ? 2 : (handle <= 5 ? 4 : 6);
        const int b = a + 1;
        const cv::Mat_<double> va = view * h[a];
        const cv::Mat_<double> vb = view * h[b];
        const cv::Mat_<double> line = homogeneousLine(va(0), va(1), vb(0), vb(1));
        const cv::Mat foot = cv::computeClosestPoint2D(line, (cv::Mat_<double>(3, 1) << px, py, 1.0));
        if (foot.empty()) {
            // The pair collapses to one point in this view: nothing to drag along.
            return;
        }
        const double fx = foot.at<double>(0);
        const double fy = foot.at<double>(1);
        // Finds the point in space that is drawn at the foot, by intersecting the pair's line with
        // the view plane x = fx. Multiplying by view.t() turns that plane into project
        // coordinates; for fx = 3 it is (1, 0, 0, -3) in the view. The sign of the result does not
        // matter, since it is divided by its fourth component later.
        const cv::Mat_<double> lineT = cv::Mat_<double>(cv::PlueckerMatrix(h[a], h[b])).t();
        cv::Mat_<double> x = lineT * view.t() * (cv::Mat_<double>(4, 1) << 1.0, 0.0, 0.0, -fx);
        // A line drawn vertically is parallel to the plane x = fx and has no single intersection
        // with it, so the plane y = fy is tried instead.
        if (std::abs(x(3)) < kParallel) {
            x = lineT * view.t() * (cv::Mat_<double>(4, 1) << 0.0, 1.0, 0.0, -fy);
        }
        if (std::abs(x(3)) < kParallel) {
            return;
        }
        x = x / x(3);
        const cv::Mat_<double> c0 = (h[2] + h[3]) / 2.0;
        switch (handle) {
        case 2:
        case 3: {
            const int partner = handle == 2 ? 3 : 2;
            if (cv::norm(h[partner] - x) > kMinPairDistance) {
                h[handle] = copyOf(x);
            }
            // The centre moves half as far as the handle: with 3 at -4 and 2 dragged from 0 to 2
            // it goes from -2 to -1, and handles 4 to 7 follow by 1. If the handle was held back,
            // the move is zero.
            const cv::Mat_<double> move = (h[2] + h[3]) / 2.0 - c0;
            for (int id = 4; id <= 7; ++id) {
                h[id] = h[id] + move;
            }
            break;
        }
        case 4:
        case 5: {
            const int partner = handle == 4 ? 5 : 4;
            const cv::Mat_<double> axis = h[handle] - h[partner];
            const double length = cv::norm(axis);
            if (!(length > 0.0)) {
                return;
            }
            // Signed distance from the partner along the axis, so a handle cannot be pulled past
            // it. With the partner at -5 and handle 4 at 5, a pointer at -6 gives t = -1 and
            // handle 4 stays.
            const double t = axis.dot(x - h[partner]) / length;
            if (t >= kMinPairDistance) {
                h[handle] = copyOf(x);
            }
            // Handles 2, 3, 6 and 7 stay in the middle of the Y extent.
            const cv::Mat_<double> move = (h[4] + h[5]) / 2.0 - c0;
            for (int id : {2, 3, 6, 7}) {
                h[id] = h[id] + move;
            }
            break;
        }
        default: {
            // The distance has no sign, so dragging across the centre keeps the handle on its
            // side; the minimum preserves a direction for the next drag. The opposite depth handle
            // is not touched.
            const double r = std::max(cv::norm(x - c0), kMinDepth);
            cv::Mat_<double> u;
            if (!unitOf(h[handle] - c0, u)) {
                return;
            }
            h[handle] = c0 + r * u;
            break;
        }
        }
    }
    for (int id = 2; id <= 7; ++id) {
        h[id] = h[id] + s;
    }
    commitHandles(h, "updateBox");
}

// Keeps the drawn half length d and sends both ends through updateBox. For a centre at (2, 3) and
// d = 5, mode 1 asks for handle 2 at (7, 3) and handle 3 at (-3, 3). Each call reads and commits
// the handles itself, so the second starts from the result of the first.
void ElementBaseSection::alignBox(int mode)
{
    cv::Mat_<double> view;
    cv::Mat_<double> h[8];
    if (!livesView(view, "alignBox") || !boxHandles(h, "alignBox")) {
        return;
    }
    const cv::Mat_<double> c = view * ((h[2] + h[3]) / 2.0);
    const cv::Mat_<double> e2 = view * h[2];
    const double d = std::hypot(e2(0) - c(0), e2(1) - c(1));
    QPointF p2;
    QPointF p3;
    if (mode == 1) {
        p2 = QPointF(c(0) + d, c(1));
        p3 = QPointF(c(0) - d, c(1));
    } else {
        p2 = QPointF(c(0), c(1) - d);
        p3 = QPointF(c(0), c(1) + d);
    }
    updateBox(getProjection(), view, p2, 2);
    updateBox(getProjection(), view, p3, 3);
}

// Exchanging 2 and 3 reverses X while Y stays, so Z = X x Y reverses too; exchanging 6 and 7 keeps
// handle 6 on the positive Z side. The centre does not move.
void ElementBaseSection::flipDirection()
{
    cv::Mat_<double> view;
    cv::Mat_<double> h[8];
    if (!livesView(view, "flipDirection") || !boxHandles(h, "flipDirection")) {
        return;
    }
    std::swap(h[2], h[3]);
    std::swap(h[6], h[7]);
    commitHandles(h, "flipDirection");
}

// Places both ends on a line through the drawn centre, using their distances from it in space. At
// angle 0, with the centre at (2, 3) and half lengths of 5, the targets are (7, 3) and (-3, 3).
void ElementBaseSection::setBoxAngle(double angle)
{
    cv::Mat_<double> view;
    cv::Mat_<double> h[8];
    if (!livesView(view, "setBoxAngle") || !boxHandles(h, "setBoxAngle")) {
        return;
    }
    const cv::Mat_<double> c = (h[2] + h[3]) / 2.0;
    const cv::Mat_<double> g = view * c;
    cv::Mat_<double> rotation = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, angle, rotation);
    const cv::Mat_<double> r2 = rotation * cv::homogeneousPoint(cv::norm(h[2] - c), 0.0, 0.0);
    const cv::Mat_<double> r3 = rotation * cv::homogeneousPoint(-cv::norm(h[3] - c), 0.0, 0.0);
    updateBox(getProjection(), view, QPointF(r2(0) + g(0), r2(1) + g(1)), 2);
    updateBox(getProjection(), view, QPointF(r3(0) + g(0), r3(1) + g(1)), 3);
}

// Handles 2 and 3 are refused because they define the centre the distance is measured from. Unlike
// a drag of handle 4 or 5, this moves the one handle and does not recentre the others.
void ElementBaseSection::setBoxBound(double value, int handle)
{
    if (handle < 4 || handle > 7) {
        qDebug().nospace().noquote() << "ElementBaseSection::setBoxBound " << handle << " not supported";
        return;
    }
    cv::Mat_<double> view;
    cv::Mat_<double> h[8];
    if (!livesView(view, "setBoxBound") || !boxHandles(h, "setBoxBound")) {
        return;
    }
    const cv::Mat_<double> c = (h[2] + h[3]) / 2.0;
    cv::Mat_<double> u;
    if (!unitOf(h[handle] - c, u)) {
        qDebug().nospace().noquote() << "ElementBaseSection::setBoxBound: handle on the centre, box unchanged";
        return;
    }
    // The sign of value is dropped: -3 puts the handle 3 from the centre on the side where it
    // already is.
    h[handle] = c + std::abs(value) * u;
    commitHandles(h, "setBoxBound");
}
