/*
 * Drives the scan tool with synthetic mouse and key events, in a sheet view and in a panorama
 * view, and checks which scans it offers at the cursor and which it opens, saves or drags. Most
 * tests share a fixture that swaps the controller's own tool for a subclass that records open and
 * save requests. Scans enter through the model, and a mouse move comes before the tool is asked
 * what it offers. Popup menus block until they close, so their answer is queued before the click
 * that opens them. In the fixture's default view, sheet (x, y) is project (x + 100, y - 20), and
 * expected values are converted between the two.
 */
#include "strategies/ScanStrategy.h"

#include "controller/Scene2dFixture.h"
#include "items/QGMarkerItem.h"
#include "items/QGScanItem.h"
#include "fullscreen/QFullScreenAdapter.h"
#include "viewer2d/MVCPanoViewer2d.h"

#include "LogCapture.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QtMath>

namespace kvt_strategies_ScanStrategyTest {

using namespace viewtest;

inline namespace local {

// A 4 x 4 motion without rotation; the position sits in the last column.
cv::Mat_<double> pose(double x, double y, double z)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// The scan tool with the two calls into other windows recorded.
class RecordingScanTool : public ScanStrategy
{
public:
    using ScanStrategy::ScanStrategy;
    QList<std::shared_ptr<ElementScan>> opened;
    QList<std::shared_ptr<ElementScan>> saved;

protected:
    void openPanorama(std::shared_ptr<ElementScan> scan) override { opened << scan; }
    // Reports success without writing a file, so the right-click path runs to its end.
    bool savePanorama(std::shared_ptr<ElementScan> scan) override
    {
        saved << scan;
        return true;
    }
};

// What a popup menu offered, and the entry a user picks (-1: closes it;
// with a text: the entry that starts with it).
struct MenuAnswer {
    QStringList offered;
    bool shown = false;
    // Call this before the event that opens the menu: the menu runs its own event loop, and the
    // zero timer fires inside it. The timer holds a pointer to this object, so the object has to
    // live until the timer has run. An index of 0 or more must name an existing entry.
    void pickLater(int index, const QString &startOfText = QString())
    {
        QTimer::singleShot(0, [this, index, startOfText]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // No popup is open, so shown stays false. Tests that expect no menu rely on this.
            if (!menu) {
                return;
            }
            shown = true;
            for (QAction *action : menu->actions()) {
                offered << action->text();
            }
            int pick = index;
            // A text takes precedence over the index. The first entry starting with it wins, so
            // "South" picks 1 from "North (8000x4000)", "South (6000x3000)"; without a match the
            // menu is closed.
            if (!startOfText.isEmpty()) {
                pick = -1;
                for (int i = 0; i < offered.size() && pick < 0; ++i) {
                    pick = offered[i].startsWith(startOfText) ? i : -1;
                }
            }
            if (pick < 0) {
                menu->close();
                return;
            }
            // The entry is made active and then confirmed with Return, as from the keyboard, which
            // also ends the menu's event loop.
            menu->setActiveAction(menu->actions().at(pick));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
        });
    }
};

// A 2D scene in scan mode with the recording tool installed. A test that calls setMode again gets
// the controller's own tool and has to install a recorder anew if it needs one.
struct ScanToolFixture : Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        // A top sheet shifted against the project, so sheet and project
        // positions differ.
        cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
        // Sheet x is project x - 100 and sheet y is project y + 20, so a scan at project (140, 20)
        // shows at sheet (40, 40).
        m(0, 3) = -100;
        m(1, 3) = 20;
        base->setViewMatrix(m);
        // Standard-view sheets show every scan position.
        base->setStandardView(true);
        placed(QRectF(0, 0, 100, 100));
        viewer.fitInView();
        QApplication::processEvents();
        // setMode creates the controller's own tool, so the recording one has to be installed
        // after it.
        controller.setMode(1031, nullptr);
        tool = std::make_shared<RecordingScanTool>(&controller);
        controller.setStrategy(tool);
    }
    // A scan in the model; `sheet` is its position on the shown sheet.
    std::shared_ptr<ElementScan> addScan(const QString &name, QPointF sheet, int status, int job = 0)
    {
        auto scan = std::dynamic_pointer_cast<ElementScan>(make(1031));
        scan->setName(name);
        scan->setScanID(nextId++);
        // Undoes the shift of the view matrix: sheet (40, 40) is stored as project (140, 20). The
        // height of 1.5 does not affect the sheet position.
        scan->setMotion(pose(sheet.x() + 100, sheet.y() - 20, 1.5));
        scan->setRegStatus(status);
        scan->setProcessStatus(job);
        // Comes after the setters, so the views are told about a scan whose name, position and
        // status are complete.
        model.updateElement(scan, false);
        return scan;
    }
    QPoint at(QPointF sheet) { return viewer.getViewPos(sheet); }
    void press(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(viewer.viewport(), QEvent::MouseButtonPress, p, button, button);
    }
    void release(QPoint p) { mouse(viewer.viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void hover(QPoint p) { mouse(viewer.viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    QList<std::shared_ptr<ElementScan>> offeredAt(QPoint p)
    {
        // What the tool offers belongs to the last cursor position, so the move has to come before
        // the question.
        hover(p);
        return tool->getScansAtCursor();
    }
    // The names of the scans offered, sorted (the model's order is its own).
    QStringList namesAt(QPoint p)
    {
        QStringList names;
        for (const auto &scan : offeredAt(p)) {
            names << scan->getName();
        }
        names.sort();
        return names;
    }

    std::shared_ptr<RecordingScanTool> tool;
    // Ids count up in the order scans are added: the first scan of a test is 41, the second 42.
    // The log check in the chooser test depends on this.
    qint64 nextId = 41;
};

} // namespace

// The scans share one position, so status, processing state and point order alone decide which of
// them are offered. The second half changes the sheet instead, so that scans with a suitable
// status lose their marker.
TEST_F(ScanToolFixture, OnlyRegisteredProcessedScansWithAMarkerHereAreOffered)
{
    const QPointF p(40, 40);
    auto registered = addScan("Registered", p, ElementScan::REG_REGISTERED);
    addScan("Unregistered", p, ElementScan::REG_GPS);
    addScan("Virtual waiting", p, ElementScan::REG_VIRTUAL, 0);
    // Differs from the virtual scan above by its finished job alone, which is what makes a virtual
    // scan available.
    auto processed = addScan("Virtual processed", p, ElementScan::REG_VIRTUAL, ElementProcessable::JOB_DONE);
    auto unordered = addScan("Unordered points", p, ElementScan::REG_REGISTERED);
    unordered->setRectLinear(false);
    // The point order was changed after addScan had already announced the scan, so the model is
    // told again.
    model.updateElement(unordered, false);
    auto origin = addScan("Origin", p, ElementScan::REG_ORIGIN);

    EXPECT_EQ(namesAt(at(p)), (QStringList{"Origin", "Registered", "Virtual processed"}));
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(offeredAt(at(QPointF(80, 80))).isEmpty());
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::CrossCursor);

    // A scan the shown section does not use has no marker here and is not
    // offered either.
    base->setStandardView(false);
    base->getUsedScans() << registered->getScanID();
    // The view is emptied and given its base again after the list of used scans has changed; the
    // scans are then announced once more so that the view decides anew which of them get a marker.
    viewer.clearViewBase();
    viewer.setBaseElement(base);
    for (const auto &scan : {registered, processed, origin}) {
        model.updateElement(scan, false);
    }
    EXPECT_EQ(namesAt(at(p)), QStringList{"Registered"});
}

// The tool compares the squared distance in sheet units with ten times the view resolution, so the
// reach in pixels depends on the zoom: at 0.1 units per pixel it is sqrt(1) / 0.1 = 10 pixels, at
// 0.4 it is sqrt(4) / 0.4 = 5.
TEST_F(ScanToolFixture, PickRadiusIsTheRootOfTenResolutions)
{
    const QPointF p(50, 50);
    auto scan = addScan("S", p, ElementScan::REG_REGISTERED);
    for (int zoom = 0; zoom < 3; ++zoom) {
        const double r = viewer.getViewResolution();
        SCOPED_TRACE(r);
        int reach = -1;
        for (int dx = 0; dx < 60; ++dx) {
            const QPoint mouse = at(p) + QPoint(dx, 0);
            // The distance is taken from the pixel really hovered, because converting to whole
            // view pixels moves the position a little.
            const QPointF sheet = viewer.getScenePos(mouse, false);
            const double d2 = (sheet.x() - p.x()) * (sheet.x() - p.x()) + (sheet.y() - p.y()) * (sheet.y() - p.y());
            const bool offered = !offeredAt(mouse).isEmpty();
            ASSERT_EQ(offered, d2 < 10 * r) << dx;
            if (offered) {
                reach = dx;
            }
        }
        // The reach in pixels is sqrt(10 r) / r, within a pixel.
        EXPECT_NEAR(reach, std::sqrt(10 * r) / r, 1.5);
        // Zooms out, so the next round runs with a coarser resolution and a shorter reach in
        // pixels.
        key(&viewer, Qt::Key_Minus);
    }
}

TEST_F(ScanToolFixture, TwoMarkersInReachGiveTheChooserAndTheChosenScanOpens)
{
    auto config = ConfigFileHandler::getInstance();
    config->setBool(QStringLiteral("PanoramaOpenPlanar"), false);
    config->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Distance"));
    auto north = addScan("North", QPointF(30, 30), ElementScan::REG_REGISTERED);
    // One screen pixel to the right of North, so both markers are within reach of the same click
    // at this zoom.
    auto south = addScan("South", QPointF(30, 30) + QPointF(viewer.getViewResolution(), 0), ElementScan::REG_EXTERN);
    south->setPanoCols(6000);
    south->setPanoRows(3000);

    // Closing the chooser opens nothing.
    MenuAnswer closed;
    closed.pickLater(-1);
    press(at(QPointF(30, 30)));
    release(at(QPointF(30, 30)));
    EXPECT_TRUE(closed.shown);
    EXPECT_TRUE(tool->opened.isEmpty());
    // The click uses up the offered scans even when nothing was chosen; a new mouse move is needed
    // to fill the list again.
    EXPECT_TRUE(tool->getScansAtCursor().isEmpty());
    EXPECT_EQ(controller.getMode(), 1031);

    MenuAnswer chosen;
    // Picked by text because the order of the entries follows the model and is not fixed.
    chosen.pickLater(0, QStringLiteral("South"));
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    press(at(QPointF(30, 30)));
    release(at(QPointF(30, 30)));
    EXPECT_TRUE(chosen.shown);
    chosen.offered.sort();
    // North was given no panorama size, so its entry shows the size a new scan reports; South
    // shows the one set above.
    EXPECT_EQ(chosen.offered, (QStringList{QStringLiteral("North (8000x4000)"), QStringLiteral("South (6000x3000)")}));
    ASSERT_EQ(tool->opened, QList<std::shared_ptr<ElementScan>>{south});
    EXPECT_EQ(south->getMaxVisRows(), 4096);
    EXPECT_EQ(south->getMaxVisCols(), 8192);
    EXPECT_FALSE(south->isOpenPlanar());
    EXPECT_EQ(south->getRenderTypes(), qvdefs::QString2PanoRenderType(QStringLiteral("Distance")));
    // Makes sure the two names stand for different render types; otherwise the check before it
    // could pass without the setting being used.
    EXPECT_NE(south->getRenderTypes(), qvdefs::QString2PanoRenderType(QStringLiteral("Reflectivity")));
    EXPECT_TRUE(log.contains(QStringLiteral("Scan On Pos: 42")));
    EXPECT_EQ(north->getMaxVisRows(), 0) << "the other scan is left alone";
    EXPECT_TRUE(tool->getScansAtCursor().isEmpty());

    // One scan in reach opens without a chooser.
    config->setBool(QStringLiteral("PanoramaOpenPlanar"), true);
    auto lone = addScan("Lone", QPointF(70, 70), ElementScan::REG_REGISTERED);
    MenuAnswer none;
    none.pickLater(0);
    press(at(QPointF(70, 70)));
    release(at(QPointF(70, 70)));
    // Lets the queued answer run while its object still exists. With no popup open it leaves shown
    // at false.
    QApplication::processEvents();
    EXPECT_FALSE(none.shown);
    EXPECT_EQ(tool->opened.last(), lone);
    EXPECT_TRUE(lone->isOpenPlanar());
}

TEST_F(ScanToolFixture, RightClickOffersSavePanoramaOrReturnsFalse)
{
    auto scan = addScan("S", QPointF(30, 30), ElementScan::REG_REGISTERED);
    MenuAnswer answer;
    answer.pickLater(0);
    // The event is built by hand because the handlers are called directly here and their return
    // value is checked.
    QMouseEvent click(QEvent::MouseButtonPress, at(QPointF(30, 30)), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(controller.onContextMenu(&viewer, &click));
    EXPECT_EQ(answer.offered, QStringList{QStringLiteral("Save panorama")});
    EXPECT_EQ(tool->saved, QList<std::shared_ptr<ElementScan>>{scan});

    // Closed without a choice: false, nothing saved.
    MenuAnswer closed;
    closed.pickLater(-1);
    // Asks the tool itself, so the controller does not react to the false result and the tool
    // stays in place for the next step.
    EXPECT_FALSE(tool->onContextMenu(&viewer, &click));
    EXPECT_TRUE(closed.shown);
    EXPECT_EQ(tool->saved.size(), 1);

    // No scan under the click: false without a menu, and the controller
    // falls back to the select tool.
    MenuAnswer none;
    none.pickLater(0);
    press(at(QPointF(80, 80)), Qt::RightButton);
    QApplication::processEvents();
    EXPECT_FALSE(none.shown);
    EXPECT_EQ(controller.getMode(), 1018);
}

TEST_F(ScanToolFixture, HeldVirtualScanIsDraggedKeepingItsDepth)
{
    // A top sheet (depth: project z) and a front sheet (sheet x is project
    // x, sheet y is project z, the depth is project y).
    cv::Mat_<double> top = pose(5, -3, 0);
    // Maps project (20, 7, 30) to sheet (25, 30) with depth -7, where the top view gives sheet
    // (25, 4) with depth 30. A drag on the front sheet therefore changes project x and z and has
    // to leave y alone.
    cv::Mat_<double> front = cv::Mat_<double>::zeros(4, 4);
    front(0, 0) = 1;
    front(1, 2) = 1;
    front(2, 1) = -1;
    front(3, 3) = 1;
    front(0, 3) = 5;
    struct Case {
        const char *what;
        cv::Mat_<double> view;
        int projection;
        int depthAxis; // the project axis that must not change
    } cases[] = {{"top view", top, 1, 2}, {"front view", front, 16, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        base->setViewMatrix(c.view);
        base->setViewProjection(c.projection);
        auto scan = std::dynamic_pointer_cast<ElementScan>(make(1031));
        scan->setName("Virtual");
        scan->setMotion(pose(20, 7, 30));
        scan->setRegStatus(ElementScan::REG_VIRTUAL);
        scan->setScanID(9);
        // The scan gets its own index, so the test can read back the entry that the drag rewrites
        // for id 9.
        auto index = std::make_shared<zrd::ZRDx>();
        index->create(QStringLiteral("/tmp/scan-tool-index/project.zrdx"));
        scan->setZRDx(index);
        model.updateElement(scan, false);
        controller.setMode(1031, scan);
        tool = std::make_shared<RecordingScanTool>(&controller);
        // The element passed to setMode went to the tool that was just replaced, so the recording
        // tool is given it explicitly.
        tool->setElement(scan);
        controller.setStrategy(tool);
        const cv::Mat_<double> start = c.view * scan->getMotion();

        const QPoint grab = at(QPointF(start(0, 3), start(1, 3)));
        // The marker is grabbed by its distance in view pixels: (4, 3) is 5 pixels away and still
        // counts, (4, 4) is about 5.7 away and does not.
        EXPECT_EQ(tool->getHandle(&viewer, grab + QPoint(4, 3)), 1);
        EXPECT_EQ(tool->getHandle(&viewer, grab + QPoint(4, 4)), 0);
        hover(grab);
        EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::SizeAllCursor);

        const QPoint target = at(QPointF(60, 45));
        press(grab);
        // A stop on the way: the end position must follow from the last move and not add up the
        // separate steps.
        mouse(viewer.viewport(), QEvent::MouseMove, grab + QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
        mouse(viewer.viewport(), QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        release(target);
        const QPointF sheet = viewer.getScenePos(target, false);
        const cv::Mat_<double> moved = scan->getMotion();
        const cv::Mat_<double> end = c.view * moved;
        EXPECT_NEAR(end(0, 3), sheet.x(), 1e-9);
        EXPECT_NEAR(end(1, 3), sheet.y(), 1e-9);
        // Compared exactly: the depth must come through the conversion to the sheet and back
        // without rounding error.
        EXPECT_EQ(end(2, 3), start(2, 3)) << "the depth along the view direction stays";
        EXPECT_EQ(moved(c.depthAxis, 3), (c.depthAxis == 2 ? 30 : 7));
        EXPECT_EQ(moved(0, 0), 1) << "only the position moves";
        // The release ends the drag but not the hold: the tool keeps the scan and can drag it
        // again.
        EXPECT_EQ(tool->getHandleIndex(), 0);
        EXPECT_EQ(tool->getElement(), scan);
        // The scan index entry follows the pose (in memory).
        const cv::Mat_<double> stored = index->getScanMotion(9, cv::Mat_<double>::eye(4, 4));
        // Stops here on a wrong size, because cv::norm below throws when the sizes differ.
        ASSERT_EQ(stored.rows, 4);
        EXPECT_LT(cv::norm(stored - moved), 1e-9);
        EXPECT_TRUE(index->isVirtual(9));
        // The item follows.
        EXPECT_EQ(viewer.itemOf(scan)->transform().map(QPointF()), sheet);

        // A press beside the marker ends the tool: the select tool takes it
        // (and here hands the element under it to that element's tool).
        press(at(QPointF(90, 90)));
        release(at(QPointF(90, 90)));
        EXPECT_NE(controller.getMode(), 1031);
    }
}

// Just an unprocessed virtual scan can be moved. The tool accepts any scan through setElement and
// lets go of an unsuitable one at the next mouse move, without touching its pose.
TEST_F(ScanToolFixture, HeldScanThatCannotMoveIsDroppedOnTheNextHover)
{
    struct Case {
        const char *what;
        int status;
        int job;
    } cases[] = {
        {"registered scan", ElementScan::REG_REGISTERED, 0},
        {"processed virtual scan", ElementScan::REG_VIRTUAL, ElementProcessable::JOB_DONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto scan = addScan(c.what, QPointF(30, 30), c.status, c.job);
        tool->setElement(scan);
        hover(at(QPointF(80, 80)));
        EXPECT_EQ(tool->getElement(), nullptr);
        // Still the starting position: sheet x 30 plus the shift of 100.
        EXPECT_EQ(scan->getMotion()(0, 3), 130);
    }
}

TEST_F(ScanToolFixture, ClickOnAVirtualScanInTheSelectToolHandsItToTheScanTool)
{
    // Only virtual scans are selectable; a click on one starts the scan tool
    // holding it, which then drags it.
    auto fixed = addScan("Fixed", QPointF(-20, 20), ElementScan::REG_REGISTERED);
    auto scan = addScan("Virtual", QPointF(-20, 60), ElementScan::REG_VIRTUAL);
    // Zoomed out so that the scans beside the sheet's other element lie
    // inside the viewport (no auto-scroll while dragging).
    for (int i = 0; i < 3; ++i) {
        key(&viewer, Qt::Key_Minus);
    }
    // Checks the precondition of the drag below: its end point, the farthest out, has to be
    // visible already.
    ASSERT_TRUE(viewer.viewport()->rect().contains(at(QPointF(-30, 70))));
    controller.setMode(1018, nullptr);
    press(at(QPointF(-20, 20)));
    release(at(QPointF(-20, 20)));
    // The click on the registered scan neither selects it nor leaves the select tool.
    EXPECT_EQ(controller.getMode(), 1018);
    EXPECT_FALSE(fixed->isSelected());

    press(at(QPointF(-20, 60)));
    release(at(QPointF(-20, 60)));
    ASSERT_EQ(controller.getMode(), 1031);
    ASSERT_EQ(controller.getStrategy()->getElement(), scan);
    EXPECT_TRUE(scan->isSelected());
    auto *item = qobject_cast<QGScanItem *>(viewer.itemOf(scan));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getMarker()->getMarkerType(), 0x20000u) << "selected virtual scan";

    // This drag begins with a fresh press on the marker; the click before it merely handed the
    // scan over.
    drag(viewer.viewport(), {at(QPointF(-20, 60)), at(QPointF(-25, 65)), at(QPointF(-30, 70))});
    const QPointF sheet = viewer.getScenePos(at(QPointF(-30, 70)), false);
    // Back from sheet to project coordinates, the reverse of the view matrix set up in the
    // fixture.
    EXPECT_NEAR(scan->getMotion()(0, 3), sheet.x() + 100, 1e-9);
    EXPECT_NEAR(scan->getMotion()(1, 3), sheet.y() - 20, 1e-9);
    EXPECT_EQ(scan->getMotion()(2, 3), 1.5);
}

// In the panorama of a scan, the markers of the neighbouring scans are
// picked at their panorama pixels; the shown scan itself is never offered.
TEST(ScanToolPanoramaTest, NeighboursArePickedAtTheirPanoramaPixels)
{
    MVCModelBase model;
    MVCController2d controller;
    MVCPanoViewer2d viewer;
    // Built by hand without the sheet fixture: the viewer needs the model, the controller and its
    // registration with the model before it receives scans.
    controller.setModel(&model);
    viewer.setModel(&model);
    viewer.setController(&controller);
    model.registerView(&viewer);
    controller.attachView(&viewer);
    viewer.resize(400, 300);
    viewer.show();

    auto makeScan = [&](const QString &name, const cv::Mat_<double> &motion) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(make(1031));
        scan->setName(name);
        scan->setMotion(motion);
        scan->setRegStatus(ElementScan::REG_REGISTERED);
        // The panorama size sets the pixel grid: 800 columns for the full turn and 400 rows from
        // top to bottom. The positions expected below are worked out from it.
        scan->setPanoCols(800);
        scan->setPanoRows(400);
        return scan;
    };
    // The shown scan at the origin; "Behind" 10 m along -x (azimuth pi:
    // column 800 - 1 - 400 = 399, row 200), "Above" 10 m along x and 10 m up
    // (column 799, row floor(400 * 0.25 + 0.5) = 100).
    auto shown = makeScan("Shown", pose(0, 0, 0));
    auto behind = makeScan("Behind", pose(-10, 0, 0));
    auto above = makeScan("Above", pose(10, 0, 10));
    // The base is set before the scans are announced, because the neighbours' markers are placed
    // relative to the shown scan.
    viewer.setBaseElement(shown);
    for (const auto &scan : {shown, behind, above}) {
        model.updateElement(scan, false);
    }
    // One scene unit is one panorama pixel, so fitting the view brings the columns and rows used
    // below into sight.
    viewer.scene()->setSceneRect(QRectF(0, 0, 800, 400));
    viewer.fitInView();
    QApplication::processEvents();
    controller.setMode(1031, nullptr);
    // The controller owns the tool; the plain pointer stays good because the mode does not change
    // again in this test.
    auto *tool = dynamic_cast<ScanStrategy *>(controller.getStrategy().get());
    ASSERT_TRUE(tool);

    auto offered = [&](QPointF pixel) {
        const QPoint at = viewer.getViewPos(pixel);
        mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        QStringList names;
        for (const auto &scan : tool->getScansAtCursor()) {
            names << scan->getName();
        }
        return names;
    };
    EXPECT_EQ(offered(QPointF(399, 200)), QStringList{"Behind"});
    EXPECT_EQ(offered(QPointF(799, 100)), QStringList{"Above"});
    // The shown scan would sit at (799, 0): it has no marker in its own panorama.
    EXPECT_TRUE(offered(QPointF(799, 0)).isEmpty());
    EXPECT_TRUE(offered(QPointF(200, 200)).isEmpty());
    // The viewer is destroyed before the model, which was given a plain pointer to it, so it is
    // taken off the model first.
    model.unregisterView(&viewer);
}

TEST_F(ScanToolFixture, SavePanoramaAsksTheProjectManagerForTheFirstScan)
{
    // The tool the controller makes, not the recording one.
    controller.setMode(1031, nullptr);
    auto scan = addScan("Hall_01", QPointF(30, 30), ElementScan::REG_REGISTERED);
    QStringList asked;
    // Stands in for the file dialog and records the caption and the proposed name. The provider is
    // set for the whole class and refers to a local list, so it is removed again before the test
    // ends.
    QFullScreenAdapter::setFileNameProvider(
        [&asked](QWidget *, const QString &caption, const QString &proposed, const QString &) {
            asked << caption << QFileInfo(proposed).fileName();
            return QString(); // cancelled
        });
    MenuAnswer answer;
    answer.pickLater(0);
    QMouseEvent click(QEvent::MouseButtonPress, at(QPointF(30, 30)), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // Choosing the entry counts as handled, so the result is true even though the file dialog was
    // cancelled.
    EXPECT_TRUE(controller.onContextMenu(&viewer, &click));
    QFullScreenAdapter::setFileNameProvider({});
    EXPECT_EQ(answer.offered, QStringList{QStringLiteral("Save panorama")});
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Save Image File as"), QStringLiteral("Hall_01.png")}));
    EXPECT_EQ(scan->getMaxVisRows(), 0) << "cancelled before anything changed";
}

} // namespace kvt_strategies_ScanStrategyTest
