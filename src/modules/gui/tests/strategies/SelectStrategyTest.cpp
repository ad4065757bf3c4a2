/*
 * Drives the select tool with synthetic mouse and key events and checks what ends up selected,
 * hidden or deleted. The fixture places three 40 by 40 squares, two overlapping and one apart, so
 * that a click or a frame can hit one or two of them by choice. Mouse input goes through the
 * viewport, while key events are handed straight to the controller's current strategy. The mode
 * number tells the outcome of a drag: one hit leads to 1005, two hits leave 1018 in place.
 */
#include "strategies/SelectStrategy.h"

#include "controller/Scene2dFixture.h"

#include "elements/ElementSelect.h"

namespace kvt_strategies_SelectStrategyTest {

using namespace viewtest;

inline namespace local {

struct SelectFixture : Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        a = placed(QRectF(0, 0, 40, 40));
        b = placed(QRectF(20, 20, 40, 40)); // overlaps a
        c = placed(QRectF(100, 0, 40, 40));
        // The squares must be placed before the view is fitted, because at() maps through the
        // view's current transform.
        viewer.fitInView();
        QApplication::processEvents();
    }
    QPoint at(double x, double y) { return viewer.getViewPos(QPointF(x, y)); }
    QList<std::shared_ptr<Element>> selected() { return model.getSelectedElements(); }
    std::shared_ptr<Element> a, b, c;
};

} // namespace

TEST_F(SelectFixture, AClickTakesOnlyTheFirstElement)
{
    // (30, 30) lies in the part shared by a (0 to 40) and b (20 to 60), so the click could take
    // either. The sum below accepts either one but not both.
    drag(viewer.viewport(), {at(30, 30)});
    EXPECT_EQ(controller.getMode(), 1005);
    ASSERT_TRUE(controller.getStrategy() == nullptr || controller.getStrategy()->getMode() == 1005);
    const int chosen = int(a->isActive()) + int(b->isActive());
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(selected().size(), 1);
    EXPECT_TRUE(model.getElementsOfType(1018).isEmpty());
}

TEST_F(SelectFixture, DragOverOneEditsItOverTwoSelectsBoth)
{
    // The frame from (90, -10) to (150, 50) encloses c and stays clear of b, which ends at x = 60.
    drag(viewer.viewport(), {at(90, -10), at(120, 20), at(150, 50)});
    EXPECT_EQ(controller.getMode(), 1005);
    EXPECT_TRUE(c->isActive() && c->isSelected());

    // The previous drag left mode 1005, so framing has to be switched on again.
    controller.setMode(1018, nullptr);
    drag(viewer.viewport(), {at(-10, -10), at(30, 30), at(70, 70)});
    EXPECT_EQ(controller.getMode(), 1018);
    EXPECT_TRUE(a->isSelected() && b->isSelected());
    EXPECT_FALSE(c->isSelected());

    // Shift adds the framed elements; without Shift the selection is replaced.
    drag(viewer.viewport(), {at(90, -10), at(150, 50)}, Qt::ShiftModifier);
    EXPECT_TRUE(a->isSelected() && b->isSelected());
    controller.setMode(1018, nullptr);
    drag(viewer.viewport(), {at(-10, -10), at(70, 70)});
    // This frame spans y from 10 to 30 and so crosses c without enclosing it.
    drag(viewer.viewport(), {at(90, 10), at(150, 20), at(160, 30)}, Qt::NoModifier);
    EXPECT_FALSE(a->isSelected() || b->isSelected());
}

TEST_F(SelectFixture, MirroredDragsSelectTheSame)
{
    // Both diagonals of one square, each in both directions, so width and height of the drawn
    // frame also come out negative.
    const QList<QList<QPoint>> drags = {
        {at(-10, -10), at(70, 70)}, {at(70, 70), at(-10, -10)}, {at(-10, 70), at(70, -10)}, {at(70, -10), at(-10, 70)}};
    for (const QList<QPoint> &path : drags) {
        // Without this a selection left by the previous path could satisfy the checks.
        controller.clearSelection();
        controller.setMode(1018, nullptr);
        drag(viewer.viewport(), {path[0], (path[0] + path[1]) / 2, path[1]});
        EXPECT_TRUE(a->isSelected() && b->isSelected()) << path[0].x() << "," << path[0].y();
        EXPECT_FALSE(c->isSelected());
    }
}

TEST_F(SelectFixture, CtrlShiftASelectsAllCtrlShiftHDoesNotHide)
{
    auto tool = controller.getStrategy();
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    tool->keyPressEvent(&viewer, &all);
    // A new QKeyEvent starts out accepted, so false means the handler ignored it although it
    // selected everything.
    EXPECT_FALSE(all.isAccepted());
    EXPECT_EQ(selected().size(), 3);

    QKeyEvent notHide(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    // All three are still selected here, so a wrongly matched Ctrl+H would hide them.
    tool->keyPressEvent(&viewer, &notHide);
    EXPECT_TRUE(a->isVisible() && b->isVisible() && c->isVisible());
    QKeyEvent hide(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
    tool->keyPressEvent(&viewer, &hide);
    EXPECT_TRUE(hide.isAccepted());
    EXPECT_FALSE(a->isVisible() || b->isVisible() || c->isVisible());
    EXPECT_FALSE(viewer.itemOf(a)->isVisible());
}

TEST_F(SelectFixture, DeleteRemovesRemoveableSelectedButNotRunningJobs)
{
    auto job = sheet();
    job->setFlags(Element::DEFAULT_FLAGS);
    job->setProcessable(true);
    job->setProcessStatus(ElementProcessable::JOB_RUNS);
    base->addChild(job);
    // Of the three selected elements c lacks the flag and the job is running, which leaves a as
    // the one to delete.
    c->setFlags(Element::DEFAULT_FLAGS & ~Element::REMOVEABLE);
    for (auto e : {a, c, std::static_pointer_cast<Element>(job)}) {
        e->setSelected(true);
    }
    auto tool = controller.getStrategy();
    {
        // The block ends the life of this answer before the one for "yes" is created.
        kvtest::Answering no([](QDialog &d) { d.findChild<QAbstractButton *>(QStringLiteral("pb_no"))->click(); });
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
        tool->keyPressEvent(&viewer, &del);
        EXPECT_FALSE(del.isAccepted());
        EXPECT_TRUE(inModel(a));
        // Answering "no" to the key still clears the selection, hence the second selecting loop.
        EXPECT_TRUE(selected().isEmpty());
    }
    for (auto e : {a, c, std::static_pointer_cast<Element>(job)}) {
        e->setSelected(true);
    }
    kvtest::Answering yes([](QDialog &d) { d.findChild<QAbstractButton *>(QStringLiteral("pb_yes"))->click(); });
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    controller.getStrategy()->keyPressEvent(&viewer, &del);
    EXPECT_TRUE(del.isAccepted());
    EXPECT_FALSE(inModel(a));
    EXPECT_TRUE(inModel(c));
    EXPECT_TRUE(inModel(job));
    EXPECT_TRUE(inModel(b));
}

TEST_F(SelectFixture, MenuDeleteSkipsRunningJobsAndNoChangesNothing)
{
    a->setSelected(true);
    b->setSelected(true);
    auto select = std::dynamic_pointer_cast<SelectStrategy>(controller.getStrategy());
    ASSERT_TRUE(select);
    {
        kvtest::Answering no([](QDialog &d) { d.findChild<QAbstractButton *>(QStringLiteral("pb_no"))->click(); });
        EXPECT_FALSE(select->deleteSelectionAsked());
        // Unlike the Delete key, a refused menu delete keeps both elements selected.
        EXPECT_EQ(selected().size(), 2);
    }
    kvtest::Answering yes([](QDialog &d) { d.findChild<QAbstractButton *>(QStringLiteral("pb_yes"))->click(); });
    EXPECT_TRUE(select->deleteSelectionAsked());
    EXPECT_FALSE(inModel(a) || inModel(b));
    EXPECT_TRUE(inModel(c));
}

TEST_F(SelectFixture, AMoveAfterALostReleaseDropsTheRectangle)
{
    // Counts the selection rectangles directly under the viewer's base element; each successful
    // cast adds 1.
    auto children = [this] {
        int n = 0;
        for (const auto &child : viewer.getBaseElement()->getChildList()) {
            n += std::dynamic_pointer_cast<ElementSelect>(child) != nullptr;
        }
        return n;
    };
    ASSERT_TRUE(viewer.getBaseElement());
    mouse(viewer.viewport(), QEvent::MouseButtonPress, at(90, -10), Qt::LeftButton, Qt::LeftButton);
    mouse(viewer.viewport(), QEvent::MouseMove, at(120, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(children(), 1);
    // No release arrives; the next move has no button held.
    mouse(viewer.viewport(), QEvent::MouseMove, at(150, 50), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(children(), 0);
    EXPECT_TRUE(model.getElementsOfType(1018).isEmpty());
    // The frame had grown to enclose c, so a drag finished normally would have selected it.
    EXPECT_FALSE(c->isSelected());
    // A late release changes nothing.
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, at(150, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(c->isSelected());
    EXPECT_EQ(children(), 0);
}

} // namespace kvt_strategies_SelectStrategyTest
