// Polygon finding: the worked cases against networkx's minimum cycle basis,
// and random planar drawings against a plain dense-matrix form of the
// algorithm with the matrix Dijkstra.
#include "VecTestUtil.h"

#include "graph/Dijkstra.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <limits>
#include <random>
#include <set>

namespace kvt_elements_vector_VectorPolygonsTest {

using vectest::addLine;
using vectest::point;

namespace {

using PointList = QList<std::shared_ptr<ElementVecPoint>>;
using Polygons = QList<PointList>;

// A group plus a table from one-letter names to its points. Tests write a drawing as letter pairs
// and read results back as letters, which keeps the expected values independent of ids and
// addresses.
struct Drawing {
    std::shared_ptr<ElementVectorizerGroup> group = vectest::group();
    QMap<QString, std::shared_ptr<ElementVecPoint>> points;

    void at(const QString &name, double x, double y) { points.insert(name, point(x, y)); }
    // Takes pairs separated by spaces: "ab bc" adds the line a-b, then b-c. The letters must have
    // been placed with at() before, since an unknown one yields a null point and so a line that
    // lacks an end.
    void join(const QString &edges)
    {
        for (const QString &pair : edges.split(' ', Qt::SkipEmptyParts)) {
            addLine(*group, points.value(pair.left(1)), points.value(pair.mid(1, 1)));
        }
    }
    // Looks the point up by address, not by id, so points that share an id still get their own
    // letters. A point outside the table gives "?".
    QString nameOf(const ElementVecPoint *p) const
    {
        for (auto it = points.cbegin(); it != points.cend(); ++it) {
            if (it.value().get() == p) {
                return it.key();
            }
        }
        return "?";
    }
    // Each polygon as the sorted letters of its points.
    std::multiset<std::string> vertexSets(const Polygons &polygons) const
    {
        // The inner set drops the repeated closing point and the direction of travel: a-b-c-a and
        // b-a-c-b both become "abc". The multiset keeps repeats, so a polygon reported twice does
        // not pass for one.
        std::multiset<std::string> out;
        for (const auto &polygon : polygons) {
            std::set<std::string> letters;
            for (const auto &p : polygon) {
                letters.insert(nameOf(p.get()).toStdString());
            }
            std::string s;
            for (const auto &l : letters) {
                s += l;
            }
            out.insert(s);
        }
        return out;
    }
};

// Returns the first interpreter that can import networkx, or a null string. Finding the executable
// is not enough, because the module may be installed for one interpreter and not for another.
QString python()
{
    for (const QString &candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        const QString exe = QStandardPaths::findExecutable(candidate);
        if (exe.isEmpty()) {
            continue;
        }
        QProcess p;
        p.start(exe, {"-c", "import networkx"});
        // Each trial import gets up to 20 seconds; a timeout counts as a miss and the next
        // candidate is tried.
        if (p.waitForFinished(20000) && p.exitCode() == 0) {
            return exe;
        }
    }
    return QString();
}

// networkx's minimum cycle basis of each length-weighted drawing, as sorted
// letter strings per cycle.
std::vector<std::multiset<std::string>> networkxCycles(const std::vector<const Drawing *> &drawings)
{
    // All drawings go to one Python process as a JSON array with one entry per drawing, each a
    // list of [name, name, length] edges. The answers come back in the same order, so result[i]
    // belongs to drawings[i].
    QJsonArray graphs;
    for (const Drawing *d : drawings) {
        QJsonArray edges;
        for (const auto &line : d->group->lines()) {
            edges.append(QJsonArray{d->nameOf(line->getPoint(0).get()), d->nameOf(line->getPoint(1).get()),
                                    line->getLength()});
        }
        graphs.append(edges);
    }
    const char *script = R"(import json, sys, networkx as nx
out = []
for edges in json.load(sys.stdin):
    g = nx.Graph()
    for a, b, w in edges:
        g.add_edge(a, b, weight=w)
    out.append(["".join(sorted(c)) for c in nx.minimum_cycle_basis(g, weight="weight")])
print(json.dumps(out))
)";
    std::vector<std::multiset<std::string>> result;
    const QString exe = python();
    if (exe.isEmpty()) {
        // Without networkx the test fails instead of being skipped, and the empty result makes the
        // caller's size check stop it.
        ADD_FAILURE() << "python3 with networkx missing (package python3-networkx)";
        return result;
    }
    QProcess p;
    p.start(exe, {"-c", script});
    p.write(QJsonDocument(graphs).toJson(QJsonDocument::Compact));
    // The script reads its input to the end, so the channel has to be closed before waiting;
    // otherwise both sides would wait until the timeout.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    for (const auto &cycles : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        std::multiset<std::string> sets;
        // The script has already sorted and joined the letters of each cycle, which is the form
        // that vertexSets produces.
        for (const auto &c : cycles.toArray()) {
            sets.insert(c.toString().toStdString());
        }
        result.push_back(sets);
    }
    return result;
}

// The algorithm as first written: a dense n x n weight matrix per pass, the
// matrix Dijkstra, the used-pair table, on the same working list.
Polygons denseFindPolygons(const ElementVectorizerGroup &group)
{
    // Flat list with two entries per line, the form pruneDanglingPoints and collectPoints take.
    PointList endPoints;
    for (const auto &line : group.lines()) {
        endPoints << line->getPoint(0) << line->getPoint(1);
    }
    Polygons result;
    // False means that no line lies on a cycle, so there is nothing to search.
    if (!group.pruneDanglingPoints(endPoints)) {
        return result;
    }
    PointList working = group.collectPoints(endPoints);
    // Pairs are keyed by address and stored both ways round, so an edge is taken once whichever
    // end is met first. The set outlives the passes, which is what ends the loop: each pass uses
    // up a new pair or finds none left.
    QSet<QPair<const void *, const void *>> used;
    const double none = std::numeric_limits<double>::max();
    while (!working.isEmpty()) {
        const int n = working.size();
        // The matrix is rebuilt on each pass because removing points from the working list shifts
        // the indices. The largest double marks a pair without an edge.
        cv::Mat w(n, n, CV_64F, cv::Scalar(none));
        for (int i = 0; i < n; ++i) {
            for (const auto &parent : working[i]->getParentList()) {
                if (parent->getType() != 1043) {
                    continue;
                }
                for (const auto &child : parent->getChildList()) {
                    for (int j = 0; j < n; ++j) {
                        // A line whose other end has left the working list sets no weight, so the
                        // search cannot run through removed points.
                        if (j != i && working[j] == child) {
                            const double length = std::static_pointer_cast<ElementVecLine>(parent)->getLength();
                            w.at<double>(i, j) = length;
                            w.at<double>(j, i) = length;
                        }
                    }
                }
            }
        }
        int a = -1, b = -1;
        for (int i = 0; i < n && a < 0; ++i) {
            for (const auto &parent : working[i]->getParentList()) {
                for (const auto &child : parent->getChildList()) {
                    const int j = working.indexOf(std::dynamic_pointer_cast<ElementVecPoint>(child));
                    // The test on a keeps the first match, as the child loop runs on after it.
                    // With the triangle ab bc ca the first pass takes a-b, indices 0 and 1.
                    if (a < 0 && j >= 0 && j != i && !used.contains(qMakePair<const void *, const void *>(working[i].get(), working[j].get()))) {
                        used.insert(qMakePair<const void *, const void *>(working[i].get(), working[j].get()));
                        used.insert(qMakePair<const void *, const void *>(working[j].get(), working[i].get()));
                        a = i;
                        b = j;
                    }
                }
                if (a >= 0) {
                    break;
                }
            }
        }
        if (a < 0) {
            break;
        }
        // With the edge still in place the shortest way from a to b could be the edge itself, and
        // no cycle would be found.
        w.at<double>(a, b) = none;
        w.at<double>(b, a) = none;
        CDijkstra dijkstra(w, a);
        dijkstra.compute();
        const QList<int> path = dijkstra.pathTo(b);
        // No other way round means the edge is a bridge, such as c-f between two triangles. It is
        // already marked as used, so the next pass moves on to another edge.
        if (path.isEmpty()) {
            continue;
        }
        PointList polygon;
        for (int i : path) {
            polygon << working[i];
        }
        // Repeats the starting point to close the ring: a triangle is stored as four entries.
        polygon << working[a];
        // A candidate whose points all occur in one polygon found earlier is dropped. This catches
        // the same ring reached again from another of its edges.
        bool covered = false;
        for (const auto &found : result) {
            bool all = true;
            for (const auto &p : polygon) {
                all = all && found.contains(p);
            }
            covered = covered || all;
        }
        if (covered) {
            continue;
        }
        result << polygon;
        for (int i = 0; i < path.size(); ++i) {
            const auto p = polygon[i];
            // A point with two parents has just the two lines of this polygon and can serve no
            // further one, so it leaves the list. Points with more lines stay for the neighbouring
            // polygons. The loop runs over path, not polygon, so the closing repeat is not
            // visited.
            if (p->getParentList().size() == 2) {
                working.removeOne(p);
            }
        }
    }
    return result;
}

} // namespace

TEST(VectorPolygons, WorkedCasesMatchTheMinimumCycleBasis)
{
    // One drawing by its edges, with the polygons expected as sorted letters.
    struct Case {
        const char *what;
        const char *edges;
        std::multiset<std::string> expected;
    };
    // The lengths decide which cycles count. For the triangle with centre, a-b-m is 4 + 2.24 +
    // 2.24 = 8.47 long and the two others 7.84, while the outer a-b-c is 11.21, so the three inner
    // ones are expected and the outer one is not.
    const std::vector<Case> cases = {
        {"no lines", "", {}},
        {"one line", "ab", {}},
        {"open chains", "ab bc cd ef", {}},
        {"triangle", "ab bc ca", {"abc"}},
        {"square with a diagonal", "ab bc cd da ac", {"abc", "acd"}},
        {"hanging line", "ab bc ca ce", {"abc"}},
        {"two triangles sharing a line", "ab bc ca bd dc", {"abc", "bcd"}},
        {"triangle with centre", "ab bc ca am bm cm", {"abm", "bcm", "acm"}},
        {"two disjoint triangles", "ab bc ca ef fg ge", {"abc", "efg"}},
        {"bridge", "ab bc ca cf ef fg ge", {"abc", "efg"}},
    };
    // Sized up front, so the addresses collected in pointers stay valid.
    std::vector<Drawing> drawings(cases.size());
    std::vector<const Drawing *> pointers;
    for (size_t i = 0; i < cases.size(); ++i) {
        Drawing &d = drawings[i];
        // All cases share one set of positions; points without lines are not part of the group and
        // have no effect.
        d.at("a", 0, 0);
        d.at("b", 4, 0);
        d.at("c", 2, 3);
        d.at("d", 5, 4);
        d.at("m", 2, 1);
        d.at("e", 10, 0);
        d.at("f", 14, 0);
        d.at("g", 12, 3);
        d.join(cases[i].edges);
        pointers.push_back(&d);
    }
    const auto reference = networkxCycles(pointers);
    // Must stop here on a mismatch, because reference is indexed by case below.
    ASSERT_EQ(reference.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Polygons found = drawings[i].group->findPolygons();
        EXPECT_EQ(drawings[i].vertexSets(found), cases[i].expected);
        if (!cases[i].expected.empty()) {
            EXPECT_EQ(drawings[i].vertexSets(found), reference[i]);
        }
        for (const auto &polygon : found) {
            // Three distinct points and the repeated first one are the smallest closed polygon.
            ASSERT_GE(polygon.size(), 4);
            EXPECT_EQ(polygon.first(), polygon.last());
        }
    }
}

TEST(VectorPolygons, EqualIdsAndTheDrawingStaysAsItWas)
{
    Drawing d;
    d.at("a", 0, 0);
    d.at("b", 4, 0);
    d.at("c", 2, 3);
    d.at("e", 10, 0);
    d.at("f", 14, 0);
    d.at("g", 12, 3);
    // The second triangle's points repeat the ids of the first (as after a
    // stream read): they stay points of their own.
    d.points["e"]->setId(d.points["a"]->getId());
    d.points["f"]->setId(d.points["b"]->getId());
    d.points["g"]->setId(d.points["c"]->getId());
    d.join("ab bc ca ef fg ge");
    // The child and parent counts are taken before the search, to show that the search leaves no
    // link added or removed.
    const int children = d.group->getChildList().size();
    QMap<QString, int> parents;
    for (auto it = d.points.cbegin(); it != d.points.cend(); ++it) {
        parents.insert(it.key(), it.value()->getParentList().size());
    }
    const Polygons found = d.group->findPolygons();
    EXPECT_EQ(d.vertexSets(found), std::multiset<std::string>({"abc", "efg"}));
    EXPECT_EQ(d.group->getChildList().size(), children);
    for (auto it = d.points.cbegin(); it != d.points.cend(); ++it) {
        EXPECT_EQ(it.value()->getParentList().size(), parents.value(it.key()));
    }
    // The Part's own interfaces.
    int a = 5, b = 5;
    QHash<qint64, QList<qint64>> used;
    const PointList working = d.group->collectPoints({});
    d.group->takeNextEdge(working, b, a, used);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // The two triangles have six edges. The first call took one and these five take the rest, with
    // used carrying the state between calls, so the seventh call reports -1 for both indices.
    for (int i = 0; i < 5; ++i) {
        d.group->takeNextEdge(working, b, a, used);
    }
    d.group->takeNextEdge(working, b, a, used);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
}

TEST(VectorPolygons, PruneKeepsOnlyLinesOnCycles)
{
    Drawing d;
    d.at("a", 0, 0);
    d.at("b", 4, 0);
    d.at("c", 2, 3);
    d.at("d", 8, 0);
    d.at("e", 9, 0);
    d.at("f", 9, 9);
    d.join("ab bc ca cd de df");
    PointList ends;
    for (const auto &line : d.group->lines()) {
        ends << line->getPoint(0) << line->getPoint(1);
    }
    ASSERT_TRUE(d.group->pruneDanglingPoints(ends));
    QStringList names;
    for (const auto &p : ends) {
        names << d.nameOf(p.get());
    }
    // The loss spreads inwards: e and f have one line each, so d-e and d-f go; that leaves d with
    // c-d alone, which goes too. The three lines of the triangle remain in their old order, two
    // entries per line.
    EXPECT_EQ(names, QStringList({"a", "b", "b", "c", "c", "a"}));
    PointList chain;
    Drawing open;
    open.at("a", 0, 0);
    open.at("b", 1, 0);
    open.at("c", 2, 0);
    open.join("ab bc");
    for (const auto &line : open.group->lines()) {
        chain << line->getPoint(0) << line->getPoint(1);
    }
    // An open chain is eaten up from both ends, so the call returns false and leaves the list
    // empty.
    EXPECT_FALSE(open.group->pruneDanglingPoints(chain));
    EXPECT_TRUE(chain.isEmpty());
}

TEST(VectorPolygons, RandomPlanarDrawingsMatchTheDenseForm)
{
    // The fixed seed repeats the same drawings on each run with a given standard library.
    std::mt19937 rng(49);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Grid sides run from 3 to 7 points and start over after five rounds.
        const int k = 3 + round % 5;
        // Neighbouring points stand 1 apart, so a shift of at most 0.3 each leaves them at least
        // 0.4 apart along the grid direction.
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        std::uniform_int_distribution<int> coin(0, 2);
        auto g = vectest::group();
        std::vector<std::shared_ptr<ElementVecPoint>> grid;
        for (int y = 0; y < k; ++y) {
            for (int x = 0; x < k; ++x) {
                grid.push_back(point(x + jitter(rng), y + jitter(rng)));
            }
        }
        auto at = [&](int x, int y) { return grid[size_t(y * k + x)]; };
        for (int y = 0; y < k; ++y) {
            for (int x = 0; x < k; ++x) {
                if (x + 1 < k) {
                    addLine(*g, at(x, y), at(x + 1, y));
                }
                if (y + 1 < k) {
                    addLine(*g, at(x, y), at(x, y + 1));
                }
                if (x + 1 < k && y + 1 < k) {
                    // A cell gets no diagonal, one or the other, so two diagonals never cross
                    // inside it.
                    const int c = coin(rng);
                    if (c == 1) {
                        addLine(*g, at(x, y), at(x + 1, y + 1));
                    } else if (c == 2) {
                        addLine(*g, at(x + 1, y), at(x, y + 1));
                    }
                }
                // Tips grow from the left and lower border, outward from the grid. They lie on no
                // cycle, so pruning has work to do and the polygons must not change.
                if (coin(rng) == 0 && (x == 0 || y == 0)) {
                    // A dangling line, sometimes two in a row.
                    auto tip = point(x - 0.5, y - 0.7);
                    addLine(*g, at(x, y), tip);
                    if (coin(rng) == 0) {
                        addLine(*g, tip, point(x - 1.1, y - 1.3));
                    }
                }
            }
        }
        const Polygons fast = g->findPolygons();
        const Polygons dense = denseFindPolygons(*g);
        ASSERT_EQ(fast.size(), dense.size());
        for (int i = 0; i < fast.size(); ++i) {
            // Compares the same point objects in the same order, including the starting point,
            // which is stricter than comparing vertex sets.
            EXPECT_EQ(fast[i], dense[i]) << "polygon " << i;
        }
        // A bare grid has 2k(k - 1) lines and k * k points, which makes (k - 1) * (k - 1)
        // independent cycles: 12 - 9 + 1 = 4 for k = 3. Each diagonal adds one more, and dangling
        // lines add none.
        EXPECT_GE(fast.size(), (k - 1) * (k - 1));
        // The same drawing gives the same answer again.
        EXPECT_EQ(g->findPolygons(), fast);
    }
}

} // namespace kvt_elements_vector_VectorPolygonsTest
