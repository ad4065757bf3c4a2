// Constraint edits of vector lines: horizontal / vertical about the midpoint
// and turning about one end.

#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "geometry/Motions.h"

#include <QDebug>

#include <cmath>

namespace {

// Gives the point a fresh (x, y, z, 1) column; a position that is not finite
// is never written.
bool placePoint(const std::shared_ptr<ElementVecPoint> &point, double x, double y, double z, const char *caller)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        qWarning().nospace().noquote() << caller << ": position not finite, point not moved";
        return false;
    }
    point->setPosition((cv::Mat_<double>(4, 1) << x, y, z, 1.0));
    return true;
}

} // namespace

void ElementVecLine::adjustLine(std::shared_ptr<ElementVecLine> line, int mode)
{
    cv::Mat_<double> p0, p1;
    if (!line || !line->bothPoints(p0, p1, "ElementVecLine::adjustLine")) {
        return;
    }
    const double x0 = p0(0);
    const double y0 = p0(1);
    const double x1 = p1(0);
    const double y1 = p1(1);
    const double half = std::hypot(x1 - x0, y1 - y0) / 2.0;
    const double mx = (x0 + x1) / 2.0;
    const double my = (y0 + y1) / 2.0;
    double nx0 = x0;
    double ny0 = y0;
    double nx1 = x1;
    double ny1 = y1;
    if (mode == 0) {
        // The point further right stays on the right.
        const double sign = x0 >= x1 ? 1.0 : -1.0;
        nx0 = mx + sign * half;
        nx1 = mx - sign * half;
        ny0 = ny1 = my;
    } else if (mode == 1) {
        // The point with the smaller y keeps the smaller y.
        const double sign = y0 <= y1 ? -1.0 : 1.0;
        ny0 = my + sign * half;
        ny1 = my - sign * half;
        nx0 = nx1 = mx;
    }
    // Both or neither: a half-moved line would be worse than none.
    if (!std::isfinite(nx0) || !std::isfinite(ny0) || !std::isfinite(nx1) || !std::isfinite(ny1)) {
        qDebug().nospace().noquote() << "ElementVecLine::adjustLine: position not finite, line not moved";
        return;
    }
    placePoint(line->getPoint(0), nx0, ny0, 0.0, "ElementVecLine::adjustLine");
    placePoint(line->getPoint(1), nx1, ny1, 0.0, "ElementVecLine::adjustLine");
}

void ElementVecLine::rotate(double angle, bool movePoint0)
{
    cv::Mat_<double> q0, q1;
    if (!bothPoints(q0, q1, "ElementVecLine::rotate")) {
        return;
    }
    const cv::Mat_<double> &pivot = movePoint0 ? q1 : q0;
    const cv::Mat_<double> d = movePoint0 ? cv::Mat_<double>(q0 - q1) : cv::Mat_<double>(q1 - q0);
    cv::Mat_<double> r = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, angle, r);
    const cv::Mat_<double> turned = r * d;
    placePoint(getPoint(movePoint0 ? 0 : 1), pivot(0) + turned(0), pivot(1) + turned(1), pivot(2) + turned(2),
               "ElementVecLine::rotate");
}
