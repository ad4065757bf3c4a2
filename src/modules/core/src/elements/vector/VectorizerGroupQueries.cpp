// Read-only queries on a vector drawing: hit tests of points and lines, the
// distinct points and the duplicate-line test.
#include "elements/vector/ElementVectorizerGroup.h"

#include "defs/ElementTypes.h"

#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "geometry/PointsAndLines.h"

#include <QDebug>
#include <QSet>

#include <cmath>
#include <typeinfo>

namespace {

// The first n values of a position as doubles; false when it has fewer.
bool values(const cv::Mat &m, int n, double *out)
{
    if (m.empty() || int(m.total()) < n || m.channels() != 1) {
        return false;
    }
    if (m.type() == CV_64F && m.isContinuous()) {
        const double *p = m.ptr<double>();
        for (int i = 0; i < n; ++i) {
            out[i] = p[i];
        }
        return true;
    }
    cv::Mat d;
    m.convertTo(d, CV_64F);
    d = d.reshape(1, int(d.total()));
    for (int i = 0; i < n; ++i) {
        out[i] = d.at<double>(i);
    }
    return true;
}

// The element as a vector point, or null. Elements of the point type code
// are vector points as the factory makes them, which typeid tells for the
// cost of a comparison; anything else of that code goes through the full
// cast. The hit tests ask this once per point of the drawing.
inline const ElementVecPoint *asPoint(const Element *e)
{
    if (!e || e->getType() != qvdefs::TYPE_VECPOINT) {
        return nullptr;
    }
    if (typeid(*e) == typeid(ElementVecPoint)) {
        return static_cast<const ElementVecPoint *>(e);
    }
    return dynamic_cast<const ElementVecPoint *>(e);
}

// Calls f(child pointer, point) for the drawing's points in breadth-first
// order (as Element::getChildren with recursion gives them: points directly
// under the group, then the points of each line and curve in child order;
// shared points come once per user) until f returns false. Points have no
// children, so two levels reach them all.
template <class F>
void forEachPoint(const Element &group, F f)
{
    const auto &children = group.getChildList();
    for (const auto &child : children) {
        if (const ElementVecPoint *p = asPoint(child.get())) {
            if (!f(child, *p)) {
                return;
            }
        }
    }
    for (const auto &child : children) {
        if (!child || child->getType() == qvdefs::TYPE_VECPOINT) {
            continue;
        }
        for (const auto &grandChild : child->getChildList()) {
            if (const ElementVecPoint *p = asPoint(grandChild.get())) {
                if (!f(grandChild, *p)) {
                    return;
                }
            }
        }
    }
}

QList<std::shared_ptr<ElementVecPoint>> allPoints(const Element &group)
{
    QList<std::shared_ptr<ElementVecPoint>> out;
    forEachPoint(group, [&out](const std::shared_ptr<Element> &child, const ElementVecPoint &) {
        out.append(std::static_pointer_cast<ElementVecPoint>(child));
        return true;
    });
    return out;
}

} // namespace

QList<std::shared_ptr<ElementVecLine>> ElementVectorizerGroup::lines() const
{
    QList<std::shared_ptr<ElementVecLine>> out;
    for (const auto &child : getChildList()) {
        if (child && child->getType() == qvdefs::TYPE_VECLINE) {
            if (auto line = std::dynamic_pointer_cast<ElementVecLine>(child)) {
                out.append(line);
            }
        }
    }
    return out;
}

std::shared_ptr<ElementVecPoint> ElementVectorizerGroup::findPoint(
    const cv::Mat &position, double maxDistance, const QList<std::shared_ptr<ElementVecPoint>> &exclude) const
{
    double q[2];
    if (!values(position, 2, q)) {
        return nullptr;
    }
    // The points in forEachPoint's order, the group's own before those of
    // its lines and curves, and the first of equally near ones wins. The
    // children are many and lie scattered in memory, so they are walked
    // once, not once per kind: the nearest of each kind is kept, and a line
    // point wins only when strictly nearer than every point of the group's
    // own. A point shared by consecutive lines (a polyline) is tested once:
    // its second test could not win.
    const std::shared_ptr<Element> *ownFound = nullptr;
    const std::shared_ptr<Element> *lineFound = nullptr;
    double ownDistance = maxDistance;
    double lineDistance = maxDistance;
    auto test = [&](const std::shared_ptr<Element> &child, const ElementVecPoint &point,
                    const std::shared_ptr<Element> *&found, double &best) {
        for (const auto &skip : exclude) {
            if (skip.get() == &point) {
                return;
            }
        }
        double x = 0.0, y = 0.0;
        if (!point.planar(x, y)) {
            return;
        }
        const double dx = q[0] - x;
        const double dy = q[1] - y;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r < best) {
            found = &child;
            best = r;
        }
    };
    const Element *previous = nullptr;
    for (const auto &child : getChildList()) {
        const Element *e = child.get();
        if (!e) {
            continue;
        }
        if (e->getType() == qvdefs::TYPE_VECPOINT) {
            if (const ElementVecPoint *p = asPoint(e)) {
                test(child, *p, ownFound, ownDistance);
            }
            continue;
        }
        for (const auto &grandChild : e->getChildList()) {
            if (grandChild.get() == previous) {
                continue;
            }
            previous = grandChild.get();
            if (const ElementVecPoint *p = asPoint(grandChild.get())) {
                test(grandChild, *p, lineFound, lineDistance);
            }
        }
    }
    const std::shared_ptr<Element> *found = lineFound && lineDistance < ownDistance ? lineFound : ownFound;
    return found ? std::static_pointer_cast<ElementVecPoint>(*found) : nullptr;
}

std::shared_ptr<ElementVecPoint> ElementVectorizerGroup::findNearestPoint(const cv::Mat &position, bool ignoreZ,
                                                                          double radius) const
{
    double q[3];
    if (!values(position, 3, q)) {
        return nullptr;
    }
    const std::shared_ptr<Element> *found = nullptr;
    forEachPoint(*this, [&](const std::shared_ptr<Element> &child, const ElementVecPoint &point) {
        double p[3];
        if (!values(point.positionData(), 3, p)) {
            return true;
        }
        const double dx = q[0] - p[0];
        const double dy = q[1] - p[1];
        const double dz = ignoreZ ? 0.0 : q[2] - p[2];
        if (radius * radius > dx * dx + dy * dy + dz * dz) {
            found = &child;
            return false;
        }
        return true;
    });
    return found ? std::static_pointer_cast<ElementVecPoint>(*found) : nullptr;
}

std::shared_ptr<ElementVecLine> ElementVectorizerGroup::findLine(const cv::Mat &position, double maxDistance) const
{
    double q[2];
    if (!values(position, 2, q)) {
        return nullptr;
    }
    const std::shared_ptr<Element> *found = nullptr;
    for (const auto &child : getChildList()) {
        if (!child || child->getType() != qvdefs::TYPE_VECLINE || !dynamic_cast<const ElementVecLine *>(child.get())) {
            continue;
        }
        const auto &ends = child->getChildList();
        if (ends.size() < 2) {
            continue;
        }
        const auto *a = dynamic_cast<const ElementVecPoint *>(ends[0].get());
        const auto *b = dynamic_cast<const ElementVecPoint *>(ends[1].get());
        double x0, y0, x1, y1;
        if (!a || !b || !a->planar(x0, y0) || !b->planar(x1, y1)) {
            continue;
        }
        // A line whose points coincide has no direction and is never hit.
        if (x0 == x1 && y0 == y1) {
            continue;
        }
        // l = h0 x h1 and the distance |l . q| / |(l.a, l.b)|.
        const double la = y0 - y1;
        const double lb = x1 - x0;
        const double lc = x0 * y1 - x1 * y0;
        const double d = std::abs(la * q[0] + lb * q[1] + lc) / std::sqrt(la * la + lb * lb);
        if (!(d <= maxDistance)) {
            continue;
        }
        // Parameter along the dominant axis of the segment (y on ties).
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double t = std::abs(dx) > std::abs(dy) ? (q[0] - x0) / dx : (q[1] - y0) / dy;
        if (t < 0.0 || t > 1.0) {
            continue;
        }
        found = &child;
        maxDistance = d;
    }
    return found ? std::static_pointer_cast<ElementVecLine>(*found) : nullptr;
}

QList<std::shared_ptr<ElementVecPoint>> ElementVectorizerGroup::collectPoints(
    const QList<std::shared_ptr<ElementVecPoint>> &points) const
{
    const QList<std::shared_ptr<ElementVecPoint>> source = points.isEmpty() ? allPoints(*this) : points;
    QList<std::shared_ptr<ElementVecPoint>> out;
    out.reserve(source.size());
    QSet<const ElementVecPoint *> seen;
    seen.reserve(source.size());
    for (const auto &point : source) {
        if (point && !seen.contains(point.get())) {
            seen.insert(point.get());
            out.append(point);
        }
    }
    return out;
}

bool ElementVectorizerGroup::lineExists(const std::shared_ptr<ElementVecPoint> &a,
                                        const std::shared_ptr<ElementVecPoint> &b) const
{
    const QList<std::shared_ptr<ElementVecLine>> list = lines();
    for (int i = 0; i < list.size(); ++i) {
        const QList<std::shared_ptr<ElementVecPoint>> pts = list[i]->points();
        if (pts.size() != 2) {
            qWarning().nospace().noquote() << " ERROR: Line: " << i << " has points: " << pts.size();
            continue;
        }
        if ((pts[0] == a && pts[1] == b) || (pts[0] == b && pts[1] == a)) {
            return true;
        }
    }
    return false;
}
