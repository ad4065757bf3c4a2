// Polygon finding in a vector drawing: prune the dangling lines, then close
// each unused edge with the shortest other path between its ends, dropping
// polygons already covered.
//
// The shortest paths run over adjacency lists with a binary heap instead of a
// dense n x n matrix; they settle the vertices in the same order as the
// matrix form of Dijkstra's algorithm (least distance first, the highest
// working-list index among equal distances, strict relaxation, no edge of
// length 0), so the polygons are the same.
#include "elements/vector/ElementVectorizerGroup.h"

#include "defs/ElementTypes.h"

#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"

#include <QDebug>
#include <QSet>

#include <limits>
#include <queue>
#include <unordered_map>

namespace {

// The address serves as the key, so it names a point only while that object lives and must not be
// stored beyond the search that uses the table.
qint64 keyOf(const ElementVecPoint *point)
{
    return qint64(reinterpret_cast<quintptr>(point));
}

// True when the pair is recorded under either end. nextEdgeFrom records both directions, but
// looking both ways also accepts a table where a caller entered a pair only once, say b under a.
bool pairUsed(const QHash<qint64, QList<qint64>> &used, qint64 a, qint64 b)
{
    const auto ia = used.constFind(a);
    if (ia != used.constEnd() && ia->contains(b)) {
        return true;
    }
    const auto ib = used.constFind(b);
    return ib != used.constEnd() && ib->contains(a);
}

using Index = QHash<const ElementVecPoint *, int>;

// Position of each point in the list. A point listed twice keeps its last position, because insert
// overwrites; collectPoints gives a list without such repeats.
Index indexOf(const QList<std::shared_ptr<ElementVecPoint>> &points)
{
    Index index;
    index.reserve(points.size());
    for (int i = 0; i < points.size(); ++i) {
        index.insert(points[i].get(), i);
    }
    return index;
}

// Scans the pairs from working point `from` on; see takeNextEdge.
void nextEdgeFrom(const QList<std::shared_ptr<ElementVecPoint>> &points, const Index &index, int from, int &indexB,
                  int &indexA, QHash<qint64, QList<qint64>> &used)
{
    // Both results start at -1, which is what the caller sees when no unused pair is left from
    // this position to the end.
    indexA = -1;
    indexB = -1;
    for (int i = from; i < points.size(); ++i) {
        const ElementVecPoint *a = points[i].get();
        // The neighbours are found through the point's parents, whatever their type, so a curve
        // joins its points here as well. fillAdjacency takes lines only, so a pair joined just by
        // a curve can start a search but is never a step of a path.
        for (const auto &parent : a->getParentList()) {
            if (!parent) {
                continue;
            }
            for (const auto &child : parent->getChildList()) {
                if (!child || child.get() == a || child->getType() != qvdefs::TYPE_VECPOINT) {
                    continue;
                }
                const auto j = index.constFind(static_cast<const ElementVecPoint *>(
                    dynamic_cast<const ElementVecPoint *>(child.get())));
                // Points outside the working list, such as pruned ones or those findPolygons has
                // removed, are no partners.
                if (j == index.constEnd()) {
                    continue;
                }
                const qint64 ka = keyOf(a);
                const qint64 kb = keyOf(points[j.value()].get());
                if (pairUsed(used, ka, kb)) {
                    continue;
                }
                // Recorded before returning, so the next call cannot find this pair again even if
                // it leads to no polygon. The loop in findPolygons ends because of this.
                used[ka].append(kb);
                used[kb].append(ka);
                indexA = i;
                indexB = j.value();
                return;
            }
        }
    }
}

// Shortest path from a to b without the edge a-b; empty when none.
QList<int> shortestPath(const ElementVectorizerGroup::Adjacency &adjacency, int a, int b)
{
    // Dijkstra's algorithm from a, stopped once b is settled. The result runs from a to b and
    // leaves out the closing step, which findPolygons adds.
    const int n = int(adjacency.size());
    const double none = std::numeric_limits<double>::max();
    std::vector<double> dist(size_t(n), none);
    std::vector<int> pred(size_t(n), -1);
    std::vector<char> done(size_t(n), 0);
    // Least distance first; among equal distances the highest index.
    auto later = [](const std::pair<double, int> &x, const std::pair<double, int> &y) {
        // The queue puts on top the entry that comes later than no other. Of (2.0, 3), (2.0, 7)
        // and (5.0, 9) the first out is (2.0, 7): the distance decides, then the higher index.
        // Changing the tie rule can change which polygons are found.
        return x.first > y.first || (x.first == y.first && x.second < y.second);
    };
    std::priority_queue<std::pair<double, int>, std::vector<std::pair<double, int>>, decltype(later)> heap(later);
    dist[size_t(a)] = 0.0;
    heap.emplace(0.0, a);
    while (!heap.empty()) {
        const int u = heap.top().second;
        heap.pop();
        // A vertex gets a new heap entry each time its distance shrinks, and the old entries stay
        // in the heap. The first one taken out is the shortest; the rest are skipped here.
        if (done[size_t(u)]) {
            continue;
        }
        done[size_t(u)] = 1;
        if (u == b) {
            break;
        }
        for (const auto &edge : adjacency[size_t(u)]) {
            const int v = edge.first;
            const double w = edge.second;
            // Barring the edge a-b forces a way round, which closes a polygon. Parallel lines
            // share one adjacency entry, so two lines between the same two points are both barred
            // and make no polygon. The negated test also passes over a length that is NaN.
            if (done[size_t(v)] || !(w > 0.0) || (u == a && v == b) || (u == b && v == a)) {
                continue;
            }
            const double candidate = dist[size_t(u)] + w;
            if (dist[size_t(v)] > candidate) {
                dist[size_t(v)] = candidate;
                pred[size_t(v)] = u;
                heap.emplace(candidate, v);
            }
        }
    }
    // b was never settled: the edge a-b is the only connection between its ends.
    if (!done[size_t(b)] || dist[size_t(b)] == none) {
        return {};
    }
    QList<int> path;
    // Walks the predecessors back from b and prepends, so a comes first. A path has at most n
    // vertices, and the guard ends the walk should the chain not lead to a.
    for (int v = b, guard = 0; guard <= n; ++guard) {
        path.prepend(v);
        if (v == a) {
            return path;
        }
        v = pred[size_t(v)];
        if (v < 0) {
            break;
        }
    }
    return {};
}

} // namespace

// Works on counts of lines per point, never on the drawing itself. For a triangle C, D, E with a
// tail A-B-C the degrees are A 1, B 2, C 3, D 2, E 2. Removing A-B brings B down to 1, removing
// B-C brings C down to 2, and there it stops. The list keeps two entries each for C, D and E.
bool ElementVectorizerGroup::pruneDanglingPoints(QList<std::shared_ptr<ElementVecPoint>> &endPoints) const
{
    // The lines of the drawing whose two ends are both listed; each holds one
    // entry per end.
    QHash<const ElementVecPoint *, int> available;
    for (const auto &p : endPoints) {
        if (p) {
            ++available[p.get()];
        }
    }
    struct Edge {
        const ElementVecPoint *a;
        const ElementVecPoint *b;
        bool alive;
    };
    std::vector<Edge> edges;
    QHash<const ElementVecPoint *, QList<int>> edgesAt;
    QHash<const ElementVecPoint *, int> degree;
    for (const auto &line : lines()) {
        const auto a = line->getPoint(0);
        const auto b = line->getPoint(1);
        // A line counts only while both ends still have a free entry in the list, and it uses up
        // one at each end. Lines beyond the listed ends are thus left out.
        if (!a || !b || available.value(a.get()) <= 0 || available.value(b.get()) <= 0) {
            continue;
        }
        --available[a.get()];
        --available[b.get()];
        const int e = int(edges.size());
        edges.push_back({a.get(), b.get(), true});
        edgesAt[a.get()].append(e);
        edgesAt[b.get()].append(e);
        ++degree[a.get()];
        ++degree[b.get()];
    }
    // Remove lines with a free end one after the other until none is left.
    QList<const ElementVecPoint *> dangling;
    for (auto it = degree.cbegin(); it != degree.cend(); ++it) {
        if (it.value() == 1) {
            dangling.append(it.key());
        }
    }
    while (!dangling.isEmpty()) {
        const ElementVecPoint *p = dangling.takeLast();
        // The degree may have dropped since the point was queued. Both ends of a lone line are
        // queued with degree 1; after the first has removed the line, the second stands at 0 and
        // has nothing left to remove.
        if (degree.value(p) != 1) {
            continue;
        }
        for (const int e : edgesAt.value(p)) {
            if (!edges[size_t(e)].alive) {
                continue;
            }
            edges[size_t(e)].alive = false;
            const ElementVecPoint *other = edges[size_t(e)].a == p ? edges[size_t(e)].b : edges[size_t(e)].a;
            --degree[p];
            if (--degree[other] == 1) {
                dangling.append(other);
            }
            // Degree 1 means a single living edge, so the search can stop after it.
            break;
        }
    }
    // The surviving line ends, in the list's own order.
    QHash<const ElementVecPoint *, int> keep;
    for (const Edge &e : edges) {
        if (e.alive) {
            ++keep[e.a];
            ++keep[e.b];
        }
    }
    QList<std::shared_ptr<ElementVecPoint>> pruned;
    for (const auto &p : endPoints) {
        // Takes as many entries of a point as it has surviving line ends, the earliest in the list
        // first.
        if (p && keep.value(p.get()) > 0) {
            --keep[p.get()];
            pruned.append(p);
        }
    }
    endPoints = pruned;
    // Counts entries, not distinct points: a triangle leaves six.
    return endPoints.size() >= 3;
}

// Builds the neighbour lists that shortestPath runs on; their indices are positions in the given
// list, so they are stale as soon as a point is removed from it. The list must hold no null
// pointer.
void ElementVectorizerGroup::fillAdjacency(Adjacency &adjacency,
                                           const QList<std::shared_ptr<ElementVecPoint>> &points) const
{
    const Index index = indexOf(points);
    // Pair (low index, high index) -> the last length written for it.
    std::unordered_map<quint64, double> weights;
    std::vector<quint64> order;
    for (int i = 0; i < points.size(); ++i) {
        for (const auto &parent : points[i]->getParentList()) {
            if (!parent || parent->getType() != qvdefs::TYPE_VECLINE) {
                continue;
            }
            const auto *line = dynamic_cast<const ElementVecLine *>(parent.get());
            if (!line) {
                continue;
            }
            for (const auto &child : parent->getChildList()) {
                const auto *other = dynamic_cast<const ElementVecPoint *>(child.get());
                if (!other || other == points[i].get()) {
                    continue;
                }
                const auto j = index.constFind(other);
                if (j == index.constEnd() || j.value() == i) {
                    continue;
                }
                const int lo = std::min(i, j.value());
                const int hi = std::max(i, j.value());
                // Both ends of a line come by here, and the ordered pair gives them one key. For
                // indices 5 and 2 the high half holds 2 and the low half 5, which the loop below
                // unpacks again.
                const quint64 key = (quint64(quint32(lo)) << 32) | quint32(hi);
                auto inserted = weights.emplace(key, 0.0);
                if (inserted.second) {
                    order.push_back(key);
                }
                inserted.first->second = line->getLength();
            }
        }
    }
    adjacency.assign(size_t(points.size()), {});
    // Goes by the order in which the pairs were first met, since the hash map's own order is
    // unspecified.
    for (const quint64 key : order) {
        const int lo = int(key >> 32);
        const int hi = int(key & 0xffffffffu);
        const double w = weights[key];
        adjacency[size_t(lo)].emplace_back(hi, w);
        adjacency[size_t(hi)].emplace_back(lo, w);
    }
}

void ElementVectorizerGroup::takeNextEdge(const QList<std::shared_ptr<ElementVecPoint>> &points, int &indexB,
                                          int &indexA, QHash<qint64, QList<qint64>> &used) const
{
    // Starts at the first point and builds a new index on each call. findPolygons calls
    // nextEdgeFrom directly, with its cursor and an index it keeps.
    nextEdgeFrom(points, indexOf(points), 0, indexB, indexA, used);
}

QList<QList<std::shared_ptr<ElementVecPoint>>> ElementVectorizerGroup::findPolygons() const
{
    QList<QList<std::shared_ptr<ElementVecPoint>>> result;
    QList<std::shared_ptr<ElementVecPoint>> endPoints;
    for (const auto &line : lines()) {
        const auto a = line->getPoint(0);
        const auto b = line->getPoint(1);
        if (!a || !b) {
            qDebug().nospace().noquote() << "ElementVectorizerGroup::findPolygons: line without both points skipped";
            continue;
        }
        endPoints << a << b;
    }
    if (!pruneDanglingPoints(endPoints)) {
        return result;
    }
    // collectPoints takes an empty list to mean the whole drawing; the return above rules that
    // case out here.
    QList<std::shared_ptr<ElementVecPoint>> working = collectPoints(endPoints);
    QHash<qint64, QList<qint64>> used;
    QList<QSet<const ElementVecPoint *>> covered;
    Adjacency adjacency;
    Index index;
    bool rebuild = true;
    // Every pair of points before the cursor is used: each pass scans on from it.
    int cursor = 0;
    while (!working.isEmpty()) {
        if (rebuild) {
            fillAdjacency(adjacency, working);
            index = indexOf(working);
            rebuild = false;
        }
        int a = -1;
        int b = -1;
        // The helper takes the partner's index before the scanned point's, hence b before a.
        nextEdgeFrom(working, index, cursor, b, a, used);
        if (a < 0) {
            break;
        }
        cursor = a;
        const QList<int> path = shortestPath(adjacency, a, b);
        if (path.isEmpty()) {
            // The pair stays marked as used, so the next pass goes on to another one.
            continue;
        }
        QList<std::shared_ptr<ElementVecPoint>> polygon;
        QSet<const ElementVecPoint *> members;
        for (const int i : path) {
            polygon.append(working[i]);
            members.insert(working[i].get());
        }
        polygon.append(working[a]);
        bool isCovered = false;
        for (const auto &found : covered) {
            // Tests for a superset: a polygon is dropped when one found polygon holds all of its
            // points, whatever lines join them. Points spread over several found polygons do not
            // cover it.
            if (found.contains(members)) {
                isCovered = true;
                break;
            }
        }
        if (isCovered) {
            continue;
        }
        result.append(polygon);
        covered.append(members);
        // A point where only two elements meet lies on no other polygon.
        // (The path's indices refer to the list before the removals.)
        QList<const ElementVecPoint *> onPath;
        for (const int i : path) {
            onPath.append(working[i].get());
        }
        int removedBeforeCursor = 0;
        for (const ElementVecPoint *p : onPath) {
            // Take a unit square A, B, C, D with the diagonal A-C. The edge A-B closes over C with
            // length 2.41 rather than 3 over D, giving A, C, B, A. B has two parents and goes; A
            // and C have three and stay for the triangle A, C, D.
            if (p->getParentList().size() != 2) {
                continue;
            }
            for (int k = 0; k < working.size(); ++k) {
                if (working[k].get() == p) {
                    if (k < cursor) {
                        ++removedBeforeCursor;
                    }
                    working.removeAt(k);
                    rebuild = true;
                    break;
                }
            }
        }
        // The cursor moves with the points before it.
        cursor = std::max(0, cursor - removedBeforeCursor);
    }
    return result;
}
