/*
 * Converts point matrices to Qt polygons, tests and measures them, offsets edges and polylines,
 * and clips a segment to a convex polygon. The functions keep no state between calls, and unusable
 * input mostly yields an empty polygon, zero or false. Point equality here is Qt's tolerant
 * comparison, which decides both whether a polygon counts as closed and whether an edge is
 * degenerate. The band outline is built from two lists of shifted segments, one walked forwards
 * and the other backwards, with a shared helper joining neighbours at each corner.
 */
#include "geometry/Polygons.h"

#include "matrix/MatPrint.h"

#include <QDebug>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cv {

namespace {

double cross(const QPointF &u, const QPointF &w)
{
    return u.x() * w.y() - u.y() * w.x();
}

// Maps a row-major index to row and column, so the same call reads a 3x1 and a 1x3 point.
double xyAt(const cv::Mat_<double> &m, int i)
{
    return m(i / m.cols, i % m.cols);
}

QPointF xyOf(const cv::Mat_<double> &m)
{
    if (m.total() < 2) {
        return QPointF();
    }
    return QPointF(xyAt(m, 0), xyAt(m, 1));
}

// Where the infinite lines through a and b meet; parallel lines have no
// single point.
bool lineIntersection(const QLineF &a, const QLineF &b, QPointF *p)
{
    return a.intersects(b, p) != QLineF::NoIntersection;
}

// The corner between two consecutive shifted segments: the intersection of
// their lines, or, when they are parallel, the shifted vertex (straight on)
// or both shifted ends (turning straight back).
void appendCorner(QPolygonF &out, const QLineF &first, const QLineF &second)
{
    QPointF p;
    if (lineIntersection(first, second, &p)) {
        out << p;
        return;
    }
    out << first.p2();
    // When the polyline runs straight on, both ends coincide and one point is enough.
    if (first.p2() != second.p1()) {
        out << second.p1();
    }
}

} // namespace

QPolygonF mat2QPolygonF(const cv::Mat &points)
{
    QPolygonF poly;
    if (points.rows < 2 || points.channels() != 1) {
        return poly;
    }
    cv::Mat d;
    points.rowRange(0, 2).convertTo(d, CV_64F);
    poly.reserve(d.cols);
    for (int i = 0; i < d.cols; ++i) {
        poly << QPointF(d.at<double>(0, i), d.at<double>(1, i));
    }
    return poly;
}

QPolygonF polygonFromPoints(QList<cv::Mat> points, cv::Mat motion)
{
    QPolygonF poly;
    poly.reserve(points.size());
    cv::Mat m;
    const bool moved = !motion.empty();
    if (moved) {
        motion.convertTo(m, CV_64F);
    }
    for (const cv::Mat &p : points) {
        if (p.total() < 2) {
            continue;
        }
        cv::Mat d;
        p.convertTo(d, CV_64F);
        if (moved) {
            // A point whose shape does not fit the motion is dropped, as is one with fewer than
            // two elements, so output indices need not match those of the input list.
            if (d.rows != m.cols || d.cols != 1) {
                continue;
            }
            d = m * d;
        }
        const cv::Mat_<double> q = d;
        poly << QPointF(xyAt(q, 0), xyAt(q, 1));
    }
    return poly;
}

bool isSimplePoly(const QPolygonF &polygon)
{
    const int n = polygon.size();
    if (n < 3) {
        qDebug() << "cv::isSimplePoly" << n << " < 3";
        return false;
    }
    if (polygon.first() != polygon.last()) {
        qDebug() << "cv::isSimplePoly" << "polygon is not closed!";
        return false;
    }
    for (int i = 0; i <= n - 3; ++i) {
        const QLineF e1(polygon[i], polygon[i + 1]);
        for (int j = i + 1; j <= n - 2; ++j) {
            const QLineF e2(polygon[j], polygon[j + 1]);
            // Neighbouring edges, including the last with the first, touch at their common corner,
            // which the intersection test would otherwise report as a crossing.
            if (e1.p2() == e2.p1() || e1.p1() == e2.p2()) {
                continue;
            }
            if (e1.p1() == e2.p1() && e1.p2() == e2.p2()) {
                qDebug() << "cv::isSimplePoly" << "Identical lines in polygon";
            }
            if (e1.intersects(e2, nullptr) == QLineF::BoundedIntersection) {
                return false;
            }
        }
    }
    return true;
}

double polygonArea(const QPolygonF &polygon)
{
    if (polygon.isEmpty() || polygon.first() != polygon.last()) {
        return 0.0;
    }
    const int m = polygon.size() - 1; // vertices without the repeated first one
    if (m < 3) {
        return 0.0;
    }
    // Coordinates are taken relative to the first vertex. This limits rounding loss far from the
    // origin and makes that vertex's own term zero, which is why the sum starts at 1.
    const QPointF p0 = polygon[0];
    double sum = 0.0;
    for (int i = 1; i <= m - 1; ++i) {
        const QPointF prev = polygon[i - 1] - p0;
        const QPointF next = polygon[(i + 1) % m] - p0;
        const QPointF cur = polygon[i] - p0;
        // Example: the rectangle (0, 0), (2, 0), (2, 1), (0, 1) adds 2 + 2 + 0 = 4, hence area 2.
        // Clockwise order merely flips the sign, which the return removes.
        sum += cur.x() * (next.y() - prev.y());
    }
    return 0.5 * std::abs(sum);
}

double polygonLength(QPolygonF polygon)
{
    double length = 0.0;
    for (int i = 0; i + 1 < polygon.size(); ++i) {
        length += QLineF(polygon[i], polygon[i + 1]).length();
    }
    return length;
}

bool checkQuadriConvextity(const cv::Mat_<double> &a, const cv::Mat_<double> &b,
                           const cv::Mat_<double> &c, const cv::Mat_<double> &d, bool allowZero)
{
    const QPointF pa = xyOf(a), pb = xyOf(b), pc = xyOf(c), pd = xyOf(d);
    // Both factors are reversed edges, so the sign is that of the ordinary turn. The unit square
    // in counterclockwise order gives 1 four times; the crossed order (0, 0), (1, 1), (1, 0), (0,
    // 1) gives -1, -1, 1, 1 and is refused.
    const double e = cross(pa - pb, pb - pc);
    const double f = cross(pb - pc, pc - pd);
    const double g = cross(pc - pd, pd - pa);
    const double h = cross(pd - pa, pa - pb);
    const double turns[4] = {e, f, g, h};
    bool ok;
    if (allowZero) {
        ok = std::all_of(turns, turns + 4, [](double t) { return t <= 0; })
             || std::all_of(turns, turns + 4, [](double t) { return t >= 0; });
    } else {
        ok = std::all_of(turns, turns + 4, [](double t) { return t < 0; })
             || std::all_of(turns, turns + 4, [](double t) { return t > 0; });
    }
    if (!ok) {
        qDebug() << "Not checkQuadriConvextity: Error: in " << "cv::checkQuadriConvextity";
        qDebug() << "a/b/c/d: " << e << f << g << h;
        qDebug() << cv::Mat(a.t()) << cv::Mat(b.t()) << cv::Mat(c.t()) << cv::Mat(d.t());
    }
    return ok;
}

QPolygonF edgeOffsets(QPolygonF polygon, double distance)
{
    QPolygonF out;
    if (polygon.size() > 1 && polygon.first() == polygon.last()) {
        // The modulo below supplies the closing edge itself, so the repeated point has to go
        // first. An open polygon gets a closing edge in the same way.
        polygon.removeLast();
    }
    const int n = polygon.size();
    for (int i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % n];
        if (a == b) {
            continue;
        }
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double len = std::sqrt(dx * dx + dy * dy);
        // For the edge (0, 0)-(2, 0) and distance 1 the offset is (0, 1). The shifted edges are
        // not joined, and a skipped edge leaves no placeholder pair.
        const QPointF o(-dy * distance / len, dx * distance / len);
        out << a + o << b + o;
    }
    return out;
}

QPolygonF thickenPolyline(QPolygonF &polyline, double dA, double dB)
{
    if (polyline.size() == 2 && polyline[0] == polyline[1]) {
        polyline[1] += QPointF(1e-6, 1e-6);
    }
    std::vector<QLineF> a, b;
    for (int i = 0; i + 1 < polyline.size(); ++i) {
        const QPointF p = polyline[i], q = polyline[i + 1];
        // A repeated point has no direction and would divide by zero. It ends the band: segments
        // after it are not used.
        if (p == q) {
            break;
        }
        const double dx = q.x() - p.x(), dy = q.y() - p.y();
        const double len = std::sqrt(dx * dx + dy * dy);
        // Example: from (0, 0) to (2, 0) the normal is (0, -1), so dA = 1 and dB = -1 give the
        // outline (0, -1), (2, -1), (2, 1), (0, 1). The first point is not repeated at the end.
        const QPointF m(dy / len, -dx / len);
        a.emplace_back(p + dA * m, q + dA * m);
        b.emplace_back(p + dB * m, q + dB * m);
    }
    QPolygonF out;
    const size_t k = a.size();
    if (k == 0) {
        return out;
    }
    out << a[0].p1();
    for (size_t i = 0; i + 1 < k; ++i) {
        appendCorner(out, a[i], a[i + 1]);
    }
    out << a[k - 1].p2() << b[k - 1].p2();
    // The index is unsigned, so the loop must stop at 1; b[i - 1] is then still valid and a single
    // segment skips the loop.
    for (size_t i = k - 1; i >= 1; --i) {
        // Walking back: the later segment comes first.
        appendCorner(out, QLineF(b[i].p2(), b[i].p1()), QLineF(b[i - 1].p2(), b[i - 1].p1()));
    }
    out << b[0].p1();
    return out;
}

// Treats the segment as p0 + t * (dx, dy) and narrows the range of t edge by edge. Edges where it
// heads inwards raise tIn, those where it heads outwards lower tOut.
cv::Mat clipSegmentConvexPolygon(const cv::Mat &polygon, const cv::Mat &segment)
{
    const cv::Mat empty(0, 0, CV_64FC2);
    if (polygon.empty() || segment.total() * segment.channels() < 4) {
        return empty;
    }
    cv::Mat poly;
    polygon.convertTo(poly, CV_64F);
    // Flattening needs continuous data, which the conversion into a new matrix has just provided.
    poly = poly.reshape(1, 1);
    const int n = poly.cols / 2;
    if (n < 3 || poly.cols % 2 != 0) {
        return empty;
    }
    cv::Mat seg;
    segment.convertTo(seg, CV_64F);
    seg = seg.reshape(1, 1);
    const double *s = seg.ptr<double>(0);
    const double *v = poly.ptr<double>(0);
    const double p0x = s[0], p0y = s[1];
    const double dx = s[2] - s[0], dy = s[3] - s[1];

    double tIn = 0.0, tOut = 1.0;
    for (int i = 0; i < n; ++i) {
        const int k = (i + 1) % n;
        // Inward normal of a counterclockwise polygon.
        const double nx = v[2 * i + 1] - v[2 * k + 1];
        const double ny = v[2 * k] - v[2 * i];
        const double num = (v[2 * i] - p0x) * nx + (v[2 * i + 1] - p0y) * ny;
        const double den = dx * nx + dy * ny;
        if (den == 0.0) {
            // Parallel to this edge: a segment on the outer side of it lies
            // wholly outside the polygon.
            if (num > 0.0) {
                return empty;
            }
            continue;
        }
        // Example: the square from (0, 0) to (4, 4) and the segment (-2, 1)-(2, 1). The left edge
        // gives 8 / 16 = 0.5 for tIn, the right edge 1.5 leaves tOut at 1, and the result is (0,
        // 1)-(2, 1).
        const double t = num / den;
        if (den > 0.0) {
            tIn = std::max(tIn, t);
        } else {
            tOut = std::min(tOut, t);
        }
    }
    // Equal values pass: a segment that just touches a corner returns that point twice.
    if (!(tIn <= tOut)) {
        return empty;
    }
    cv::Mat out(1, 2, CV_64FC2);
    out.at<cv::Vec2d>(0, 0) = cv::Vec2d(p0x + tIn * dx, p0y + tIn * dy);
    out.at<cv::Vec2d>(0, 1) = cv::Vec2d(p0x + tOut * dx, p0y + tOut * dy);
    return out;
}

} // namespace cv
