#include "geometry/Hulls.h"

#include "geometry/Polygons.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <random>

namespace kvt_geometry_HullsTest {

namespace {

using Indices = std::vector<int>;

cv::Mat pointSet(std::initializer_list<std::pair<double, double>> pts)
{
    cv::Mat m(2, static_cast<int>(pts.size()), CV_64F);
    int i = 0;
    for (const auto &p : pts) {
        m.at<double>(0, i) = p.first;
        m.at<double>(1, i) = p.second;
        ++i;
    }
    return m;
}

Indices indicesOf(const cv::Mat &row)
{
    EXPECT_TRUE(row.empty() || (row.type() == CV_32S && row.rows == 1));
    return row.empty() ? Indices() : Indices(row.begin<int>(), row.end<int>());
}

// The outline rotated to start at its smallest index, for comparing cyclic
// sequences.
Indices canonical(Indices v)
{
    if (!v.empty()) {
        std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
    }
    return v;
}

TEST(Hulls, ConvexHullRules)
{
    const struct {
        cv::Mat points;
        Indices hull;
    } cases[] = {
        {pointSet({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {1, 0}, {0, 1}}), {0, 1, 2, 3}},
        {pointSet({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), {0, 3}},
        {pointSet({{5, 5}, {0, 0}}), {1, 0}},
        {pointSet({{5, 5}}), {}},
        {pointSet({{1, 1}, {1, 1}, {1, 1}}), {0, 2}},
        {pointSet({{0, 0}, {4, 0}, {0, 3}}), {0, 1, 2}},
        // Starts at the smallest x, smallest y among those; (3, 3) is inside.
        {pointSet({{3, 3}, {0, 5}, {0, 1}, {6, 2}}), {2, 3, 1}},
        {pointSet({{3, 4}, {0, 5}, {0, 1}, {6, 2}}), {2, 3, 0, 1}},
        // Repeated hull corners appear once.
        {pointSet({{0, 0}, {4, 0}, {4, 0}, {0, 4}, {0, 0}}), {0, 2, 3}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(indicesOf(cv::convexHullIndices(c.points)), c.hull);
    }
    EXPECT_TRUE(cv::convexHullIndices(cv::Mat()).empty());
    EXPECT_TRUE(cv::convexHullIndices(cv::Mat(2, 0, CV_64F)).empty());
}

TEST(Hulls, ConvexHullLeavesOutNonFinitePoints)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    const cv::Mat p = pointSet({{0, 0}, {nan, 1}, {4, 0}, {inf, 0}, {2, 3}, {1, -inf}});
    EXPECT_EQ(indicesOf(cv::convexHullIndices(p)), Indices({0, 2, 4}));
}

TEST(Hulls, ConvexHullMatchesOpenCv)
{
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0, 100);
    for (int n : {3, 5, 20, 200, 1000}) {
        std::vector<cv::Point2f> pts(static_cast<size_t>(n));
        cv::Mat p(2, n, CV_64F);
        for (int i = 0; i < n; ++i) {
            pts[i] = {g(rng), g(rng)};
            p.at<double>(0, i) = pts[i].x;
            p.at<double>(1, i) = pts[i].y;
        }
        std::vector<int> ref;
        cv::convexHull(pts, ref, false, false);
        EXPECT_EQ(canonical(indicesOf(cv::convexHullIndices(p))), canonical(ref)) << n;
    }
}

double signedArea(const cv::Mat &p, const Indices &idx)
{
    double s = 0;
    for (size_t k = 0; k < idx.size(); ++k) {
        const int a = idx[k], b = idx[(k + 1) % idx.size()];
        s += p.at<double>(0, a) * p.at<double>(1, b) - p.at<double>(0, b) * p.at<double>(1, a);
    }
    return s / 2;
}

// Closed segments a-b and c-d share a point (exact orientation tests).
bool touch(const cv::Mat &p, int a, int b, int c, int d)
{
    auto x = [&p](int i) { return p.at<double>(0, i); };
    auto y = [&p](int i) { return p.at<double>(1, i); };
    auto orient = [&](int o, int q, int r) {
        const double v = (x(q) - x(o)) * (y(r) - y(o)) - (y(q) - y(o)) * (x(r) - x(o));
        return (v > 0) - (v < 0);
    };
    auto on = [&](int o, int q, int r) {
        return std::min(x(o), x(q)) <= x(r) && x(r) <= std::max(x(o), x(q)) && std::min(y(o), y(q)) <= y(r)
               && y(r) <= std::max(y(o), y(q));
    };
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0) {
        return true;
    }
    return (o1 == 0 && on(a, b, c)) || (o2 == 0 && on(a, b, d)) || (o3 == 0 && on(c, d, a))
           || (o4 == 0 && on(c, d, b));
}

// The new edges t-i and i-u may meet the rest of the outline only in t and
// u: every other edge is tested against both, an edge at t or u only for
// meeting the new edge away from that corner.
bool keepsSimple(const cv::Mat &p, const Indices &l, size_t e, int t, int u, int i)
{
    for (size_t k = 0; k < l.size(); ++k) {
        if (k == e) {
            continue;
        }
        const int a = l[k], b = l[(k + 1) % l.size()];
        for (const auto &edge : {std::make_pair(t, i), std::make_pair(i, u)}) {
            const int corner = edge.first == t ? t : u;
            const bool shared = a == corner || b == corner;
            if (!shared) {
                if (touch(p, edge.first, edge.second, a, b)) {
                    return false;
                }
                continue;
            }
            // Sharing the corner: they may not overlap along one line.
            const int other = a == corner ? b : a;
            const int free = edge.first == corner ? edge.second : edge.first;
            const cv::Mat d1 = p.col(other) - p.col(corner), d2 = p.col(free) - p.col(corner);
            const double cr = d1.at<double>(0) * d2.at<double>(1) - d1.at<double>(1) * d2.at<double>(0);
            if (cr == 0 && d1.dot(d2) > 0) {
                return false;
            }
        }
    }
    return true;
}

// The concave hull exactly as the outline rules read, with no shortcuts: every
// unmarked point is a candidate of every edge and is tested against every
// point and every outline edge. The fast implementation must give the same
// outline.
Indices referenceConcaveHull(const cv::Mat &p, double minArea, double angleLimit, int maxAdded)
{
    Indices l = indicesOf(cv::convexHullIndices(p));
    const int n = p.cols;
    std::vector<char> marked(static_cast<size_t>(n), 0);
    for (int i : l) {
        marked[i] = 1;
    }
    auto x = [&p](int i) { return p.at<double>(0, i); };
    auto y = [&p](int i) { return p.at<double>(1, i); };
    auto cross = [&](int a, int b, int c) { return (x(b) - x(a)) * (y(c) - y(a)) - (y(b) - y(a)) * (x(c) - x(a)); };
    int added = 0;
    for (;;) {
        const size_t before = l.size();
        if (l.empty() || added >= maxAdded) {
            break;
        }
        size_t e = 0;
        while (e < l.size()) {
            if (added >= maxAdded) {
                break;
            }
            const int t = l[e], u = l[e + 1 < l.size() ? e + 1 : 0];
            int best = -1;
            double bestK = 0;
            for (int i = 0; i < n; ++i) {
                if (marked[i]) {
                    continue;
                }
                const double k = cross(t, u, i);
                if (k <= 0) {
                    continue;
                }
                const double ti2 = (x(t) - x(i)) * (x(t) - x(i)) + (y(t) - y(i)) * (y(t) - y(i));
                const double ui2 = (x(u) - x(i)) * (x(u) - x(i)) + (y(u) - y(i)) * (y(u) - y(i));
                double angle = 0;
                if (ti2 != 0 && ui2 != 0) {
                    const double dot = (x(t) - x(i)) * (x(u) - x(i)) + (y(t) - y(i)) * (y(u) - y(i));
                    angle = std::acos(std::clamp(dot / (std::sqrt(ti2) * std::sqrt(ui2)), -1.0, 1.0));
                }
                if (angle < angleLimit) {
                    continue;
                }
                bool inside = false;
                for (int j = 0; j < n && !inside; ++j) {
                    if (j == t || j == u || j == i) {
                        continue;
                    }
                    const double d1 = cross(t, u, j), d2 = cross(u, i, j), d3 = cross(i, t, j);
                    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                    inside = !(neg && pos);
                }
                if (!inside && (best < 0 || k > bestK) && keepsSimple(p, l, e, t, u, i)) {
                    best = i;
                    bestK = k;
                }
            }
            if (best >= 0 && bestK >= minArea) {
                l.insert(l.begin() + static_cast<long>(e) + 1, best);
                marked[best] = 1;
                ++added;
                e += 2;
            } else {
                e += 1;
            }
        }
        if (l.size() == before) {
            break;
        }
    }
    return l;
}

TEST(Hulls, ConcaveHullDigsTheLargestFreeTriangle)
{
    const cv::Mat p = pointSet({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 8}});
    EXPECT_EQ(indicesOf(cv::concaveHull(p, 1, CV_PI / 4, 1000)), Indices({0, 4, 1, 2, 3}));
    EXPECT_EQ(indicesOf(cv::concaveHull(p, 100, CV_PI / 4, 1000)), Indices({0, 1, 2, 3}));
    EXPECT_EQ(indicesOf(cv::concaveHull(p, 1, CV_PI / 4, 0)), Indices({0, 1, 2, 3}));
    // (5, 8) is seen from the bottom edge under about 64 degrees, from the
    // right one under about 80 and from the top one under about 136: the
    // limit decides which edge takes it.
    EXPECT_EQ(indicesOf(cv::concaveHull(p, 1, 1.45, 1000)), Indices({0, 1, 2, 4, 3}));
    EXPECT_EQ(indicesOf(cv::concaveHull(p, 1, 2.4, 1000)), Indices({0, 1, 2, 3}));
    EXPECT_TRUE(cv::concaveHull(pointSet({{1, 2}}), 1, 0.5, 10).empty());
    EXPECT_TRUE(cv::concaveHull(cv::Mat(), 1, 0.5, 10).empty());
}

TEST(Hulls, ConcaveHullRespectsPointsOnTheNewEdges)
{
    // With the angle limit at 1.6 rad only the top edge sees (2, 7.5) wide
    // enough; it is dug there. (4, 5) is never dug: from the left edge its
    // triangle has (2, 7.5) on its boundary, and every other edge sees it
    // under less than the limit.
    const cv::Mat p = pointSet({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 5}, {2, 7.5}});
    const Indices hull = indicesOf(cv::concaveHull(p, 1, 1.6, 1000));
    EXPECT_EQ(hull, Indices({0, 1, 2, 5, 3}));
    EXPECT_EQ(hull, referenceConcaveHull(p, 1, 1.6, 1000));
    // With the usual limit the bottom edge digs (4, 5) first.
    EXPECT_EQ(indicesOf(cv::concaveHull(p, 1, CV_PI / 4, 1000)), referenceConcaveHull(p, 1, CV_PI / 4, 1000));
}

TEST(Hulls, ConcaveHullCollinearEdgesStayAndOutlineStaysSimple)
{
    // A U of grid cells: the straight hull edges hold other cells, so only the
    // open top (no cells between its corners) is dug, down into the notch.
    // The cells on the hull's sides are no outline corners; digging to them
    // from the top would run the outline back along a side.
    std::vector<std::pair<double, double>> cells;
    for (int x = 0; x < 7; ++x) {
        for (int y = 0; y < 7; ++y) {
            const bool notch = x >= 2 && x <= 4 && y >= 2;
            if (!notch && !(y == 6 && (x == 1 || x == 5))) {
                cells.emplace_back(x, y);
            }
        }
    }
    cv::Mat p(2, static_cast<int>(cells.size()), CV_64F);
    for (size_t i = 0; i < cells.size(); ++i) {
        p.at<double>(0, static_cast<int>(i)) = cells[i].first;
        p.at<double>(1, static_cast<int>(i)) = cells[i].second;
    }
    const Indices convex = indicesOf(cv::convexHullIndices(p));
    const Indices hull = indicesOf(cv::concaveHull(p, 0.5, CV_PI / 4, 1000));
    EXPECT_EQ(hull, referenceConcaveHull(p, 0.5, CV_PI / 4, 1000));
    EXPECT_GT(hull.size(), convex.size());
    EXPECT_LT(signedArea(p, hull), signedArea(p, convex));
    EXPECT_GT(signedArea(p, hull), 0);

    // The outline is a simple polygon holding every cell.
    QPolygonF poly;
    for (int i : hull) {
        poly << QPointF(p.at<double>(0, i), p.at<double>(1, i));
    }
    poly << poly.first();
    EXPECT_TRUE(cv::isSimplePoly(poly));
    for (int i = 0; i < p.cols; ++i) {
        const QPointF q(p.at<double>(0, i), p.at<double>(1, i));
        bool onBoundary = false;
        for (int k = 0; k + 1 < poly.size(); ++k) {
            const QPointF a = poly[k], b = poly[k + 1];
            const double cr = (b.x() - a.x()) * (q.y() - a.y()) - (b.y() - a.y()) * (q.x() - a.x());
            onBoundary |= cr == 0 && std::min(a.x(), b.x()) <= q.x() && q.x() <= std::max(a.x(), b.x())
                          && std::min(a.y(), b.y()) <= q.y() && q.y() <= std::max(a.y(), b.y());
        }
        EXPECT_TRUE(onBoundary || poly.containsPoint(q, Qt::OddEvenFill)) << i;
    }
    // The notch is cut out: its corner cells are outline corners.
    const cv::Mat hullPoints = (cv::Mat_<double>(2, 4) << 5, 5, 1, 1, 5, 1, 1, 5);
    for (int k = 0; k < 4; ++k) {
        const auto it = std::find_if(hull.begin(), hull.end(), [&](int i) {
            return p.at<double>(0, i) == hullPoints.at<double>(0, k) && p.at<double>(1, i) == hullPoints.at<double>(1, k);
        });
        EXPECT_NE(it, hull.end()) << k;
    }
}

TEST(Hulls, ConcaveHullMatchesTheRulesOnRandomSets)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 12; ++round) {
        const int n = 20 + 15 * round;
        cv::Mat p(2, n, CV_64F);
        const bool grid = round % 3 == 0;
        std::uniform_real_distribution<double> u(0, 40);
        std::uniform_int_distribution<int> gi(0, 12);
        for (int i = 0; i < n; ++i) {
            // A ring with a gap, so there is something to dig.
            double x, y;
            do {
                x = grid ? gi(rng) : u(rng) / 40 * 12;
                y = grid ? gi(rng) : u(rng) / 40 * 12;
            } while (std::hypot(x - 6, y - 6) < 3 || (x > 5 && x < 7 && y > 6));
            p.at<double>(0, i) = x;
            p.at<double>(1, i) = y;
        }
        const double minArea = round % 2 ? 0.5 : 2;
        const int maxAdded = round == 5 ? 3 : 1 << 20;
        const Indices hull = indicesOf(cv::concaveHull(p, minArea, CV_PI / 4, maxAdded));
        EXPECT_EQ(hull, referenceConcaveHull(p, minArea, CV_PI / 4, maxAdded)) << round;
        std::vector<int> sorted = hull;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "repeated index";
    }
}

TEST(Hulls, ReduceCollinearPoints)
{
    const cv::Mat p = pointSet({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}});
    const cv::Mat all = (cv::Mat_<int>(1, 6) << 0, 1, 2, 3, 4, 5);
    EXPECT_EQ(indicesOf(cv::reduceCollinearPoints(p, all)), Indices({0, 2, 3, 4}));

    // A first index between the last and the second point stays.
    const cv::Mat q = pointSet({{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    EXPECT_EQ(indicesOf(cv::reduceCollinearPoints(q, (cv::Mat_<int>(1, 5) << 0, 1, 2, 3, 4))),
              Indices({0, 1, 2, 3, 4}));

    EXPECT_EQ(indicesOf(cv::reduceCollinearPoints(p, (cv::Mat_<int>(1, 2) << 1, 0))), Indices({1, 0}));
    EXPECT_TRUE(cv::reduceCollinearPoints(p, cv::Mat()).empty());
    // Indices outside the set are dropped instead of read.
    EXPECT_EQ(indicesOf(cv::reduceCollinearPoints(p, (cv::Mat_<int>(1, 5) << 0, 9, 2, 3, -1))),
              Indices({0, 2, 3}));
}

// On the closed ring the first index is a point like any other: between a
// collinear last and second point it goes too; corners stay in their order.
TEST(HullsTest, ReduceToConvexHullClosesTheRing)
{
    const struct {
        const char *what;
        std::vector<std::pair<double, double>> points;
        Indices want;
    } cases[] = {
        {"first index inside the bottom edge", {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, {1, 2, 3, 4}},
        {"last index inside the left edge", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}}, {0, 1, 2, 3}},
        {"runs on every edge", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, {0, 2, 4, 6}},
        {"a square has nothing to drop", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat p(2, int(c.points.size()), CV_64F);
        cv::Mat all(1, p.cols, CV_32S);
        for (int i = 0; i < p.cols; ++i) {
            p.at<double>(0, i) = c.points[i].first;
            p.at<double>(1, i) = c.points[i].second;
            all.at<int>(0, i) = i;
        }
        EXPECT_EQ(indicesOf(cv::reduceToConvexHull(p, all)), c.want);
    }
}

} // namespace

} // namespace kvt_geometry_HullsTest
