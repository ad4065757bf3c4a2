/*
 * Drives the tools that edit points and draw lines and curves, using mouse events on a sheet view.
 * While a line is being drawn it hangs under the sheet's base element and follows the pointer; the
 * click that finishes it moves it into the vector group and starts the next one at its end point.
 * The tests therefore look in both places, under the base for leftovers and in the group for
 * results. They also check that existing point objects are reused, which edits leave undo entries,
 * and when a press is handed on to the select tool.
 */
#include "strategies/VectorizerStrategies.h"

#include "VectorToolFixture.h"

#include "mvc/GraphRestore.h"

#include "curves/Curve.h"
#include "elements/vector/ElementVecCurve.h"

namespace kvt_strategies_VectorizerStrategiesTest {

using namespace viewtest;

inline namespace local {

struct DrawFixture : VectorScene {
    // The element given becomes the one the tool works on; without it the tool starts empty.
    void useTool(int toolMode, std::shared_ptr<Element> current = nullptr)
    {
        controller.setMode(toolMode, current);
    }
    std::shared_ptr<Strategy> tool() { return controller.getStrategy(); }
    // Sends press, release, double click, release, the order in which Qt delivers a double click.
    // The tool thus sees an ordinary press at the position before the double click itself.
    void doubleClick(double x, double y)
    {
        const QPoint at = viewer.getViewPos(QPointF(x, y));
        mouse(viewer.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        mouse(viewer.viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void moveTo(double x, double y)
    {
        mouse(viewer.viewport(), QEvent::MouseMove, viewer.getViewPos(QPointF(x, y)), Qt::NoButton, Qt::NoButton);
    }
    // Types of the undo entries in the order the model keeps them, so one comparison checks both
    // their number and their kind.
    QList<int> entryTypes() const
    {
        QList<int> out;
        for (const auto &entry : model.getEntries()) {
            out << entry->getType();
        }
        return out;
    }
    // The line held by the current tool, or null if it holds none or another type. After a chain
    // is closed this can be a finished line, so a result alone does not prove that drawing goes
    // on.
    std::shared_ptr<ElementVecLine> drawing() const
    {
        return std::dynamic_pointer_cast<ElementVecLine>(controller.getStrategy()->getElement());
    }
};

} // namespace

TEST_F(DrawFixture, ControllerMakesTheThreeTools)
{
    for (int m : {1042, 1043, 1044}) {
        useTool(m);
        ASSERT_TRUE(tool()) << m;
        EXPECT_EQ(tool()->getMode(), m);
        // Only these bits are required; a tool may support further view types.
        EXPECT_EQ(tool()->getViewTypes() & 0x43, 0x43);
    }
}

TEST_F(DrawFixture, ThreeClicksGiveTwoLinesSharingTheMiddlePoint)
{
    useTool(1043);
    click(0, 0);
    click(2, 0);
    click(2, 2);
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lineSet(), "(0,0)-(2,0) (2,0)-(2,2)");
    // Compares the objects: two separate points at (2,0) would print the same line set.
    EXPECT_EQ(lines()[0]->getPoint(1), lines()[1]->getPoint(0));
    EXPECT_EQ(lines()[0]->getPoint(1)->getParentList().size(), 2);
    // The third line follows the pointer under the shown sheet.
    const auto current = drawing();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->getParent(), base);
    EXPECT_EQ(current->getPoint(0), lines()[1]->getPoint(1));
    moveTo(5, 2);
    EXPECT_EQ(at(current->getPoint(1)), viewer.getScenePos(viewer.getViewPos(QPointF(5, 2)), true));
    // Finished lines are recorded as additions.
    EXPECT_EQ(entryTypes(), (QList<int>{GraphRestore::Add, GraphRestore::Add}));
    // A tool change removes the unfinished segment; the finished ones stay and
    // the last is selected.
    useTool(1018);
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(base->getChildren(1043).isEmpty());
    EXPECT_TRUE(lines()[1]->isSelected());
    // The unfinished segment started at this point and was its second parent. Removing the segment
    // has to detach it here too.
    EXPECT_EQ(lines()[1]->getPoint(1)->getParentList().size(), 1);
    // Dropping the unfinished segment adds no entry to the two additions.
    EXPECT_EQ(entryTypes().size(), 2);
}

TEST_F(DrawFixture, AFirstClickOnAGroupPointReusesIt)
{
    auto existing = line(0, 0, 2, 0);
    const auto corner = existing->getPoint(1);
    useTool(1043);
    click(2, 0);
    ASSERT_TRUE(drawing());
    EXPECT_EQ(drawing()->getPoint(0), corner);
    click(2, 3);
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines()[1]->getPoint(0), corner);
    // Two lines have four ends, and one point object serves as two of them, which leaves three.
    EXPECT_EQ(points().size(), 3);
}

TEST_F(DrawFixture, ClicksOntoTheStartOrAJoinedPointCancel)
{
    struct Row {
        const char *name;
        QPointF first, second;
    };
    // The group holds (0,0)-(2,0).
    const Row rows[] = {
        {"same group point", {0, 0}, {0, 0}},
        {"point joined to the start", {0, 0}, {2, 0}},
        {"new start, clicked again", {5, 5}, {5, 5}},
    };
    // Accepting the second click would give a line of zero length in the first and third rows, and
    // a double of the existing line in the second.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto &l : lines()) {
            model.removeElement(l, nullptr, true);
        }
        auto existing = line(0, 0, 2, 0);
        useTool(1043);
        click(row.first.x(), row.first.y());
        ASSERT_TRUE(drawing());
        click(row.second.x(), row.second.y());
        EXPECT_EQ(lines(), QList<std::shared_ptr<ElementVecLine>>{existing});
        EXPECT_TRUE(base->getChildren(1043).isEmpty());
        // A cancelled line that stayed attached to its start would show up as a second parent.
        EXPECT_EQ(existing->getPoint(0)->getParentList().size(), 1);
        EXPECT_EQ(existing->getPoint(1)->getParentList().size(), 1);
        // The press went on to the select tool, which took what lies there.
        EXPECT_NE(controller.getMode(), 1043);
    }
}

TEST_F(DrawFixture, AChainClosesOntoItsFirstPoint)
{
    useTool(1043);
    click(0, 0);
    click(3, 0);
    click(3, 3);
    click(0, 0);
    ASSERT_EQ(lines().size(), 3);
    // Four clicks but three points, because the last click takes up the first point object instead
    // of placing another at (0,0).
    EXPECT_EQ(points().size(), 3);
    const auto first = lines()[0]->getPoint(0);
    EXPECT_EQ(lines()[2]->getPoint(1), first);
    EXPECT_EQ(first->getParentList().size(), 2);
    // The controller restarted the tool with the last line, not drawing.
    EXPECT_EQ(controller.getMode(), 1043);
    EXPECT_EQ(tool()->getElement(), lines()[2]);
    EXPECT_FALSE(tool()->isDragging());
    EXPECT_EQ(entryTypes().size(), 3);
}

TEST_F(DrawFixture, ACurveEndsOnADoubleClickWithoutADuplicatePoint)
{
    useTool(1044);
    click(0, 0);
    click(2, 1);
    // With the two clicks before it this makes four presses, two of them at (4,0), yet the curve
    // must have three points.
    doubleClick(4, 0);
    ASSERT_EQ(group->getChildren(1044).size(), 1);
    auto curve = std::dynamic_pointer_cast<ElementVecCurve>(group->getChildren(1044).first());
    EXPECT_EQ(curve->getPolygon(), QPolygonF({QPointF(0, 0), QPointF(2, 1), QPointF(4, 0)}));
    EXPECT_FALSE(tool()->getElement());
    EXPECT_FALSE(tool()->isDragging());
    // Curves record no undo entry.
    EXPECT_TRUE(model.getEntries().isEmpty());
}

TEST_F(DrawFixture, ACurveEndsOnAGroupPoint)
{
    auto existing = line(4, 0, 4, 3);
    useTool(1044);
    click(0, 0);
    click(2, 1);
    // A single click is enough here: hitting a point that already belongs to the group ends the
    // curve there.
    click(4, 0);
    auto curve = std::dynamic_pointer_cast<ElementVecCurve>(group->getChildren(1044).first());
    ASSERT_EQ(curve->points().size(), 3);
    EXPECT_EQ(curve->points().last(), existing->getPoint(0));
    // The point now has the line and the curve as parents.
    EXPECT_EQ(existing->getPoint(0)->getParentList().size(), 2);
    EXPECT_FALSE(tool()->getElement());
}

TEST_F(DrawFixture, DraggingAPointPushesItsLinesAndTheRebuiltCurve)
{
    auto corner = point(2, 0);
    auto l1 = line(point(0, 0), corner);
    auto l2 = line(corner, point(2, 2));
    auto curve = std::dynamic_pointer_cast<ElementVecCurve>(make(1044));
    curve->addChild(point(0, 3));
    curve->addChild(corner);
    curve->addChild(point(4, 3));
    group->addChild(curve);
    // Called once all three points are attached, since the curve is computed from them.
    curve->updateCurve();
    model.updateElement(curve, true);

    // The point tool is started with the corner as its element, so the press below grabs that
    // point.
    useTool(1042, corner);
    QList<std::shared_ptr<Element>> pushed;
    QObject listening; // ends the connection with this scope
    QObject::connect(&model, &MVCModelBase::elementChangedSignal, &listening,
                     [&pushed](std::shared_ptr<Element> e) { pushed << e; });
    const QPoint grab = viewer.getViewPos(QPointF(2, 0));
    const QPoint to = viewer.getViewPos(QPointF(2.5, -1));
    mouse(viewer.viewport(), QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // The entry is there right after the press, before the point has moved.
    EXPECT_EQ(entryTypes(), QList<int>{GraphRestore::Change});
    // No button changes during a move, so the held left button appears only in the last argument.
    mouse(viewer.viewport(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Uses the pixel the events were sent to, so the comparison can be exact in spite of rounding.
    const QPointF moved = viewer.getScenePos(to, true);
    EXPECT_EQ(at(corner), moved);
    // The curve was rebuilt through the moved point.
    bool through = false;
    for (const cv::Mat &c : curve->getCurve()->getControlPoints()) {
        through = through || (c.at<double>(0) == moved.x() && c.at<double>(1) == moved.y());
    }
    EXPECT_TRUE(through);
    // The point and everything that holds it must be announced, or a view would keep showing the
    // old lines. The explicit conversions give the braced list a single element type, which the
    // loop needs.
    for (const std::shared_ptr<Element> &e : {std::shared_ptr<Element>(corner), std::shared_ptr<Element>(l1),
                                               std::shared_ptr<Element>(l2), std::shared_ptr<Element>(curve)}) {
        EXPECT_TRUE(pushed.contains(e)) << e->typeName().toStdString();
    }
    EXPECT_EQ(tool()->getHandleIndex(), 0);
}

TEST_F(DrawFixture, PointToolSwitchesToANearbyPointAndNeverCreatesOne)
{
    auto l1 = line(0, 0, 3, 0);
    useTool(1042);
    click(5, 5);
    EXPECT_NE(controller.getMode(), 1042); // nothing to edit: the select tool takes it
    useTool(1042, l1->getPoint(0));
    // The tool holds the point at (0,0), but the press is on the other end of the line, so it
    // changes to that point.
    click(3, 0);
    EXPECT_EQ(tool()->getElement(), l1->getPoint(1));
    EXPECT_EQ(points().size(), 2);
}

TEST_F(DrawFixture, ADoneGroupRefusesEveryPress)
{
    auto existing = line(0, 0, 2, 0);
    group->setProcessStatus(2);
    for (int m : {1042, 1043, 1044}) {
        SCOPED_TRACE(m);
        // The point tool gets an existing point to edit; the other two start empty. The click at
        // (0,0) hits that point in all three cases.
        useTool(m, m == 1042 ? std::shared_ptr<Element>(existing->getPoint(0)) : nullptr);
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        click(0, 0);
        EXPECT_EQ(answer.runs, 1);
        EXPECT_TRUE(answer.last.text.contains(QStringLiteral("already processed")));
        EXPECT_EQ(controller.getMode(), m);
        EXPECT_EQ(lines().size(), 1);
        EXPECT_TRUE(group->getChildren(1044).isEmpty());
        EXPECT_TRUE(base->getChildren(1043).isEmpty());
        // The refused press must not have moved the point.
        EXPECT_EQ(at(existing->getPoint(0)), QPointF(0, 0));
    }
}

TEST_F(DrawFixture, APressInAViewWithoutGroupCreatesOne)
{
    // Removes the group made by the scene's set-up, so that the press has to create a new one.
    for (const auto &g : base->getChildren(1041)) {
        model.removeElement(g, nullptr, true);
    }
    ASSERT_FALSE(getVectorizerGroup(&viewer, false));
    useTool(1042);
    click(1, 1);
    const auto created = getVectorizerGroup(&viewer, false);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->getParent(), base);
    EXPECT_TRUE(created->getChildList().isEmpty());
    EXPECT_NE(controller.getMode(), 1042); // the select tool took the press
    // Creating the group is not recorded as an undo step.
    EXPECT_TRUE(model.getEntries().isEmpty());
}

} // namespace kvt_strategies_VectorizerStrategiesTest
