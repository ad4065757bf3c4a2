/*
 * Drives the point insertion, line merging and corner angle tools with mouse events on a sheet
 * view and checks the drawing they leave. Each test builds lines with the scene helpers, switches
 * the controller to a tool mode, clicks in sheet coordinates and then reads the group, the model
 * and its undo entries. Lines are joined by holding the same point object, not by equal
 * coordinates, so many checks compare pointers and count parents. A click can finish or cancel an
 * edit and replace the tool, so the tests ask the controller for the current one again instead of
 * keeping it.
 */
#include "strategies/VectorEditStrategies.h"

#include "VectorToolFixture.h"

#include "mvc/GraphRestore.h"

#include "elements/vector/ElementForceAngle.h"
#include "elements/vector/ElementMergeLines.h"
#include "elements/vector/ElementVecCurve.h"

#include <cmath>

namespace kvt_strategies_VectorEditStrategiesTest {

using namespace viewtest;

inline namespace local {

// Scene with shortcuts to the controller's current tool. Nothing is cached here, so the answers
// follow a tool change made by a click.
struct EditFixture : VectorScene {
    void useTool(int toolMode) { controller.setMode(toolMode, nullptr); }
    std::shared_ptr<Strategy> tool() { return controller.getStrategy(); }
    // Null when the tool holds no element or one of another type, so it also tells whether a
    // corner has been started. The strategy itself is dereferenced, so a tool has to be set first.
    std::shared_ptr<ElementForceAngle> corner() const
    {
        return std::dynamic_pointer_cast<ElementForceAngle>(controller.getStrategy()->getElement());
    }
    // Sends the position to whole view pixels and back, because a click can only land on a pixel.
    // Expected values need the same rounding.
    QPointF snapped(double x, double y) { return viewer.getScenePos(viewer.getViewPos(QPointF(x, y)), true); }
    // Compares the object and not just its presence: a different element found under the same uuid
    // counts as not registered.
    bool registered(const std::shared_ptr<Element> &e) const { return model.getElementByUuid(e->getUuid()) == e; }
    // Every line of the group is distinct by its two point objects.
    bool noDoubledLine() const
    {
        using Pair = QPair<ElementVecPoint *, ElementVecPoint *>;
        QSet<Pair> seen;
        for (const auto &l : lines()) {
            ElementVecPoint *a = l->getPoint(0).get();
            ElementVecPoint *b = l->getPoint(1).get();
            // The pair is looked up in both orders, because a line from b to a doubles one from a
            // to b. A missing end or the same point at both ends fails too.
            if (!a || !b || a == b || seen.contains(Pair(a, b)) || seen.contains(Pair(b, a))) {
                return false;
            }
            seen.insert(Pair(a, b));
        }
        return true;
    }
};

} // namespace

TEST_F(EditFixture, ControllerMakesTheThreeTools)
{
    for (int m : {1045, 1046, 1048}) {
        useTool(m);
        // Stops here on a null tool, which the next checks would dereference.
        ASSERT_TRUE(tool()) << m;
        EXPECT_EQ(tool()->getMode(), m);
        EXPECT_EQ(tool()->getViewTypes(), 0x43);
        EXPECT_FALSE(tool()->isLinePointEnabled());
    }
}

TEST_F(EditFixture, AltClickPicksACornerOnlyAtAPointOfExactlyTwoLines)
{
    const struct {
        const char *name;
        int lineCount;
        // Adds a curve through the shared point. The point then has two parents but only one line,
        // so counting parents alone would wrongly give a corner.
        bool withCurve;
        bool corner;
    } cases[] = {
        {"two lines", 2, false, true},
        {"one line", 1, false, false},
        {"three lines", 3, false, false},
        {"a line and a curve", 1, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty group. The helper returns its own list, so removing lines
        // does not disturb the loop.
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        for (const auto &curve : group->getChildren(1044)) {
            model.removeElement(curve, nullptr, true);
        }
        // One object for all lines and the curve of a case; separate points at (0,0) would not
        // join them.
        auto shared = point(0, 0);
        QList<std::shared_ptr<ElementVecLine>> made;
        const QPointF ends[] = {{4, 0}, {0, 4}, {-4, -4}};
        // Takes the ends in order, so a count of 2 draws to (4,0) and (0,4) and leaves out
        // (-4,-4).
        for (int i = 0; i < c.lineCount; ++i) {
            made << line(shared, point(ends[i].x(), ends[i].y()));
        }
        if (c.withCurve) {
            auto curve = make(1044);
            curve->addChild(shared);
            curve->addChild(point(-4, 2));
            group->addChild(curve);
            model.updateElement(curve, true);
        }
        useTool(1048);
        click(0, 0, Qt::AltModifier);
        EXPECT_EQ(controller.getMode(), 1048);
        const auto fa = corner();
        if (!c.corner) {
            EXPECT_FALSE(fa);
            continue;
        }
        ASSERT_TRUE(fa);
        EXPECT_EQ(fa->line1, made[0]);
        EXPECT_EQ(fa->line2, made[1]);
        // The Alt click supplies both lines at once, so the tool does not wait for a second pick
        // as it does after a plain click.
        EXPECT_FALSE(tool()->isDragging());
        EXPECT_TRUE(fa->isSelected() && fa->isActive());
        EXPECT_TRUE(made[0]->isActive() && made[1]->isActive());
        EXPECT_EQ(fa->getParent(), base);
        // Another tool ends the corner: highlights go, the tool element leaves.
        useTool(1018);
        EXPECT_FALSE(made[0]->isActive() || made[1]->isActive());
        EXPECT_FALSE(base->getChildList().contains(fa));
        EXPECT_FALSE(registered(fa));
    }
}

TEST_F(EditFixture, ForceAngleWaitsForASecondLineThatMeetsTheFirst)
{
    auto l1 = line(0, 0, 4, 0);
    // Starts at the end point object of the first line, which is what makes the two lines meet at
    // (4,0).
    auto l2 = line(l1->getPoint(1), point(4, 4));
    auto apart = line(-6, 3, -6, 8);
    useTool(1048);
    click(2, 0);
    ASSERT_TRUE(corner());
    EXPECT_TRUE(tool()->isDragging());
    EXPECT_EQ(corner()->line1, l1);
    EXPECT_TRUE(l1->isActive());
    // A line that shares no point with the first is ignored.
    click(-6, 5);
    EXPECT_EQ(controller.getMode(), 1048);
    EXPECT_TRUE(tool()->isDragging());
    EXPECT_FALSE(corner()->line2);
    // (4,2) is the middle of the second line, which runs from (4,0) to (4,4). The rejected pick
    // before it must not have ended the wait.
    click(4, 2);
    EXPECT_EQ(corner()->line2, l2);
    EXPECT_FALSE(tool()->isDragging());
    EXPECT_TRUE(l2->isActive());
    EXPECT_FALSE(apart->isActive());
    // The drawing itself is untouched.
    EXPECT_EQ(lines().size(), 3);
    // Two points for the first line, one more for the second, which shares (4,0), and two for the
    // separate line: 2 + 1 + 2 = 5.
    EXPECT_EQ(points().size(), 5);
}

TEST_F(EditFixture, ForceAngleSecondPickOnEmptySpaceGoesToTheSelectTool)
{
    auto l1 = line(0, 0, 4, 0);
    useTool(1048);
    click(2, 0);
    // Kept in a variable because the next click replaces the tool through which it could be
    // reached.
    const auto fa = corner();
    ASSERT_TRUE(fa);
    click(-7, -7);
    // The select tool took the press (and selected what lies there).
    EXPECT_NE(controller.getMode(), 1048);
    EXPECT_FALSE(base->getChildList().contains(fa));
    EXPECT_FALSE(l1->isActive());
    EXPECT_EQ(lines().size(), 1);
}

TEST_F(EditFixture, ForceAngleMoveCreatesTheGroup)
{
    // The scene's set-up has already made a group. It has to go, or the test could not tell who
    // created it.
    for (const auto &g : base->getChildren(1041)) {
        model.removeElement(g, nullptr, true);
    }
    // With false the lookup finds nothing and creates nothing, so it can be used for checking
    // before and after the move.
    ASSERT_FALSE(getVectorizerGroup(&viewer, false));
    useTool(1048);
    // A move with no button held; the group has to appear before any press.
    mouse(viewer.viewport(), QEvent::MouseMove, viewer.getViewPos(QPointF(1, 1)), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(getVectorizerGroup(&viewer, false));
}

TEST_F(EditFixture, InsertPointSplitsAtTheFootOfThePerpendicular)
{
    auto a = point(-5, -2);
    auto b = point(5, 4);
    // The ends get the heights 3 and -1. At the click, about 0.51 of the way along, interpolating
    // would give a height near 0.96, so the expected 0 below shows that heights are not carried
    // over.
    a->setPosition((cv::Mat_<double>(4, 1) << -5, -2, 3, 1));
    b->setPosition((cv::Mat_<double>(4, 1) << 5, 4, -1, 1));
    auto original = line(a, b);
    auto other = line(b, point(8, 0));
    useTool(1045);
    // About 0.19 units off the line, so a tool that simply used the clicked position would fail
    // the checks on the foot point.
    click(0.2, 0.9);

    ASSERT_EQ(lines().size(), 3);
    EXPECT_FALSE(group->getChildList().contains(original));
    EXPECT_FALSE(registered(original));
    // The original has left the list, which moves the other line to index 0; the two halves were
    // appended after it.
    const auto first = lines()[1];
    const auto second = lines()[2];
    ASSERT_EQ(first->getPoint(0), a);
    const auto inserted = first->getPoint(1);
    ASSERT_EQ(second->getPoint(0), inserted);
    ASSERT_EQ(second->getPoint(1), b);
    // The new point belongs to both halves. The end b belongs to the second half and the other
    // line, so a count of 3 would mean that the removed original still holds it.
    EXPECT_EQ(inserted->getParentList().size(), 2);
    EXPECT_EQ(b->getParentList().size(), 2);
    EXPECT_TRUE(registered(first) && registered(second) && registered(inserted));
    EXPECT_EQ(points().size(), 4);

    // The foot of the perpendicular from the click, at height 0.
    const QPointF c = snapped(0.2, 0.9);
    const QPointF d(10, 6);
    // Fraction of the way from a to b: the dot product of (click - a) and (b - a), divided by the
    // squared length 100 + 36 = 136. For the unrounded click this is (5.2 * 10 + 2.9 * 6) / 136,
    // about 0.51.
    const double t = ((c.x() + 5) * d.x() + (c.y() + 2) * d.y()) / (d.x() * d.x() + d.y() * d.y());
    const cv::Mat_<double> n = inserted->getPosition();
    EXPECT_NEAR(n(0), -5 + t * d.x(), 1e-12);
    EXPECT_NEAR(n(1), -2 + t * d.y(), 1e-12);
    EXPECT_EQ(n(2), 0.0);
    // The cross product with the line's direction is zero only for a point on the line, which
    // checks the result without relying on t.
    EXPECT_NEAR((n(0) + 5) * d.y() - (n(1) + 2) * d.x(), 0.0, 1e-12);

    // One undo step joins the two halves again, with the same points.
    ASSERT_EQ(model.getEntries().size(), 1);
    EXPECT_EQ(model.getLastEntry()->getType(), GraphRestore::Add);
    ASSERT_TRUE(model.restoreLast(&model));
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines().contains(original));
    EXPECT_EQ(original->getPoint(0), a);
    EXPECT_EQ(original->getPoint(1), b);
    EXPECT_TRUE(registered(original));
    EXPECT_FALSE(registered(inserted));
    // Undo must repair the parent links as well; a leftover half in this list would keep a removed
    // line attached to the point.
    EXPECT_EQ(a->getParentList(), QList<std::shared_ptr<Element>>{original});
    EXPECT_EQ(b->getParentList().size(), 2);
    EXPECT_EQ(points().size(), 3);
}

TEST_F(EditFixture, InsertPointBesideEveryLineChangesNothing)
{
    line(0, 0, 4, 0);
    useTool(1045);
    // Six units away from the line, too far to pick it.
    click(2, 6);
    EXPECT_EQ(controller.getMode(), 1045);
    EXPECT_EQ(lineSet(), "(0,0)-(4,0)");
    // A press that changes nothing must not leave an undo step either.
    EXPECT_TRUE(model.getEntries().isEmpty());
}

TEST_F(EditFixture, MergeChoosesTheOuterEndPoints)
{
    const struct {
        const char *name;
        // The first line runs from p0 to p1, the second from q0 to q1. Equal coordinates within a
        // row stand for one shared point object.
        QPointF p0, p1, q0, q1;
        // The only line left afterwards, written as lineSet() prints it, with its ends in text
        // order whatever the line's direction.
        std::string merged;
    } cases[] = {
        // Joined end to end, in each of the four ways (shared point dropped).
        {"p1 = q0", {0, 0}, {4, 0}, {4, 0}, {4, 3}, "(0,0)-(4,3)"},
        {"q0 = p0", {0, 0}, {4, 0}, {0, 0}, {0, 3}, "(0,3)-(4,0)"},
        {"q1 = p0", {0, 0}, {4, 0}, {0, 3}, {0, 0}, "(0,3)-(4,0)"},
        {"q1 = p1", {0, 0}, {4, 0}, {4, 3}, {4, 0}, "(0,0)-(4,3)"},
        // Separate lines: the longest connection, (p0, q1) here.
        {"apart", {0, 0}, {2, 0}, {5, 1}, {9, 1}, "(0,0)-(9,1)"},
        // Ties go to the earlier pair: (p0, q0) before (p0, q1) ...
        {"tie p0", {0, 0}, {1, 0}, {5, 3}, {5, -3}, "(0,0)-(5,3)"},
        // ... and (p1, q0) before (p1, q1).
        {"tie p1", {1, 0}, {0, 0}, {5, 3}, {5, -3}, "(0,0)-(5,3)"},
    };
    // For the row "apart" the connections measure about 5.10 (p0, q0), 9.06 (p0, q1), 3.16 (p1,
    // q0) and 7.07 (p1, q1). In the tie rows both connections from (0,0) measure about 5.83 and
    // both from (1,0) measure 5, so only the order of comparison decides.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        // Drops the entry left by the previous case, so that the count of one below covers this
        // merge alone.
        model.clearEntries();
        auto p0 = point(c.p0.x(), c.p0.y());
        auto p1 = point(c.p1.x(), c.p1.y());
        auto first = line(p0, p1);
        // Reuses the object of p0 or p1 where the coordinates match. A new point at the same place
        // would leave the lines unjoined.
        std::shared_ptr<ElementVecPoint> q0 = c.q0 == c.p0 ? p0 : c.q0 == c.p1 ? p1 : point(c.q0.x(), c.q0.y());
        std::shared_ptr<ElementVecPoint> q1 = c.q1 == c.p0 ? p0 : c.q1 == c.p1 ? p1 : point(c.q1.x(), c.q1.y());
        auto second = line(q0, q1);
        useTool(1046);
        // The middle of each line is clicked, away from its end points.
        click((c.p0.x() + c.p1.x()) / 2, (c.p0.y() + c.p1.y()) / 2);
        ASSERT_TRUE(tool()->isDragging());
        EXPECT_TRUE(first->isSelected());
        click((c.q0.x() + c.q1.x()) / 2, (c.q0.y() + c.q1.y()) / 2);
        EXPECT_EQ(lineSet(), c.merged);
        EXPECT_FALSE(registered(first));
        EXPECT_FALSE(registered(second));
        // A fresh tool, no tool element left under the sheet.
        EXPECT_EQ(controller.getMode(), 1046);
        EXPECT_FALSE(tool()->getElement());
        EXPECT_TRUE(base->getChildren(1046).isEmpty());
        // The merged line uses the picked lines' own point objects.
        const auto merged = lines().first();
        for (const auto &end : merged->points()) {
            EXPECT_TRUE(end == p0 || end == p1 || end == q0 || end == q1);
            // Only the merged line may hold its ends; a second parent would be one of the removed
            // lines.
            EXPECT_EQ(end->getParentList().size(), 1);
            EXPECT_TRUE(registered(end));
        }
        ASSERT_EQ(model.getEntries().size(), 1);
        EXPECT_EQ(model.getLastEntry()->getType(), GraphRestore::Add);
        EXPECT_EQ(model.getLastEntry()->element, merged);
    }
}

TEST_F(EditFixture, MergeReusesAnExistingLine)
{
    auto first = line(0, 0, 4, 0);
    auto second = line(first->getPoint(1), point(4, 3));
    // Closes the triangle. Merging the other two sides would give a line between the same two
    // points, so the tool has to keep this one instead of adding a double.
    auto existing = line(first->getPoint(0), second->getPoint(1));
    useTool(1046);
    click(2, 0);
    click(4, 1.5);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first(), existing);
    // The corner at (4,0) belonged to the two merged lines only and has gone with them.
    EXPECT_EQ(points().size(), 2);
    EXPECT_TRUE(noDoubledLine());
}

TEST_F(EditFixture, MergeUndoBringsBothLinesBack)
{
    auto first = line(0, 0, 4, 0);
    auto shared = first->getPoint(1);
    auto second = line(shared, point(4, 3));
    // Holds the shared point as well, so the merge may detach the point from the two picked lines
    // but must not remove it.
    auto third = line(shared, point(8, 0));
    useTool(1046);
    click(2, 0);
    click(4, 1.5);
    ASSERT_EQ(lineSet(), "(0,0)-(4,3) (4,0)-(8,0)");
    // The shared point stays with the third line.
    EXPECT_EQ(shared->getParentList(), QList<std::shared_ptr<Element>>{third});
    ASSERT_TRUE(model.restoreLast(&model));
    EXPECT_EQ(lineSet(), "(0,0)-(4,0) (4,0)-(4,3) (4,0)-(8,0)");
    EXPECT_TRUE(lines().contains(first) && lines().contains(second));
    EXPECT_EQ(first->getPoint(1), shared);
    EXPECT_EQ(second->getPoint(0), shared);
    // First, second and third line again. Undo has to attach the restored lines to the surviving
    // point object, not to a copy at the same place.
    EXPECT_EQ(shared->getParentList().size(), 3);
    EXPECT_EQ(points().size(), 4);
    EXPECT_TRUE(noDoubledLine());
    EXPECT_TRUE(registered(first) && registered(second));
}

TEST_F(EditFixture, MergeSecondPickOnEmptySpaceOrTheSameLineEndsTheMerge)
{
    // (-7,-7) is empty space, while (3,0) lies on the line already picked at (1,0), which cannot
    // be merged with itself.
    for (QPointF second : {QPointF(-7, -7), QPointF(3, 0)}) {
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        auto first = line(0, 0, 4, 0);
        useTool(1046);
        click(1, 0);
        ASSERT_TRUE(tool()->isDragging());
        click(second.x(), second.y());
        // The select tool took the press (and selected what lies there).
        EXPECT_NE(controller.getMode(), 1046);
        EXPECT_TRUE(base->getChildren(1046).isEmpty());
        EXPECT_EQ(lines(), QList<std::shared_ptr<ElementVecLine>>{first});
    }
}

TEST_F(EditFixture, ADoneGroupRefusesEveryEdit)
{
    auto l1 = line(0, 0, 4, 0);
    auto l2 = line(l1->getPoint(1), point(4, 4));
    group->setProcessStatus(2);
    for (int m : {1045, 1046, 1048}) {
        SCOPED_TRACE(m);
        useTool(m);
        // Has to be in place before the click, because the press opens a dialog that must be
        // accepted. It counts the dialogs and keeps the last one's text.
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        click(2, 0);
        EXPECT_EQ(answer.runs, 1);
        EXPECT_TRUE(answer.last.text.contains(QStringLiteral("already processed")));
        // The refusal keeps the tool active but leaves it without an element, so no half-started
        // edit remains.
        EXPECT_EQ(controller.getMode(), m);
        EXPECT_FALSE(tool()->getElement());
        EXPECT_EQ(lineSet(), "(0,0)-(4,0) (4,0)-(4,4)");
    }
}

} // namespace kvt_strategies_VectorEditStrategiesTest
