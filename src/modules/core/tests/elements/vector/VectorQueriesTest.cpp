// Hit tests, distinct points, duplicate lines and connected lines of a
// vector drawing.
#include "VecTestUtil.h"

#include "LogCapture.h"
#include "defs/ElementTypes.h"

#include <gtest/gtest.h>

namespace kvt_elements_vector_VectorQueriesTest {

using vectest::addLine;
using vectest::point;

namespace {

// Query position in the same homogeneous 4 x 1 form that the points hold.
cv::Mat at(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

} // namespace

// One drawing, many questions: which element each query returns, by name.
TEST(VectorQueries, TieRulesAndBounds)
{
    auto g = vectest::group();
    auto a = point(0, 0);      // a-b horizontal, length 4
    auto b = point(4, 0);
    auto c = point(2, 2);      // c-d horizontal at y = 2
    auto d = point(6, 2);
    auto e = point(2, -2, 5);  // below, with a height
    auto f = point(6, -2);     // e-f horizontal at y = -2
    auto lab = addLine(*g, a, b);
    auto lcd = addLine(*g, c, d);
    auto lef = addLine(*g, e, f);
    // Both ends lie at the same place but are two separate points, which gives a line of length
    // zero.
    auto degenerate = addLine(*g, point(20, 1), point(20, 1));

    // Results are compared by name, so a failure shows which element was returned. An element that
    // is not in the table, such as an end of the degenerate line, reads as "other".
    const QMap<const void *, QString> names{{a.get(), "a"},     {b.get(), "b"},     {c.get(), "c"},
                                            {d.get(), "d"},     {e.get(), "e"},     {f.get(), "f"},
                                            {lab.get(), "ab"},  {lcd.get(), "cd"},  {lef.get(), "ef"},
                                            {nullptr, "none"}};
    auto nameOf = [&names](const void *p) { return names.value(p, "other"); };

    struct PointCase {
        const char *what;
        double x, y;
        double maxDistance;
        QList<std::shared_ptr<ElementVecPoint>> exclude;
        const char *expected;
    };
    // findPoint wants the distance strictly below the limit and keeps the first of equals. At (1,
    // 1) both a and c are 1.41 away and a wins. At (0.5, 0) with a excluded, c and e are both 2.5
    // away and c was met first.
    const PointCase pointCases[] = {
        {"exactly at the distance is out", 0, 1, 1.0, {}, "none"},
        {"just inside", 0, 0.999, 1.0, {}, "a"},
        {"equal distances: first met", 1, 1, 2.0, {}, "a"},
        {"equal distances below: first met", 1, -1, 2.0, {}, "a"},
        {"nearest wins over first", 3.5, 0.1, 5.0, {}, "b"},
        {"excluded never returned", 0, 0, 1.0, {a}, "none"},
        {"excluded skipped for the next", 0.5, 0, 10.0, {a}, "c"},
        {"z is ignored", 2, -2, 0.5, {}, "e"},
    };
    for (const PointCase &pc : pointCases) {
        EXPECT_EQ(nameOf(g->findPoint(at(pc.x, pc.y), pc.maxDistance, pc.exclude).get()), pc.expected) << pc.what;
    }

    struct NearCase {
        const char *what;
        cv::Mat position;
        bool ignoreZ;
        double radius;
        const char *expected;
    };
    // findNearestPoint returns the first point inside the radius, whatever its name suggests: from
    // (1.9, 0.5) a is 1.96 away and c 1.58, yet a is the answer. Height is part of the distance
    // unless ignoreZ is set, so e at z = 5 is out of reach from z = 0 with radius 1.
    const NearCase nearCases[] = {
        {"first inside, not nearest", at(1.9, 0.5), false, 10.0, "a"},
        {"on the radius is out", at(0, 1), false, 1.0, "none"},
        {"height counts", at(2, -2, 0), false, 1.0, "none"},
        {"height ignored", at(2, -2, 0), true, 1.0, "e"},
        {"tiny radius finds the exact point", at(6, 2), false, 0.0001, "d"},
    };
    for (const NearCase &nc : nearCases) {
        EXPECT_EQ(nameOf(g->findNearestPoint(nc.position, nc.ignoreZ, nc.radius).get()), nc.expected) << nc.what;
    }

    struct LineCase {
        const char *what;
        double x, y;
        double maxDistance;
        const char *expected;
    };
    // findLine differs from findPoint in both rules: the limit itself is still a hit, and the
    // later of two equals wins. The foot of the perpendicular must lie on the line, ends included:
    // (5, 0) lies in the extension of a-b, which ends at x = 4, and c-d is 2 away, so nothing is
    // hit.
    const LineCase lineCases[] = {
        {"exactly at the distance is in", 1, 0.5, 0.5, "ab"},
        {"equal distances: later wins", 3, 1, 1.0, "cd"},
        {"equal distances below: later wins", 3, -1, 1.0, "ef"},
        {"foot beyond the end", 5, 0, 1.0, "none"},
        {"t = 0 accepted", 0, 0.1, 1.0, "ab"},
        {"t = 1 accepted", 4, 0.1, 0.5, "ab"},
        {"the degenerate line is never hit", 20, 1, 0.01, "none"},
        {"nearest of several", 3, 1.9, 5.0, "cd"},
    };
    for (const LineCase &lc : lineCases) {
        EXPECT_EQ(nameOf(g->findLine(at(lc.x, lc.y), lc.maxDistance).get()), lc.expected) << lc.what;
    }

    // lineExists either way round; a line with one point is reported.
    EXPECT_TRUE(g->lineExists(b, a));
    EXPECT_TRUE(g->lineExists(c, d));
    EXPECT_FALSE(g->lineExists(a, c));
    kvtest::LogCapture log;
    g->addChild(vectest::line(point(9, 9), nullptr));
    // No line joins a and f, so the scan runs through to the incomplete line. That one is the
    // fifth in the group, index 4 in the message.
    EXPECT_FALSE(g->lineExists(a, f));
    EXPECT_TRUE(log.contains(" ERROR: Line: 4 has points: 1"));

    // getPoint bounds.
    EXPECT_EQ(lab->getPoint(0), a);
    EXPECT_EQ(lab->getPoint(1), b);
    EXPECT_FALSE(lab->getPoint(2));
    EXPECT_FALSE(lab->getPoint(-1));
    // A line without children has no point 0 either; the result is null.
    EXPECT_FALSE(std::make_shared<ElementVecLine>()->getPoint(0));
    (void)degenerate;
}

// Points of the group's own and points of its lines, in a child order where
// a line comes before the group's own point: the group's own points are met
// first all the same, so they win ties; a polyline's shared point counts
// once per line that uses it, and an element that only carries the point
// type code is no point.
TEST(VectorQueries, FindPointOverOwnAndLinePoints)
{
    auto g = vectest::group();
    auto p = point(0, 0);
    auto q = point(2, 0);
    auto r = point(4, 0);
    auto lpq = addLine(*g, p, q);
    auto own = point(2, 2);
    g->addChild(own);
    auto lqr = addLine(*g, q, r);
    auto impostor = std::make_shared<Element>();
    // Has the type code of a point but is a plain Element, so a search that trusted the code alone
    // would treat it as an ElementVecPoint.
    impostor->setType(qvdefs::TYPE_VECPOINT);
    g->addChild(impostor);
    auto far = point(100, 100);
    g->addChild(far);

    const QMap<const void *, QString> names{{p.get(), "p"}, {q.get(), "q"},     {r.get(), "r"},
                                            {own.get(), "own"}, {far.get(), "far"}, {nullptr, "none"}};
    struct Case {
        const char *what;
        double x, y;
        double maxDistance;
        QList<std::shared_ptr<ElementVecPoint>> exclude;
        const char *expected;
    };
    // At (2, 1) own and q are both 1 away and own wins, although the line p-q was added before it.
    // At (2, 0.9) the distances are 1.1 and 0.9, so q wins: the preference settles ties and
    // nothing more.
    const Case cases[] = {
        {"own and line point equally near: own", 2, 1, 5.0, {}, "own"},
        {"line point strictly nearer than own", 2, 0.9, 5.0, {}, "q"},
        {"own strictly nearer", 2, 1.1, 5.0, {}, "own"},
        {"shared point of two lines", 2.1, -0.1, 1.0, {}, "q"},
        {"shared point excluded: next nearest on a line", 2.9, -0.5, 5.0, {q}, "r"},
        {"own excluded: line point", 2, 1.5, 5.0, {own}, "q"},
        {"only the own point in reach", 100, 99, 2.0, {}, "far"},
        {"nothing in reach", 50, 50, 1.0, {}, "none"},
    };
    // Excluding q has to hold for both lines that use it. In that case r follows at 1.21, ahead of
    // own at 2.66.
    for (const Case &c : cases) {
        const auto found = g->findPoint(at(c.x, c.y), c.maxDistance, c.exclude);
        EXPECT_EQ(names.value(found.get(), "other"), c.expected) << c.what;
    }
}

TEST(VectorQueries, CollectPointsByIdentityInFirstMetOrder)
{
    auto g = vectest::group();
    auto a = point(0, 0);
    auto b = point(1, 0);
    auto c = point(1, 1);
    addLine(*g, a, b);
    addLine(*g, b, c);
    addLine(*g, c, a);
    auto twin = point(5, 5);
    twin->setId(a->getId()); // as after a stream read
    addLine(*g, twin, c);
    // An empty list stands for the points of the group's lines. The lines give a b, b c, c a, twin
    // c, which leaves four points; the twin stays separate although its id equals that of a.
    const auto all = g->collectPoints({});
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);
    EXPECT_EQ(all[2], c);
    EXPECT_EQ(all[3], twin);
    // With a list given, the result is drawn from it in its own order, and the second c is
    // dropped.
    const auto some = g->collectPoints({c, a, c});
    ASSERT_EQ(some.size(), 2);
    EXPECT_EQ(some[0], c);
    EXPECT_EQ(some[1], a);
}

TEST(VectorQueries, ConnectedLines)
{
    auto g = vectest::group();
    auto isolated = addLine(*g, point(10, 10), point(11, 10));
    // The line asked about is not part of its own answer, so a lone line gives an empty list.
    EXPECT_TRUE(ElementVecLine::getConnectedLines(isolated).isEmpty());

    auto a = point(0, 0);
    auto b = point(1, 0);
    auto c = point(0, 1);
    auto ab = addLine(*g, a, b);
    auto bc = addLine(*g, b, c);
    auto ca = addLine(*g, c, a);
    const auto ring = ElementVecLine::getConnectedLines(ab);
    ASSERT_EQ(ring.size(), 2);
    // Depth first from the end point b: bc, then ca.
    EXPECT_EQ(ring[0], bc);
    EXPECT_EQ(ring[1], ca);

    // A chain with a branch.
    auto d = point(2, 0);
    auto bd = addLine(*g, b, d);
    auto tail = addLine(*g, d, point(3, 0));
    const auto all = ElementVecLine::getConnectedLines(ca);
    // Starting from c-a, the walk reaches the other two ring lines, then b-d and the tail behind
    // it. Each is listed once, though the ring leads back to where the walk began.
    EXPECT_EQ(all.size(), 4);
    EXPECT_TRUE(all.contains(bd) && all.contains(tail) && all.contains(ab) && all.contains(bc));
    EXPECT_FALSE(all.contains(isolated));
}

} // namespace kvt_elements_vector_VectorQueriesTest
