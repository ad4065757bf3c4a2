#include "geometry/Hulls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

namespace cv {

namespace {

struct Pt {
    double x;
    double y;
};

// The points of a 2 x N set (any depth) as doubles.
std::vector<Pt> readPoints(const cv::Mat &points)
{
    std::vector<Pt> pts;
    if (points.empty() || points.rows < 2 || points.channels() != 1) {
        return pts;
    }
    cv::Mat d;
    points.rowRange(0, 2).convertTo(d, CV_64F);
    pts.resize(static_cast<size_t>(d.cols));
    for (int i = 0; i < d.cols; ++i) {
        pts[i] = {d.at<double>(0, i), d.at<double>(1, i)};
    }
    return pts;
}

bool finite(const Pt &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

double cross(double ux, double uy, double wx, double wy)
{
    return ux * wy - uy * wx;
}

// cross(b - a, p - a)
double turn(const Pt &a, const Pt &b, const Pt &p)
{
    return cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
}

double dist2(const Pt &a, const Pt &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

cv::Mat toIndexRow(const std::vector<int> &idx)
{
    cv::Mat row(1, static_cast<int>(idx.size()), CV_32S);
    std::copy(idx.begin(), idx.end(), row.begin<int>());
    return row;
}

// One step of the monotone chain: pops while the top two entries and p turn
// clockwise; a collinear triple pops the middle entry at most once, when p is
// at least as far from the lower entry as the middle one.
void popWhileNotLeft(std::vector<int> &h, size_t minSize, const std::vector<Pt> &pts, int p)
{
    while (h.size() >= minSize) {
        const Pt &a = pts[h[h.size() - 2]];
        const Pt &b = pts[h.back()];
        const double c = turn(a, b, pts[p]);
        if (c < 0) {
            h.pop_back();
            continue;
        }
        if (c == 0 && dist2(a, pts[p]) >= dist2(a, b)) {
            h.pop_back();
        }
        break;
    }
}

std::vector<int> convexHull(const std::vector<Pt> &pts)
{
    std::vector<int> order;
    order.reserve(pts.size());
    for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
        if (finite(pts[i])) {
            order.push_back(i);
        }
    }
    if (order.size() < 2) {
        return {};
    }
    // Lexicographic by (x, y); equal points keep their column order.
    std::stable_sort(order.begin(), order.end(), [&pts](int a, int b) {
        return pts[a].x < pts[b].x || (pts[a].x == pts[b].x && pts[a].y < pts[b].y);
    });

    std::vector<int> h;
    h.reserve(2 * order.size());
    for (int p : order) {
        popWhileNotLeft(h, 2, pts, p);
        h.push_back(p);
    }
    const size_t k = h.size();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        popWhileNotLeft(h, k + 1, pts, *it);
        if (h.back() != *it) {
            h.push_back(*it);
        }
    }
    if (h.size() > 1 && h.front() == h.back()) {
        h.pop_back();
    }
    return h;
}

// Buckets of point indices on a regular grid, for the emptiness test of the
// concave hull's triangles.
class PointGrid
{
public:
    explicit PointGrid(const std::vector<Pt> &pts) : m_pts(pts)
    {
        double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
        size_t n = 0;
        for (const Pt &p : pts) {
            if (!finite(p)) {
                continue;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            ++n;
        }
        if (n == 0) {
            return;
        }
        m_minX = minX;
        m_minY = minY;
        const double w = std::max(maxX - minX, 1e-300), hgt = std::max(maxY - minY, 1e-300);
        // About one point per cell.
        const double side = std::sqrt(w * hgt / static_cast<double>(n));
        m_nx = std::clamp(static_cast<int>(w / side) + 1, 1, 4096);
        m_ny = std::clamp(static_cast<int>(hgt / side) + 1, 1, 4096);
        m_cellW = w / m_nx;
        m_cellH = hgt / m_ny;
        m_start.assign(static_cast<size_t>(m_nx) * m_ny + 1, 0);
        std::vector<int> cellOf(pts.size(), -1);
        for (size_t i = 0; i < pts.size(); ++i) {
            if (finite(pts[i])) {
                cellOf[i] = cellIndex(cx(pts[i].x), cy(pts[i].y));
                ++m_start[cellOf[i] + 1];
            }
        }
        for (size_t c = 1; c < m_start.size(); ++c) {
            m_start[c] += m_start[c - 1];
        }
        m_items.resize(n);
        std::vector<int> fill(m_start.begin(), m_start.end() - 1);
        for (size_t i = 0; i < pts.size(); ++i) {
            if (cellOf[i] >= 0) {
                m_items[fill[cellOf[i]]++] = static_cast<int>(i);
            }
        }
    }

    // Calls f(j) for the points whose cell meets the triangle a, b, c; stops
    // when f returns true and then returns true. Row by row only the cells
    // under the triangle's extent in that row are visited, so long thin
    // triangles cost what they cover, not their bounding box.
    template <typename F>
    bool anyInTriangle(const Pt &a, const Pt &b, const Pt &c, F f) const
    {
        if (m_items.empty()) {
            return false;
        }
        const double ty0 = std::min({a.y, b.y, c.y}), ty1 = std::max({a.y, b.y, c.y});
        const int j0 = cy(ty0), j1 = cy(ty1);
        const Pt *edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
        for (int j = j0; j <= j1; ++j) {
            const double ylo = std::max(ty0, m_minY + j * m_cellH);
            const double yhi = std::min(ty1, m_minY + (j + 1) * m_cellH);
            double xmin = HUGE_VAL, xmax = -HUGE_VAL;
            for (const auto &e : edges) {
                const Pt &p = *e[0], &q = *e[1];
                const double ey0 = std::max(std::min(p.y, q.y), ylo);
                const double ey1 = std::min(std::max(p.y, q.y), yhi);
                if (ey0 > ey1) {
                    continue;
                }
                if (p.y == q.y) {
                    xmin = std::min({xmin, p.x, q.x});
                    xmax = std::max({xmax, p.x, q.x});
                    continue;
                }
                for (const double y : {ey0, ey1}) {
                    const double x = p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y);
                    xmin = std::min(xmin, x);
                    xmax = std::max(xmax, x);
                }
            }
            if (xmin > xmax) {
                // Rounding at the very top or bottom: take the whole row.
                xmin = std::min({a.x, b.x, c.x});
                xmax = std::max({a.x, b.x, c.x});
            }
            // A cell's worth of slack absorbs rounding at the cell borders;
            // every point found is tested exactly by f.
            const int i0 = cx(xmin - m_cellW), i1 = cx(xmax + m_cellW);
            for (int i = i0; i <= i1; ++i) {
                const int cell = cellIndex(i, j);
                for (int k = m_start[cell]; k < m_start[cell + 1]; ++k) {
                    if (f(m_items[k])) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

private:
    int cx(double x) const
    {
        return std::clamp(static_cast<int>(std::floor((x - m_minX) / m_cellW)), 0, m_nx - 1);
    }
    int cy(double y) const
    {
        return std::clamp(static_cast<int>(std::floor((y - m_minY) / m_cellH)), 0, m_ny - 1);
    }
    int cellIndex(int i, int j) const { return j * m_nx + i; }

    const std::vector<Pt> &m_pts;
    double m_minX = 0, m_minY = 0, m_cellW = 1, m_cellH = 1;
    int m_nx = 1, m_ny = 1;
    std::vector<int> m_start;
    std::vector<int> m_items;
};

// j inside the closed triangle t, u, i: not (some sign negative and some
// positive); boundary points and three zeros count as inside.
bool inTriangle(const Pt &t, const Pt &u, const Pt &i, const Pt &j)
{
    const double d1 = turn(t, u, j);
    const double d2 = turn(u, i, j);
    const double d3 = turn(i, t, j);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

double sign(double v)
{
    return (v > 0) - (v < 0);
}

// Whether q lies on the closed segment a-b, given that it is collinear.
bool withinBox(const Pt &a, const Pt &b, const Pt &q)
{
    return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y
           && q.y <= std::max(a.y, b.y);
}

// Closed segments p1-p2 and q1-q2 share at least one point.
bool segmentsTouch(const Pt &p1, const Pt &p2, const Pt &q1, const Pt &q2)
{
    const double d1 = sign(turn(q1, q2, p1)), d2 = sign(turn(q1, q2, p2));
    const double d3 = sign(turn(p1, p2, q1)), d4 = sign(turn(p1, p2, q2));
    if (d1 * d2 < 0 && d3 * d4 < 0) {
        return true;
    }
    return (d1 == 0 && withinBox(q1, q2, p1)) || (d2 == 0 && withinBox(q1, q2, p2))
           || (d3 == 0 && withinBox(p1, p2, q1)) || (d4 == 0 && withinBox(p1, p2, q2));
}

// Segments s-a and s-b that share the corner s overlap beyond it.
bool overlapBeyondCorner(const Pt &s, const Pt &a, const Pt &b)
{
    return turn(s, a, b) == 0 && (a.x - s.x) * (b.x - s.x) + (a.y - s.y) * (b.y - s.y) > 0;
}

// The new edges t-i and i-u replace the outline edge at position e; they
// must meet the rest of the outline only at t and u. (Points lying on a
// convex hull edge are not outline corners, so without this test they could
// be dug from another edge and the outline would run back over itself.)
bool newEdgesKeepOutlineSimple(const std::vector<Pt> &pts, const std::vector<int> &outline, size_t e,
                               int t, int u, int i)
{
    const size_t n = outline.size();
    const Pt &pt = pts[t], &pu = pts[u], &pi = pts[i];
    for (size_t k = 0; k < n; ++k) {
        if (k == e) {
            continue;
        }
        const int a = outline[k], b = outline[(k + 1) % n];
        const Pt &pa = pts[a], &pb = pts[b];
        const bool atT = a == t || b == t;
        const bool atU = a == u || b == u;
        if (atT && atU) {
            // Closing edge of a two-point outline: it lies on the same line.
            if (segmentsTouch(pi, pi, pa, pb)) {
                return false;
            }
            continue;
        }
        if (atT) {
            const Pt &other = a == t ? pb : pa;
            if (overlapBeyondCorner(pt, pi, other) || segmentsTouch(pi, pu, pa, pb)) {
                return false;
            }
            continue;
        }
        if (atU) {
            const Pt &other = a == u ? pb : pa;
            if (overlapBeyondCorner(pu, pi, other) || segmentsTouch(pt, pi, pa, pb)) {
                return false;
            }
            continue;
        }
        if (segmentsTouch(pt, pi, pa, pb) || segmentsTouch(pi, pu, pa, pb)) {
            return false;
        }
    }
    return true;
}

double angleAt(const Pt &t, const Pt &u, const Pt &i)
{
    const double a2 = dist2(i, t), b2 = dist2(i, u);
    if (a2 == 0 || b2 == 0) {
        return 0.0;
    }
    const double dot = (t.x - i.x) * (u.x - i.x) + (t.y - i.y) * (u.y - i.y);
    return std::acos(std::clamp(dot / (std::sqrt(a2) * std::sqrt(b2)), -1.0, 1.0));
}

} // namespace

cv::Mat convexHullIndices(const cv::Mat &points)
{
    return toIndexRow(convexHull(readPoints(points)));
}

cv::Mat concaveHull(const cv::Mat &points, double minDoubledArea, double angleLimit,
                    int maxAddedPoints)
{
    const std::vector<Pt> pts = readPoints(points);
    std::vector<int> outline = convexHull(pts);
    if (outline.empty()) {
        return toIndexRow(outline);
    }
    std::vector<uint8_t> marked(pts.size(), 0);
    for (int i : outline) {
        marked[i] = 1;
    }
    const PointGrid grid(pts);

    struct Candidate {
        double k;
        int index;
    };
    std::vector<Candidate> candidates;
    std::vector<int> onBase;
    int added = 0;

    // The winner of an edge is the candidate of largest doubled area that
    // passes the angle and emptiness tests, and it is inserted only when its
    // area reaches the minimum. So only candidates at or above the minimum
    // need the (expensive) emptiness test, in order of falling area.
    bool rejectedForSimplicity = false;
    auto findWinner = [&](size_t e, int t, int u) -> int {
        rejectedForSimplicity = false;
        const Pt &pt = pts[t], &pu = pts[u];
        candidates.clear();
        onBase.clear();
        const double bx0 = std::min(pt.x, pu.x), bx1 = std::max(pt.x, pu.x);
        const double by0 = std::min(pt.y, pu.y), by1 = std::max(pt.y, pu.y);
        for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
            if (!finite(pts[i])) {
                continue;
            }
            const double k = turn(pt, pu, pts[i]);
            if (k > 0 && !marked[i] && k >= minDoubledArea) {
                candidates.push_back({k, i});
            } else if (k == 0 && i != t && i != u && pts[i].x >= bx0 && pts[i].x <= bx1
                       && pts[i].y >= by0 && pts[i].y <= by1) {
                // On the edge itself: inside almost every triangle on it.
                onBase.push_back(i);
            }
        }
        std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
            return a.k > b.k || (a.k == b.k && a.index < b.index);
        });
        int lastBlocker = -1;
        for (const Candidate &c : candidates) {
            const Pt &pi = pts[c.index];
            if (angleAt(pt, pu, pi) < angleLimit) {
                continue;
            }
            auto blocks = [&](int j) {
                return j != t && j != u && j != c.index && inTriangle(pt, pu, pi, pts[j]);
            };
            if (lastBlocker >= 0 && blocks(lastBlocker)) {
                continue;
            }
            bool blocked = false;
            for (int j : onBase) {
                if (blocks(j)) {
                    lastBlocker = j;
                    blocked = true;
                    break;
                }
            }
            if (blocked) {
                continue;
            }
            blocked = grid.anyInTriangle(pt, pu, pi, [&](int j) {
                if (blocks(j)) {
                    lastBlocker = j;
                    return true;
                }
                return false;
            });
            if (!blocked) {
                if (newEdgesKeepOutlineSimple(pts, outline, e, t, u, c.index)) {
                    return c.index;
                }
                rejectedForSimplicity = true;
            }
        }
        return -1;
    };

    // An edge that found no winner finds none in a later pass either: its
    // candidates only get fewer (they become outline corners), and the
    // points that block them stay. Only a rejection by the outline test can
    // change, as the outline changes; such edges are examined again.
    std::unordered_set<uint64_t> deadEdges;
    auto edgeKey = [](int t, int u) { return (uint64_t(uint32_t(t)) << 32) | uint32_t(u); };

    while (added < maxAddedPoints) {
        const size_t lengthBefore = outline.size();
        size_t e = 0;
        while (e < outline.size()) {
            if (added >= maxAddedPoints) {
                break;
            }
            const int t = outline[e];
            const int u = outline[e + 1 < outline.size() ? e + 1 : 0];
            if (deadEdges.count(edgeKey(t, u))) {
                e += 1;
                continue;
            }
            const int winner = findWinner(e, t, u);
            if (winner >= 0) {
                outline.insert(outline.begin() + static_cast<std::ptrdiff_t>(e) + 1, winner);
                marked[winner] = 1;
                ++added;
                e += 2;
            } else {
                if (!rejectedForSimplicity) {
                    deadEdges.insert(edgeKey(t, u));
                }
                e += 1;
            }
        }
        if (outline.size() == lengthBefore) {
            break;
        }
    }
    return toIndexRow(outline);
}

cv::Mat reduceCollinearPoints(cv::Mat points, cv::Mat indices)
{
    const std::vector<Pt> pts = readPoints(points);
    std::vector<int> idx;
    if (!indices.empty()) {
        cv::Mat flat;
        indices.reshape(1, 1).convertTo(flat, CV_32S);
        for (int k = 0; k < flat.cols; ++k) {
            const int i = flat.at<int>(0, k);
            // Indices outside the point set cannot be tested and are dropped.
            if (i >= 0 && i < static_cast<int>(pts.size())) {
                idx.push_back(i);
            }
        }
    }
    if (idx.size() <= 2) {
        return toIndexRow(idx);
    }
    std::vector<int> s;
    s.reserve(idx.size());
    for (int p : idx) {
        if (s.size() >= 2 && turn(pts[s[s.size() - 2]], pts[s.back()], pts[p]) == 0) {
            s.pop_back();
        }
        s.push_back(p);
    }
    if (s.size() > 2 && turn(pts[s[s.size() - 2]], pts[s.back()], pts[idx.front()]) == 0) {
        s.pop_back();
    }
    return toIndexRow(s);
}

cv::Mat reduceToConvexHull(cv::Mat points, cv::Mat indices)
{
    const cv::Mat linear = reduceCollinearPoints(points, indices);
    if (linear.cols <= 2) {
        return linear;
    }
    const std::vector<Pt> pts = readPoints(points);
    std::deque<int> ring(linear.begin<int>(), linear.end<int>());
    // The linear pass leaves collinear triples only where the ring closes:
    // at its first and its last entry. Drop them until both are corners.
    bool changed = true;
    while (changed && ring.size() > 2) {
        changed = false;
        if (turn(pts[ring[ring.size() - 1]], pts[ring[0]], pts[ring[1]]) == 0) {
            ring.pop_front();
            changed = true;
        } else if (turn(pts[ring[ring.size() - 2]], pts[ring[ring.size() - 1]], pts[ring[0]]) == 0) {
            ring.pop_back();
            changed = true;
        }
    }
    return toIndexRow(std::vector<int>(ring.begin(), ring.end()));
}

} // namespace cv
