#include "strategies/IntersectLinesStrategy.h"

#include "VectorToolFixture.h"

#include "mvc/GraphRestore.h"

#include "elements/vector/ElementIntersectLines.h"

#include <QHash>

namespace kvt_strategies_IntersectLinesStrategyTest {

using namespace viewtest;

inline namespace local {

struct IntersectFixture : VectorScene {
    void SetUp() override
    {
        VectorScene::SetUp();
        controller.setMode(1047, nullptr);
    }
    // Clicks the two lines at the given positions; true when a message box ran.
    void join(QPointF first, QPointF second, bool keep = false)
    {
        click(first.x(), first.y());
        auto tool = std::dynamic_pointer_cast<ElementIntersectLines>(controller.getStrategy()->getElement());
        ASSERT_TRUE(tool);
        tool->setKeep(keep);
        click(second.x(), second.y());
    }
    bool toolElementGone() const { return base->getChildren(1047).isEmpty() && model.getElementsOfType(1047).isEmpty(); }
    bool registered(const std::shared_ptr<Element> &e) const { return model.getElementByUuid(e->getUuid()) == e; }
    void clearDrawing()
    {
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        model.clearEntries();
    }
};

// The group's lines with their point objects, and what the model holds.
struct Drawing {
    QList<std::shared_ptr<ElementVecLine>> lines;
    QHash<ElementVecLine *, QList<std::shared_ptr<ElementVecPoint>>> ends;
    QHash<ElementVecPoint *, int> users;
    int modelLines = 0;
    int modelPoints = 0;
};

Drawing snapshot(const IntersectFixture &f)
{
    Drawing d;
    d.lines = f.lines();
    for (const auto &l : d.lines) {
        d.ends.insert(l.get(), l->points());
        for (const auto &p : l->points()) {
            d.users.insert(p.get(), p->getParentList().size());
        }
    }
    d.modelLines = f.model.getElementsOfType(1043).size();
    d.modelPoints = f.model.getElementsOfType(1042).size();
    return d;
}

// Exactly the drawing before: the same line objects with the same point
// objects, each point used by as many lines, all in the model, nothing more.
void expectSameDrawing(const IntersectFixture &f, const Drawing &before)
{
    const Drawing now = snapshot(f);
    EXPECT_EQ(QSet<ElementVecLine *>(now.ends.keyBegin(), now.ends.keyEnd()),
              QSet<ElementVecLine *>(before.ends.keyBegin(), before.ends.keyEnd()));
    EXPECT_EQ(now.lines.size(), before.lines.size());
    EXPECT_EQ(now.ends, before.ends);
    EXPECT_EQ(now.users, before.users);
    EXPECT_EQ(f.points(), QSet<ElementVecPoint *>(before.users.keyBegin(), before.users.keyEnd()));
    EXPECT_EQ(now.modelLines, before.modelLines);
    EXPECT_EQ(now.modelPoints, before.modelPoints);
    for (const auto &l : now.lines) {
        EXPECT_TRUE(f.registered(l));
        EXPECT_FALSE(l->isActive());
        for (const auto &p : l->points()) {
            EXPECT_TRUE(f.registered(p));
        }
    }
}

// The crossing of the carrier lines in homogeneous form.
QPointF homogeneousCrossing(const std::shared_ptr<ElementVecLine> &a, const std::shared_ptr<ElementVecLine> &b)
{
    const cv::Mat l1 = a->getClosestPoint();
    const cv::Mat l2 = b->getClosestPoint();
    const cv::Mat p = l1.cross(l2);
    return {p.at<double>(0) / p.at<double>(2), p.at<double>(1) / p.at<double>(2)};
}

} // namespace

TEST_F(IntersectFixture, ControllerMakesTheToolForItsMode)
{
    ASSERT_TRUE(std::dynamic_pointer_cast<IntersectLinesStrategy>(controller.getStrategy()));
    EXPECT_EQ(controller.getStrategy()->getViewTypes() & 0x43, 0x43);
}

TEST_F(IntersectFixture, LinesSharingAnEndPointObjectAreRefused)
{
    auto shared = point(2, 0);
    auto l1 = line(point(0, 0), shared);
    auto l2 = line(shared, point(2, 3));
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    join({1, 0}, {2, 1.5});
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("already intersected")));
    EXPECT_EQ(lines(), (QList<std::shared_ptr<ElementVecLine>>{l1, l2}));
    EXPECT_FALSE(l1->isActive());
    EXPECT_TRUE(toolElementGone());
    EXPECT_EQ(controller.getMode(), 1047);
    EXPECT_FALSE(controller.getStrategy()->getElement());
}

TEST_F(IntersectFixture, CoincidingEndsOfDifferentObjectsAreJoined)
{
    line(0, 0, 2, 0);
    line(2, 0, 2, 3);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    join({1, 0}, {2, 1.5});
    EXPECT_EQ(answer.runs, 0);
    // Both lines meet in one vertex object now.
    EXPECT_EQ(lines().size(), 2);
    EXPECT_EQ(points().size(), 3);
}

TEST_F(IntersectFixture, ParallelOrFarCrossingsAreRefusedWithMessage355)
{
    struct Row {
        QLineF a, b;
        bool keep;
    };
    const Row rows[] = {
        {{0, 0, 4, 0}, {0, 2, 4, 2}, false},
        {{0, 0, 4, 0}, {0, 2, 4, 2}, true},
        // Crossing at x = 40, beyond twice the drawing's extent (-20..20).
        {{0, 0, 4, 0}, {0, 2, 4, 1.8}, false},
        {{0, 0, 4, 0}, {0, 2, 4, 1.8}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.b.y2());
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        auto l1 = line(row.a.x1(), row.a.y1(), row.a.x2(), row.a.y2());
        auto l2 = line(row.b.x1(), row.b.y1(), row.b.x2(), row.b.y2());
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        join(row.a.center(), row.b.center(), row.keep);
        EXPECT_EQ(answer.runs, 1);
        EXPECT_TRUE(answer.last.text.contains(QStringLiteral("outside a valid range")));
        EXPECT_EQ(lines(), (QList<std::shared_ptr<ElementVecLine>>{l1, l2}));
        EXPECT_TRUE(toolElementGone());
    }
}

TEST_F(IntersectFixture, CrossingWithinTheEnlargedRangeIsAccepted)
{
    // Crossing at x = 15: outside the drawn items but inside twice their extent.
    line(0, 0, 4, 0);
    line(0, 2, 4, 2 - 8.0 / 15);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    join({2, 0}, {2, 2 - 4.0 / 15});
    EXPECT_EQ(answer.runs, 0);
    EXPECT_EQ(lineSet(), QStringList({"(0,0)-(15,0)", "(0,2)-(15,0)"}).join(QLatin1Char(' ')).toStdString());
}

TEST_F(IntersectFixture, TrimmingTheTCase)
{
    // The crossing (2, 0) lies inside the second segment, beyond the first.
    auto l1 = line(0, 0, 1, 0);
    auto l2 = line(2, -2, 2, 1);
    const auto a1 = l1->getPoint(0);
    const auto a2 = l2->getPoint(0);
    join({0.5, 0}, {2, -1});
    EXPECT_EQ(lineSet(), QStringList({"(0,0)-(2,0)", "(2,-2)-(2,0)"}).join(QLatin1Char(' ')).toStdString());
    EXPECT_FALSE(lines().contains(l1));
    EXPECT_FALSE(lines().contains(l2));
    // The far ends are the old point objects, the vertex is one shared object.
    EXPECT_EQ(points().size(), 3);
    EXPECT_TRUE(points().contains(a1.get()) && points().contains(a2.get()));
    EXPECT_EQ(lines()[0]->getPoint(1), lines()[1]->getPoint(1));
    EXPECT_TRUE(l1->getParentList().isEmpty() && l2->getParentList().isEmpty());
    // The whole join is one undo record.
    EXPECT_EQ(model.getEntries().size(), 1);
    EXPECT_TRUE(toolElementGone());
    EXPECT_FALSE(controller.getStrategy()->getElement());
}

TEST_F(IntersectFixture, TrimmingReusesAPointWithinTheTolerance)
{
    // The crossing (2, 0) is the end of the first line and 5e-5 from the end
    // of the second: no new point, no duplicate line, the line that already
    // ends there stays.
    auto l1 = line(0, 0, 2, 0);
    auto l2 = line(2, 3, 2, 0.00005);
    join({1, 0}, {2, 1.5});
    EXPECT_EQ(lines().size(), 2);
    EXPECT_EQ(points().size(), 3);
    const bool kept1 = lines().contains(l1);
    const bool kept2 = lines().contains(l2);
    EXPECT_NE(kept1, kept2);
    // The two lines share the vertex object.
    const auto ends0 = lines()[0]->points();
    const auto ends1 = lines()[1]->points();
    EXPECT_TRUE(ends0.contains(ends1[0]) || ends0.contains(ends1[1]));
}

TEST_F(IntersectFixture, TrimmingSkipsADuplicateButRemovesTheClickedLines)
{
    // A line from the first line's far end to the crossing exists already.
    auto a1 = point(0, 0);
    auto v = point(2, 0);
    auto existing = line(a1, v);
    // Added later, l1 wins the pick where it overlaps the existing line.
    auto l1 = line(a1, point(1, 0.0));
    auto l2 = line(2, -2, 2, -1);
    join({0.5, 0}, {2, -1.5});
    EXPECT_FALSE(lines().contains(l1));
    EXPECT_FALSE(lines().contains(l2));
    EXPECT_TRUE(lines().contains(existing));
    EXPECT_EQ(lineSet(), QStringList({"(0,0)-(2,0)", "(2,-2)-(2,0)"}).join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(points().size(), 3);
}

TEST_F(IntersectFixture, KeepingABoundedCrossingGivesFourLines)
{
    auto l1 = line(0, 0, 4, 0);
    auto l2 = line(2, -2, 2, 2);
    join({1, 0}, {2, 1}, true);
    EXPECT_EQ(lineSet(), QStringList({"(0,0)-(2,0)", "(2,-2)-(2,0)", "(2,0)-(2,2)", "(2,0)-(4,0)"}).join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(points().size(), 5);
    QSet<ElementVecPoint *> seconds;
    for (const auto &l : lines()) {
        seconds.insert(l->getPoint(1).get());
    }
    EXPECT_EQ(seconds.size(), 1);
    EXPECT_EQ((*seconds.begin())->getParentList().size(), 4);
}

TEST_F(IntersectFixture, KeepingUnboundedCases)
{
    struct Row {
        const char *name;
        QLineF a, b;
        QStringList after;
    };
    const Row rows[] = {
        // Case 1: the crossing (2, 0.5) lies on the slanted first segment.
        {"case 1", {0, 0, 4, 1}, {2, 3, 2, 2}, {"(0,0)-(2,0.5)", "(2,0.5)-(2,2)", "(2,0.5)-(4,1)", "(2,2)-(2,3)"}},
        // Case 2: on the second segment.
        {"case 2", {2, 3, 2, 2}, {0, 0, 4, 1}, {"(0,0)-(2,0.5)", "(2,0.5)-(2,2)", "(2,0.5)-(4,1)", "(2,2)-(2,3)"}},
        // A horizontal first line never takes case 1: the crossing on it is
        // handled as case 3 here, both lines stay and grow from their
        // nearer ends.
        {"horizontal", {0, 0, 4, 0}, {2, 1, 2, 2}, {"(0,0)-(2,0)", "(0,0)-(4,0)", "(2,0)-(2,1)", "(2,1)-(2,2)"}},
        // Case 3: beyond both segments.
        {"case 3", {0, 0, 1, 0}, {2, -2, 2, -1}, {"(0,0)-(1,0)", "(1,0)-(2,0)", "(2,-1)-(2,-2)", "(2,-1)-(2,0)"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        line(row.a.x1(), row.a.y1(), row.a.x2(), row.a.y2());
        line(row.b.x1(), row.b.y1(), row.b.x2(), row.b.y2());
        join(row.a.center(), row.b.center(), true);
        EXPECT_EQ(lineSet(), row.after.join(QLatin1Char(' ')).toStdString());
        for (const auto &l : lines()) {
            EXPECT_FALSE(l->isActive());
        }
    }
}

TEST_F(IntersectFixture, CrossingEqualsTheHomogeneousCrossProduct)
{
    const QLineF rows[][2] = {
        {{-3, -1, 4, 2.5}, {1, -4, -0.5, 3}},
        {{0.3, 0.7, 5, 1.1}, {4, -3, 3.7, 4}},
        {{-6, 5, -1, -2}, {-7, 1, 2, 0.2}},
    };
    for (const auto &row : rows) {
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        auto l1 = line(row[0].x1(), row[0].y1(), row[0].x2(), row[0].y2());
        auto l2 = line(row[1].x1(), row[1].y1(), row[1].x2(), row[1].y2());
        const QPointF expected = homogeneousCrossing(l1, l2);
        join(row[0].center(), row[1].center(), true);
        ASSERT_EQ(lines().size(), 4);
        const QPointF got = at(lines()[0]->getPoint(1));
        EXPECT_NEAR(got.x(), expected.x(), 1e-9);
        EXPECT_NEAR(got.y(), expected.y(), 1e-9);
    }
}

TEST_F(IntersectFixture, DoneGroupRefusesWithMessage362)
{
    auto l1 = line(0, 0, 4, 0);
    auto l2 = line(2, -2, 2, 2);
    group->setProcessStatus(2);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    click(1, 0);
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("already processed")));
    EXPECT_FALSE(controller.getStrategy()->getElement());
    EXPECT_EQ(lines().size(), 2);
}

TEST_F(IntersectFixture, ClicksBesideLinesChangeNothing)
{
    auto l1 = line(0, 0, 4, 0);
    click(0, 5);
    EXPECT_FALSE(controller.getStrategy()->getElement());
    EXPECT_EQ(controller.getMode(), 1047);
    click(2, 0);
    ASSERT_TRUE(controller.getStrategy()->getElement());
    EXPECT_TRUE(l1->isActive());
    EXPECT_FALSE(l1->isSelected());
    // The same line again or empty sheet: still waiting.
    click(3, 0);
    click(0, 5);
    EXPECT_TRUE(controller.getStrategy()->getElement());
    // Esc: the controller drops the tool element; the line loses its highlight
    // on the tool's stop.
    key(viewer.viewport(), Qt::Key_Escape);
    EXPECT_TRUE(toolElementGone());
    EXPECT_EQ(lines(), QList<std::shared_ptr<ElementVecLine>>{l1});
}

TEST_F(IntersectFixture, OneUndoBringsBackExactlyTheClickedLines)
{
    struct Row {
        const char *name;
        QLineF a, b;
        bool keep;
    };
    const Row rows[] = {
        // Trimming: both lines replaced (T case and a bounded crossing).
        {"trim T", {0, 0, 1, 0}, {2, -2, 2, 1}, false},
        {"trim bounded", {0, 0, 3, 0}, {2, -2, 2, 4}, false},
        // Trimming where the second line already ends at the crossing: it stays.
        {"trim reuse", {0, 0, 2, 0}, {2, 3, 2, 0.00005}, false},
        // Keeping: a bounded crossing splits both lines in four.
        {"keep bounded", {0, 0, 3, 0}, {2, -2, 2, 4}, true},
        // Keeping, crossing on the first line: it is split, the second grows.
        {"keep case 1", {0, 0, 4, 1}, {2, 3, 2, 2}, true},
        // Keeping, crossing beyond both: nothing removed, two lines added.
        {"keep case 3", {0, 0, 1, 0}, {2, -2, 2, -1}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        clearDrawing();
        auto l1 = line(row.a.x1(), row.a.y1(), row.a.x2(), row.a.y2());
        auto l2 = line(row.b.x1(), row.b.y1(), row.b.x2(), row.b.y2());
        // A neighbour sharing the first line's start point object.
        auto neighbour = line(l1->getPoint(0), point(-8, -9));
        const Drawing before = snapshot(*this);
        const std::string beforeSet = lineSet();
        join(row.a.center(), row.b.center(), row.keep);
        ASSERT_NE(lineSet(), beforeSet);
        EXPECT_TRUE(lines().contains(neighbour));
        ASSERT_EQ(model.getEntries().size(), 1);

        ASSERT_TRUE(model.restoreLast(&model));
        expectSameDrawing(*this, before);
        EXPECT_EQ(lineSet(), beforeSet);
        EXPECT_TRUE(model.getEntries().isEmpty());
    }
}

TEST_F(IntersectFixture, UndoAfterSkippingADuplicateKeepsTheExistingLineOnce)
{
    auto a1 = point(0, 0);
    auto v = point(2, 0);
    auto existing = line(a1, v);
    auto l1 = line(a1, point(1, 0.0));
    auto l2 = line(2, -2, 2, -1);
    const Drawing before = snapshot(*this);
    join({0.5, 0}, {2, -1.5});
    ASSERT_FALSE(lines().contains(l1));
    ASSERT_EQ(model.getEntries().size(), 1);
    ASSERT_TRUE(model.restoreLast(&model));
    expectSameDrawing(*this, before);
    EXPECT_EQ(existing->points(), (QList<std::shared_ptr<ElementVecPoint>>{a1, v}));
}

TEST_F(IntersectFixture, UndoOfOneJoinLeavesAnEarlierJoinInPlace)
{
    // Two joins, two records: undoing the second restores the drawing the
    // first join left, the first join's undo then the drawing before it.
    line(0, 0, 1, 0);
    line(2, -2, 2, -1);
    const Drawing start = snapshot(*this);
    join({0.5, 0}, {2, -1.5});
    line(5, 5, 6, 5);
    line(8, 3, 8, 4);
    const Drawing middle = snapshot(*this);
    join({5.5, 5}, {8, 3.5}, true);
    ASSERT_EQ(model.getEntries().size(), 2);
    ASSERT_TRUE(model.restoreLast(&model));
    expectSameDrawing(*this, middle);
    // Lines drawn by the test carry no record: remove them by hand.
    for (const auto &l : lines()) {
        if (!start.lines.contains(l) && l->get2dQLine().p1().x() >= 5) {
            model.removeElement(l, nullptr, true);
        }
    }
    ASSERT_TRUE(model.restoreLast(&model));
    expectSameDrawing(*this, start);
}

} // namespace kvt_strategies_IntersectLinesStrategyTest
