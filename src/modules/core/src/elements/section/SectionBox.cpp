// Read-only geometry of the box of ElementBaseSection, derived from its face
// handles on every call (see the class comment for the axes).
#include "elements/section/SectionBox.h"

#include "defs/ElementTypes.h"

#include "elements/ElementBaseSection.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "geometry/Motions.h"
#include "matrix/MatLinAlg.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <cmath>

namespace {

// Unrolled sections supply their own frame.
bool isUnrolled(int type)
{
    return type == qvdefs::TYPE_CYLINDRICALSECTION || type == qvdefs::TYPE_POLYSECTION ||
           type == qvdefs::TYPE_CURVESECTION;
}

// Two coordinates this close count as equal when the view direction is decided.
constexpr double kLevelTolerance = 1e-10;

// Reports failure through ok and hands back an empty matrix for a zero, infinite or NaN length, so
// a caller has to test ok before it uses the result. The norm runs over all four values; the
// difference of two points with w 1 has w 0, which leaves the plain 3D length.
cv::Mat_<double> unit(const cv::Mat_<double> &v, bool &ok)
{
    const double n = cv::norm(v);
    ok = n > 0.0 && std::isfinite(n);
    return ok ? cv::Mat_<double>(v / n) : cv::Mat_<double>();
}

} // namespace

// For (0, 0) and (1, 0) the lifted points are (0, 0, 1) and (1, 0, 1), and their cross product is
// (0, 1, 0), the line y = 0. Swapping the two points flips the sign of all three values but
// describes the same line.
cv::Mat_<double> homogeneousLine(double x1, double y1, double x2, double y2)
{
    const cv::Mat_<double> a = (cv::Mat_<double>(3, 1) << x1, y1, 1.0);
    const cv::Mat_<double> b = (cv::Mat_<double>(3, 1) << x2, y2, 1.0);
    return cv::Mat_<double>(cv::skewSymmetric(a, 3) * b);
}

// Accepts a handle only if it holds exactly four single-channel values, as a row or as a column,
// and delivers it as a 4x1 column of doubles. On false, point keeps its former content. The result
// is a clone, so changing it cannot alter the stored handle.
bool ElementBaseSection::handlePoint(int id, cv::Mat_<double> &point) const
{
    const auto it = handles.constFind(id);
    if (it == handles.constEnd() || it->total() != 4 || it->channels() != 1) {
        return false;
    }
    cv::Mat values;
    it->convertTo(values, CV_64F);
    point = cv::Mat_<double>(values.reshape(1, 4)).clone();
    return true;
}

// Fills h[2] to h[7] under the handles' own ids; h[0] and h[1] stay untouched. It stops at the
// first missing handle, so after false the array may be partly filled and must not be used.
bool ElementBaseSection::boxHandles(cv::Mat_<double> (&h)[8], const char *caller) const
{
    for (int id = 2; id <= 7; ++id) {
        if (!handlePoint(id, h[id])) {
            qWarning().nospace().noquote() << "ElementBaseSection::" << caller << ": handle "
                                           << sectionHandleName(id) << " missing, no box";
            return false;
        }
    }
    return true;
}

// Besides the size, checkRange tests for NaN and infinite values, so view is set only to a finite
// matrix.
bool ElementBaseSection::livesView(cv::Mat_<double> &view, const char *caller) const
{
    const cv::Mat_<double> m = getLivesProjM();
    if (m.rows != 4 || m.cols != 4 || !cv::checkRange(m)) {
        qWarning().nospace().noquote() << "ElementBaseSection::" << caller << ": no 4x4 view matrix of the element";
        return false;
    }
    view = m;
    return true;
}

// The midpoint of handles 2 and 3 has precedence; 6 and 7 serve when one of those is missing.
// Halving the sum of two points with w 1 leaves w at 1, so the result can be multiplied by a 4x4
// matrix directly. Without a complete pair it is empty, which callers have to check.
cv::Mat_<double> ElementBaseSection::getBoxCenter() const
{
    cv::Mat_<double> a, b;
    if (handlePoint(2, a) && handlePoint(3, b)) {
        return (a + b) / 2.0;
    }
    if (handlePoint(6, a) && handlePoint(7, b)) {
        return (a + b) / 2.0;
    }
    qDebug().nospace().noquote() << "ElementBaseSection::getBoxCenter"
                                 << "We do not have POX,NEX or POZ, NEZ for Box center computation";
    qDebug() << handles;
    return cv::Mat_<double>();
}

// Distance of one face handle from the box centre. With handles 2 and 3 present, the centre is
// their midpoint, so 4 to 7 are measured from there and opposite faces may have different bounds.
// 0.0 stands for a failure as well as for a handle on the centre.
double ElementBaseSection::getBoxBound(int handle) const
{
    if (handle < 2 || handle > 7) {
        return 0.0;
    }
    const cv::Mat_<double> center = getBoxCenter();
    if (center.empty()) {
        qDebug().nospace().noquote() << "ElementBaseSection::getBoxBound" << "Ups .... Center not available";
        return 0.0;
    }
    cv::Mat_<double> h;
    if (!handlePoint(handle, h)) {
        qDebug().nospace().noquote() << "ElementBaseSection::getBoxBound: handle " << sectionHandleName(handle)
                                     << " missing";
        return 0.0;
    }
    return cv::norm(h - center);
}

// Classifies the view by comparing handle coordinates before any view matrix is applied. The line
// from 3 to 2 must be level along a project axis, and the order of 6 and 7 then picks the side; a
// tilted box gives PROJECTION_CUSTOM.
int ElementBaseSection::getViewDirection() const
{
    if (isUnrolled(getType())) {
        return qvdefs::PROJECTION_CUSTOM;
    }
    cv::Mat_<double> h2, h3, h6, h7;
    if (!handlePoint(2, h2) || !handlePoint(3, h3) || !handlePoint(6, h6) || !handlePoint(7, h7)) {
        qWarning().nospace().noquote() << "ElementBaseSection::getViewDirection: box handles missing";
        return qvdefs::PROJECTION_CUSTOM;
    }
    const int projection = getProjection();
    if (projection == qvdefs::PROJECTION_TOP) {
        // Example: 2 at (5, 0), 3 at (-5, 0), 6 at y = -1 and 7 at y = 1 give PROJECTION_FRONT;
        // exchanging 6 and 7 gives PROJECTION_BACK. This test comes before the one on x, so it
        // decides when 2 and 3 agree in both coordinates.
        if (std::abs(h2(1) - h3(1)) < kLevelTolerance) {
            return h7(1) > h6(1) ? qvdefs::PROJECTION_FRONT : qvdefs::PROJECTION_BACK;
        }
        if (std::abs(h2(0) - h3(0)) < kLevelTolerance) {
            return h7(0) > h6(0) ? qvdefs::PROJECTION_LEFT : qvdefs::PROJECTION_RIGHT;
        }
        return qvdefs::PROJECTION_CUSTOM;
    }
    if (projection == qvdefs::PROJECTION_FRONT || projection == qvdefs::PROJECTION_LEFT) {
        if (std::abs(h2(2) - h3(2)) < kLevelTolerance) {
            return h6(2) > h7(2) ? qvdefs::PROJECTION_TOP : qvdefs::PROJECTION_BOTTOM;
        }
    }
    return qvdefs::PROJECTION_CUSTOM;
}

// Builds the matrix from project coordinates into the box's own frame: X runs from handle 3 to 2,
// Y from 5 to 4, and Z is their cross product. Unrolled sections, missing handles and axes without
// length give the identity, so the result is a 4x4 matrix in these cases too.
cv::Mat_<double> ElementBaseSection::getBoxProjectionM() const
{
    const cv::Mat_<double> identity = cv::Mat_<double>::eye(4, 4);
    if (isUnrolled(getType())) {
        return identity;
    }
    cv::Mat_<double> h[8];
    if (!boxHandles(h, "getBoxProjectionM")) {
        return identity;
    }
    const int direction = getViewDirection();
    const cv::Mat_<double> center = (h[2] + h[3]) / 2.0;
    bool okX = false;
    bool okY = false;
    const cv::Mat_<double> x = unit(h[2] - h[3], okX);
    const cv::Mat_<double> y = unit(h[4] - h[5], okY);
    if (!okX || !okY) {
        qDebug().nospace().noquote() << "ElementBaseSection::getBoxProjectionM: box axis of length zero, identity frame";
        return identity;
    }
    const cv::Mat_<double> z = cv::Mat_<double>(cv::skewSymmetric(x, 4) * y);

    cv::Mat_<double> rotation = cv::Mat_<double>::eye(4, 4);
    cv::Mat_<double> translation = cv::Mat_<double>::eye(4, 4);
    for (int r = 0; r < 3; ++r) {
        rotation(r, 0) = x(r);
        rotation(r, 1) = y(r);
        rotation(r, 2) = z(r);
        translation(r, 3) = center(r);
    }
    // Read from the right: the centre is subtracted first, then the axes are turned. With the
    // inverses in the other order the offset would be counted along the wrong axes for a rotated
    // box.
    cv::Mat_<double> frame =
        cv::Mat_<double>(cv::getInverseMotion(rotation, false) * cv::getInverseMotion(translation, false));
    cv::forceRotation(frame, true);
    if (direction != qvdefs::PROJECTION_CUSTOM) {
        // A standard view keeps the project's coordinates along X and Y.
        frame(0, 3) = 0.0;
        // Row 2 keeps its offset, so depth still counts from the box centre. With the centre at x
        // = 10 and X along the project's X, a point at x = 10 stays at 10 instead of moving to 0.
        frame(1, 3) = 0.0;
    }
    return frame;
}

cv::Mat_<double> ElementBaseSection::computeProcProjectionM()
{
    return getBoxProjectionM();
}

// Stores the box frame as the project matrix if there is none yet, so the first call changes the
// element. Later calls use the stored matrix, even when the handles have moved since.
cv::Mat_<double> ElementBaseSection::getBoxCorners()
{
    if (getProjectM().empty()) {
        setProjectM(getBoxProjectionM());
    }
    const cv::Mat_<double> frame = getProjectM();
    cv::Mat_<double> h[8];
    if (!boxHandles(h, "getBoxCorners") || frame.rows != 4 || frame.cols != 4) {
        return cv::Mat_<double>::ones(4, 8);
    }
    cv::Mat_<double> p[8];
    for (int id = 2; id <= 7; ++id) {
        p[id] = frame * h[id];
    }
    // Corners 0-3 circle the face on handle 7's side, 4-7 the same on handle 6's.
    const double xs[8] = {p[3](0), p[3](0), p[2](0), p[2](0), p[3](0), p[3](0), p[2](0), p[2](0)};
    // In the frame one coordinate per handle is enough: x from 2 and 3, y from 4 and 5, z from 6
    // and 7. Corner 0 is (p3.x, p5.y, p7.z) and corner 6, diagonally opposite, is (p2.x, p4.y,
    // p6.z).
    const double ys[8] = {p[5](1), p[4](1), p[4](1), p[5](1), p[5](1), p[4](1), p[4](1), p[5](1)};
    cv::Mat_<double> corners(4, 8);
    for (int c = 0; c < 8; ++c) {
        corners(0, c) = xs[c];
        corners(1, c) = ys[c];
        corners(2, c) = c < 4 ? p[7](2) : p[6](2);
        corners(3, c) = 1.0;
    }
    return corners;
}

// The mode argument alone selects the matrix; the stored setting is only logged. Like
// getBoxCorners, this fills an empty project matrix first.
cv::Mat_<double> ElementBaseSection::getForceProjectionM(int mode)
{
    const int stored = getForceProjection();
    qDebug().nospace().noquote() << "BaseSection Force : "
                                 << qvdefs::ForceProjectionNames.value(stored, QStringLiteral("unknown")) << " , "
                                 << stored;
    const cv::Mat_<double> identity = cv::Mat_<double>::eye(4, 4);
    const int direction = getViewDirection();
    if (getProjectM().empty()) {
        setProjectM(getBoxProjectionM());
    }
    const cv::Mat_<double> frame = getProjectM();
    if (frame.rows != 4 || frame.cols != 4) {
        return identity;
    }
    switch (mode) {
    case 1: {
        // Copies of a cv::Mat share their data, so the clone keeps the edit below from reaching
        // the stored frame.
        cv::Mat_<double> m = frame.clone();
        if (direction != qvdefs::PROJECTION_TOP && direction != qvdefs::PROJECTION_BOTTOM) {
            m(1, 3) = 0.0;
        }
        return m;
    }
    case 2: {
        cv::Mat_<double> a, b;
        // The origin is used if neither pair of handles is complete; the shift then cancels the
        // frame's own X and Y offset.
        cv::Mat_<double> reference = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
        if (handlePoint(2, a) && handlePoint(3, b)) {
            reference = (a + b) / 2.0;
        } else if (handlePoint(1000, a) && handlePoint(1001, b)) {
            reference = (a + b) / 2.0;
        }
        const cv::Mat_<double> onSheet = frame * reference;
        cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
        // If the reference lands at (30, -12), the shift is (-30, 12) and brings it to (0, 0). It
        // is multiplied from the left, so it acts after the frame; depth is unchanged.
        shift(0, 3) = -onSheet(0);
        shift(1, 3) = -onSheet(1);
        return cv::Mat_<double>(shift * frame);
    }
    case 3: {
        cv::Mat_<double> m = frame.clone();
        m(0, 3) = 0.0;
        m(1, 3) = 0.0;
        m(2, 3) = 0.0;
        return m;
    }
    default:
        return identity;
    }
}

// Angle in radians of the direction from handle 3 to 2, seen in the view's XY plane: 0 when 2 lies
// along +X, pi/2 along +Y. Missing input also yields 0.0.
double ElementBaseSection::getBoxAngle() const
{
    cv::Mat_<double> view;
    cv::Mat_<double> h2, h3;
    if (!livesView(view, "getBoxAngle")) {
        return 0.0;
    }
    if (!handlePoint(2, h2) || !handlePoint(3, h3)) {
        qWarning().nospace().noquote() << "ElementBaseSection::getBoxAngle: box handles missing";
        return 0.0;
    }
    const cv::Mat_<double> d = view * h2 - view * h3;
    return std::atan2(d(1), d(0));
}
