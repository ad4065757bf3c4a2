/*
 * Drives the 2D view's controller with key presses, mouse events and mode changes, and checks
 * which tool ends up active and what happens to the elements. The controller has one current tool
 * (strategy), chosen by a mode number; it handles input itself, passes it to the tool or drops it.
 * Many tests put in a recording tool with install(), give it an element, and mark it as dragging
 * when that element is still being drawn. That flag makes the difference for Escape, undo and
 * presses in another view.
 */
#include "controller/MVCController2d.h"

#include "Scene2dFixture.h"
#include "strategies/SelectStrategy.h"

#include "ProjectManager.h"
#include "mvc/MVCHistoryViewDock.h"

#include "elements/ElementTile.h"
#include "ClassName.h"


#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>

namespace kvt_controller_MVCController2dTest {

using namespace viewtest;

TEST_F(Scene2d, StartsInSelectModeAndModesGiveTheirTools)
{
    EXPECT_EQ(controller.getMode(), 1018);
    ASSERT_TRUE(std::dynamic_pointer_cast<SelectStrategy>(controller.getStrategy()));
    EXPECT_EQ(controller.getStrategy()->getViewTypes(), 0xFFFFFF);
    EXPECT_FALSE(controller.getStrategy()->isLinePointEnabled());
    // These modes have no tool here: createStrategy() gives an empty pointer, which callers must
    // expect.
    for (int none : {1000, 1010, 1011, 1014, 1016, 1017, 1022, 1023, 1027, 1036, 1037, 1039, 1041, 1004, 1050}) {
        EXPECT_FALSE(controller.createStrategy(none)) << none;
    }
    EXPECT_EQ(controller.getCursor().shape(), Qt::ArrowCursor);
}

TEST_F(Scene2d, SetModeSignalsTheToolButtons)
{
    auto dist = placed(QRectF(0, 0, 10, 10));
    // With this element passed in, mode 1005 is signalled as 1018 although getMode() says 1005;
    // mode 1015 below is signalled as itself.
    controller.setMode(1005, dist);
    EXPECT_EQ(toolChanges, QList<int>{1018});
    EXPECT_EQ(controller.getMode(), 1005);
    toolChanges.clear();
    auto point = make(1015);
    base->addChild(point);
    controller.setMode(1015, point);
    EXPECT_EQ(toolChanges, QList<int>{1015});
    toolChanges.clear();
    controller.setMode(1018, nullptr);
    EXPECT_EQ(toolChanges, QList<int>{1018});
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::ArrowCursor);
    controller.setMode(1005, nullptr);
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::CrossCursor);
}

TEST_F(Scene2d, RubberBandsNeverSurviveAModeChange)
{
    auto band = make(1018);
    base->addChild(band);
    model.updateElement(band, false);
    // Makes sure the band was in the model, so that its absence afterwards is due to setMode().
    ASSERT_EQ(model.getElementsOfType(1018).size(), 1);
    controller.setMode(1005, nullptr);
    EXPECT_TRUE(model.getElementsOfType(1018).isEmpty());
    EXPECT_FALSE(inModel(band));
}

TEST_F(Scene2d, EscapeRemovesAHalfDrawnElementAndRestartsItsTool)
{
    auto dist = placed(QRectF(0, 0, 10, 10));
    auto child = make(1007);
    dist->addChild(child);
    auto tool = install(1005);
    tool->setElement(dist);
    // The dragging flag marks the element as half drawn; Escape then takes it out of the model,
    // and the mode is 1005 again afterwards.
    tool->setDragging(true);
    EXPECT_TRUE(keyPress(&viewer, Qt::Key_Escape));
    EXPECT_FALSE(inModel(dist));
    EXPECT_EQ(controller.getMode(), 1005);
    EXPECT_FALSE(dist->isSelected() || dist->isActive());
    EXPECT_TRUE(tool->keys.isEmpty()); // the tool never sees Escape

    // While editing Escape only clears the selection.
    auto edited = placed(QRectF(20, 0, 10, 10));
    edited->setSelected(true);
    auto editor = install(1005);
    editor->setElement(edited);
    // With no dragging set, the same key keeps the element and the tool's hold on it.
    keyPress(&viewer, Qt::Key_Escape);
    EXPECT_TRUE(inModel(edited));
    EXPECT_EQ(editor->getElement(), edited);
    EXPECT_FALSE(edited->isSelected());
}

TEST_F(Scene2d, DeleteKeepsElementsWithoutTheRemoveableFlag)
{
    // Clears just one of the default flags, so nothing but the missing REMOVEABLE can explain why
    // the element stays.
    auto kept = placed(QRectF(0, 0, 10, 10), Element::DEFAULT_FLAGS & ~Element::REMOVEABLE);
    auto tool = install(1005);
    tool->setElement(kept);
    kvtest::Answering answer([](QDialog &d) { d.reject(); });
    keyPress(&viewer, Qt::Key_Delete);
    EXPECT_TRUE(inModel(kept));
    EXPECT_EQ(controller.getMode(), 1018);
    // No question is asked for such an element; the controller has simply gone back to mode 1018.
    EXPECT_EQ(answer.runs, 0);

    auto doomed = placed(QRectF(20, 0, 10, 10));
    install(1005)->setElement(doomed);
    kvtest::Answering no([](QDialog &d) {
        d.findChild<QAbstractButton *>(QStringLiteral("pb_no"))->click();
    });
    keyPress(&viewer, Qt::Key_Delete);
    EXPECT_TRUE(inModel(doomed));
    // The tool is installed and given the element again, so the second Delete starts from the same
    // state as the refused one.
    install(1005)->setElement(doomed);
    kvtest::Answering yes([](QDialog &d) {
        d.findChild<QAbstractButton *>(QStringLiteral("pb_yes"))->click();
    });
    keyPress(&viewer, Qt::Key_Delete);
    EXPECT_FALSE(inModel(doomed));
    EXPECT_EQ(yes.runs, 1);
}

TEST_F(Scene2d, UndoRunsInTheHistoryDock)
{
    // The history is a model of its own, apart from the scene's, so undo has to reach it through
    // the dock that ProjectManager's lookup returns.
    MVCModelBase history;
    MVCHistoryViewDock dock;
    dock.setModel(&history);
    history.registerView(&dock);
    auto root = make(1000);
    history.updateElement(root, false);
    auto line = make(1005);
    line->setUndoable(true);
    root->addChild(line);
    history.notifyAdd(root, line);
    history.updateElement(line, true);
    ASSERT_FALSE(history.getEntries().isEmpty());
    auto manager = ProjectManager::getInstance();
    manager->setDockLookup([&dock](int number) -> QWidget * {
        return number == ProjectManager::DOCK_HISTORY ? &dock : nullptr;
    });
    EXPECT_TRUE(keyPress(&viewer, Qt::Key_Z, Qt::ControlModifier));
    // Ctrl is let go: Qt takes the application's keyboard state from the last
    // key press only, so a press without key or modifier says so.
    keyPress(&viewer, 0, Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    // The lookup captures the local dock by reference, so it is taken out before the dock goes out
    // of scope.
    manager->setDockLookup({});
    EXPECT_TRUE(history.getEntries().isEmpty());
    EXPECT_EQ(history.getElementByUuid(line->getUuid()), nullptr);
    // The dock is destroyed before the history, which must not keep it as a view.
    history.unregisterView(&dock);
}

TEST_F(Scene2d, UndoIsIgnoredWhileDragging)
{
    auto tool = install(1005);
    tool->setDragging(true);
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    // A QKeyEvent starts out accepted, so the flag is cleared first; otherwise the check could not
    // tell whether the controller had taken the key.
    undo.ignore();
    controller.keyPressEvent(&viewer, &undo);
    EXPECT_FALSE(undo.isAccepted());
    EXPECT_TRUE(tool->keys.isEmpty());
}

TEST_F(Scene2d, BTogglesTheLabelsOfAllTiles)
{
    EXPECT_TRUE(keyPress(&viewer, Qt::Key_B)); // no tiles: accepted all the same
    auto a = std::dynamic_pointer_cast<ElementTile>(make(1004));
    auto b = std::dynamic_pointer_cast<ElementTile>(make(1004));
    b->setLabelVisible(true);
    for (auto tile : {a, b}) {
        base->addChild(tile);
        model.updateElement(tile, false);
    }
    // Read before the key press, since the first tile's state decides for all: if it shows its
    // label, both labels go off, otherwise both go on.
    const bool first = model.getElementsOfType(1004).first()->getType() == 1004
        && std::dynamic_pointer_cast<ElementTile>(model.getElementsOfType(1004).first())->isLabelVisible();
    keyPress(&viewer, Qt::Key_B);
    EXPECT_EQ(a->isLabelVisible(), !first);
    EXPECT_EQ(b->isLabelVisible(), !first);
    EXPECT_TRUE(a->isVisible() && b->isVisible());
}

TEST_F(Scene2d, UnacceptedLeftPressFallsBackToTheSelectTool)
{
    auto tool = install(1005);
    // The installed tool counts the press without accepting it, which makes the controller leave
    // mode 1005.
    mouse(viewer.viewport(), QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(tool->presses, 1);
    EXPECT_EQ(controller.getMode(), 1018);
    auto select = std::dynamic_pointer_cast<SelectStrategy>(controller.getStrategy());
    ASSERT_TRUE(select);
    EXPECT_TRUE(select->getSelectElement()); // the same press reached the select tool
    // Ends the press begun above, so the select tool is not left in the middle of one.
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, QPoint(50, 50), Qt::LeftButton, Qt::NoButton);
}

TEST_F(Scene2d, RightClickRules)
{
    // Empty space while editing: the edit ends, the element's tool kind stays.
    auto dist = placed(QRectF(1000, 1000, 10, 10));
    auto tool = install(1005);
    tool->setElement(dist);
    // The element lies at 1000, 1000, away from the click, so the click counts as empty space.
    mouse(viewer.viewport(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(controller.getMode(), 1005);
    EXPECT_TRUE(toolChanges.contains(1005));
    EXPECT_EQ(tool->menus, 0);

    // Empty space with no element: back to selection.
    toolChanges.clear();
    install(1005);
    mouse(viewer.viewport(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(controller.getMode(), 1018);
    EXPECT_EQ(toolChanges.last(), 1018);

    // On the item of the tool's element: the tool's menu.
    auto shown = placed(QRectF(0, 0, 40, 40));
    // Brings the element into the visible part. Scene point 20, 20 is the middle of its 40 by 40
    // square, and getViewPos() turns it into the click position.
    viewer.fitInView();
    auto editor = install(1005);
    editor->setElement(shown);
    editor->menuResult = true;
    QMouseEvent click(QEvent::MouseButtonPress, viewer.getViewPos(QPointF(20, 20)), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    EXPECT_TRUE(controller.onContextMenu(&viewer, &click));
    EXPECT_EQ(editor->menus, 1);

    // The scan tool always gets its menu.
    auto scanTool = install(1031);
    // No element is set on this tool, yet a click anywhere must still open its menu.
    scanTool->menuResult = true;
    QMouseEvent anywhere(QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(controller.onContextMenu(&viewer, &anywhere));
    EXPECT_EQ(scanTool->menus, 1);
}

TEST_F(Scene2d, RightClickOnAnElementWithoutEditStartsItsTool)
{
    auto shown = placed(QRectF(0, 0, 40, 40));
    viewer.fitInView();
    QMouseEvent click(QEvent::MouseButtonPress, viewer.getViewPos(QPointF(20, 20)), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // Select mode with one element under the click: it is selected, activated
    // and handed to the tool of its type, whose element menu opens (closed
    // here as soon as it shows).
    bool menuShown = false;
    // The menu blocks inside onContextMenu() until it closes, so the closing must be queued
    // beforehand; the timer fires in the menu's own event loop.
    QTimer::singleShot(0, [&menuShown]() {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    EXPECT_TRUE(controller.onContextMenu(&viewer, &click));
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(shown->isSelected());
    EXPECT_TRUE(shown->isActive());
    EXPECT_EQ(controller.getMode(), 1005);
}

TEST_F(Scene2d, MessagesForThreeDViewsAndRefusedViews)
{
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    viewer.setViewType(MVCViewBase::WTYPE_3DVIEW);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    controller.mousePressEvent(&viewer, &press);
    // One message appears and the event stays unaccepted. The counter runs on, so the second case
    // below expects 2.
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("standard views only")));
    EXPECT_FALSE(press.isAccepted());

    viewer.setViewType(MVCViewBase::WTYPE_2DPANO);
    auto tool = install(1005);
    // The mask 3 does not cover the panorama view. A refused view keeps mode 1005 and the tool
    // sees no press, whereas a press the tool itself declines leads to mode 1018.
    tool->setViewTypes(3);
    QMouseEvent again(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    controller.mousePressEvent(&viewer, &again);
    EXPECT_EQ(answer.runs, 2);
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("This tool can not be used in this view.")));
    EXPECT_EQ(tool->presses, 0);
    EXPECT_EQ(controller.getMode(), 1005);
}

TEST_F(Scene2d, PressInAnotherViewWhileCreatingIsDropped)
{
    auto other = sheet();
    auto elsewhere = make(1005);
    // The element hangs under another sheet than the one in the viewer, and dragging says it is
    // unfinished, so a press here must not reach the tool.
    other->addChild(elsewhere);
    auto tool = install(1005);
    tool->setElement(elsewhere);
    tool->setDragging(true);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    controller.mousePressEvent(&viewer, &press);
    EXPECT_EQ(tool->presses, 0);
    EXPECT_FALSE(press.isAccepted());
    EXPECT_EQ(controller.getMode(), 1005);
}

// Every mode of the table makes a tool of the class it names, with the
// row's view types and snapping.
TEST(MVCController2dTest, ModeTableCreatesEveryTool)
{
    // Tools can be created without a scene, so no fixture is used. The loop follows the table, so
    // a row added there is checked without a change here.
    MVCController2d controller;
    for (const ToolModeRow &row : MVCController2d::modeTable()) {
        SCOPED_TRACE(row.toolClass);
        std::shared_ptr<Strategy> tool = controller.createStrategy(row.mode);
        // Stops the test on a null tool, which the checks below would dereference.
        ASSERT_TRUE(tool) << "mode " << row.mode;
        EXPECT_EQ(kvtest::className(*tool), row.toolClass);
        EXPECT_EQ(tool->getMode(), row.mode);
        EXPECT_EQ(tool->getViewTypes(), row.viewTypes);
        EXPECT_EQ(tool->isLinePointEnabled(), row.snapping);
    }
}

} // namespace kvt_controller_MVCController2dTest
