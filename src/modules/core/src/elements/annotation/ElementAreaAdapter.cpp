/*
 * Stores an outline's vertices in m_points as project points and works out crossings, closure and
 * area on the sheet. addPoint and setPolygon lift sheet points with toPoint3d; getPolygon projects
 * the stored list back with toPoint2d, and addPoint, isClosed and getArea work from its result.
 * Because getPolygon also prunes the list, these calls can shorten m_points, so an index into it
 * may not survive them.
 */
#include "elements/annotation/ElementAreaAdapter.h"

#include "geometry/Polygons.h"

#include <algorithm>
#include <cmath>

namespace {

// Squared distance from the first vertex within which a crossing of edge 0
// is taken as closing the outline on its start point.
constexpr double kStartTolerance2 = 0.0001;

bool sameXYZ(const cv::Mat_<double> &a, const cv::Mat_<double> &b)
{
    // Points with fewer than three values match only when both are empty, which keeps the indexing
    // below in range.
    if (a.total() < 3 || b.total() < 3) {
        return a.total() == b.total() && a.total() == 0;
    }
    return a(0) == b(0) && a(1) == b(1) && a(2) == b(2);
}

bool sameElements(const cv::Mat_<double> &a, const cv::Mat_<double> &b)
{
    if (a.rows != b.rows || a.cols != b.cols) {
        return false;
    }
    for (int r = 0; r < a.rows; ++r) {
        for (int c = 0; c < a.cols; ++c) {
            if (a(r, c) != b(r, c)) {
                return false;
            }
        }
    }
    return true;
}

// Qt's point equality: relative 1e-12 when both values are non-zero,
// absolute 1e-12 otherwise.
bool fuzzyEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0) {
        return std::abs(a - b) <= 1e-12;
    }
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool crossesTestedEdges(const QPolygonF &polygon, const QLineF &line)
{
    if (polygon.size() < 3) {
        return false;
    }
    // The edge ending at the last vertex is left out because a segment drawn on from that vertex
    // touches it there. With four vertices, edges 0-1 and 1-2 are tested and 2-3 is not.
    for (int i = 0; i <= polygon.size() - 3; ++i) {
        const QLineF edge(polygon[i], polygon[i + 1]);
        if (edge == line) {
            continue;
        }
        QPointF crossing;
        if (line.intersects(edge, &crossing) != QLineF::BoundedIntersection) {
            continue;
        }
        if (i == 0) {
            const QPointF d = crossing - polygon[0];
            if (d.x() * d.x() + d.y() * d.y() < kStartTolerance2) {
                continue;
            }
        }
        return true;
    }
    return false;
}

} // namespace

bool polygonIntersectsLine(const QPolygonF &polygon, const QLineF &line)
{
    return crossesTestedEdges(polygon, line);
}

void ElementAreaAdapter::addPoint(QPointF point)
{
    const QPolygonF outline = getPolygon();
    if (!outline.isEmpty()) {
        const QLineF candidate(outline.last(), m_cursorPoint);
        if (crossesTestedEdges(outline, candidate)) {
            return;
        }
    }
    m_points.append(toPoint3d(point));
}

QPolygonF ElementAreaAdapter::getPolygon()
{
    if (m_points.size() >= 3) {
        // Runs backwards so that a removal does not shift the indices still to be visited. The
        // first of a run of equal vertices stays: A, B, B, C becomes A, B, C.
        for (int i = m_points.size() - 1; i >= 1; --i) {
            if (sameXYZ(m_points[i], m_points[i - 1])) {
                m_points.removeAt(i);
            }
        }
    }
    QPolygonF polygon;
    polygon.reserve(m_points.size());
    for (const cv::Mat_<double> &p : qAsConst(m_points)) {
        polygon.append(toPoint2d(p));
    }
    return polygon;
}

void ElementAreaAdapter::setPolygon(QPolygonF polygon)
{
    m_points.clear();
    for (const QPointF &p : qAsConst(polygon)) {
        m_points.append(toPoint3d(p));
    }
}

bool ElementAreaAdapter::closePolygon()
{
    if (m_points.size() < 3) {
        return false;
    }
    if (sameElements(m_points.last(), m_points.first())) {
        return true;
    }
    // A deep copy, so that the closing vertex shares no matrix data with the first one.
    m_points.append(m_points.first().clone());
    return true;
}

bool ElementAreaAdapter::isClosed()
{
    if (m_points.size() <= 3) {
        return false;
    }
    const QPolygonF outline = getPolygon();
    if (outline.size() < 2) {
        return false;
    }
    return fuzzyEqual(outline.first().x(), outline.last().x()) && fuzzyEqual(outline.first().y(), outline.last().y());
}

double ElementAreaAdapter::getArea()
{
    if (m_points.size() <= 2) {
        return 0.0;
    }
    QPolygonF outline = getPolygon();
    if (outline.isEmpty()) {
        return 0.0;
    }
    // On an outline that is already closed this only repeats the start point, an edge of zero
    // length that adds no area.
    outline.append(outline.first());
    return cv::polygonArea(outline);
}
