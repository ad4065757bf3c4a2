#include "viewer2d/MVCViewer2d.h"

#include "Viewer2dTestSupport.h"
#include "items/ItemTypeTable.h"
#include "items/QGBaseItem.h"
#include "defs/ElementTypes.h"

#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "elements/ElementScan.h"
#include "elements/ElementSelect.h"
#include "ClassName.h"


#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsScene>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>

namespace kvt_viewer2d_MVCViewer2dTest {

using namespace viewtest;

inline namespace local {

QPointF polar(double degrees, double length = 10)
{
    return QPointF(length * std::cos(qDegreesToRadians(degrees)), length * std::sin(qDegreesToRadians(degrees)));
}

struct ViewerFixture : ::testing::Test {
    void SetUp() override
    {
        viewer.resize(400, 300);
        viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
        viewer.setBaseElement(base);
        viewer.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        rects().clear();
    }
    TestViewer viewer;
    std::shared_ptr<ElementBaseSection> base = sheet();
};

void wheel(MVCViewer2d &viewer, int delta)
{
    const QPoint at = viewer.viewport()->rect().center();
    QWheelEvent event(at, viewer.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer.viewport(), &event);
}

} // namespace

TEST(MVCViewer2dSnapTest, ShiftSnapsToHorizontalVerticalAndDiagonal)
{
    const struct {
        QPointF in;
        QPointF out;
    } rows[] = {
        {{10, 3}, {10, 0}},    {{1, 10}, {0, 10}},    {{10, 8}, {10, 10}},   {{-10, -8}, {-10, -10}},
        {{-10, 1}, {-10, 0}},  {{0, -5}, {0, -5}},    {{3, -10}, {0, -10}},  {{-10, 9}, {-10, 10}},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(MVCViewer2d::snapToAngle(QPointF(), row.in), row.out) << row.in.x() << "," << row.in.y();
    }
    // Both sides of each border angle.
    const struct {
        double degrees;
        char kind; // h, v, d
    } sides[] = {{22.4, 'h'}, {22.6, 'd'}, {67.4, 'd'}, {67.6, 'v'}, {112.4, 'v'}, {112.6, 'd'},
                 {157.4, 'd'}, {157.6, 'h'}, {-22.4, 'h'}, {-67.6, 'v'}, {-157.6, 'h'}};
    const QPointF origin(3, -2);
    for (const auto &side : sides) {
        const QPointF p = origin + polar(side.degrees);
        const QPointF s = MVCViewer2d::snapToAngle(origin, p);
        SCOPED_TRACE(side.degrees);
        if (side.kind == 'h') {
            EXPECT_DOUBLE_EQ(s.y(), origin.y());
            EXPECT_DOUBLE_EQ(s.x(), p.x());
        } else if (side.kind == 'v') {
            EXPECT_DOUBLE_EQ(s.x(), origin.x());
            EXPECT_DOUBLE_EQ(s.y(), p.y());
        } else {
            EXPECT_DOUBLE_EQ(std::fabs(s.x() - origin.x()), std::fabs(s.y() - origin.y()));
        }
    }
}

TEST_F(ViewerFixture, ShiftSnapsOnlyWithConstrainAndAnOrigin)
{
    const QPoint at(250, 100);
    const QPointF free = viewer.getScenePos(at, true);
    viewer.setSnapOrigin(free + QPointF(-10, -3));
    systemKey(&viewer, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(viewer.getScenePos(at, true).y(), free.y() - 3);
    EXPECT_EQ(viewer.getScenePos(at, false), free);
    viewer.setSnapOrigin(QPointF());
    EXPECT_EQ(viewer.getScenePos(at, true), free);
    systemKey(&viewer, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

TEST_F(ViewerFixture, YAxisPointsUpAndViewPositionsRoundTrip)
{
    const QPointF a = viewer.getScenePos(QPoint(100, 50), false);
    const QPointF b = viewer.getScenePos(QPoint(100, 150), false);
    EXPECT_GT(a.y(), b.y());
    EXPECT_EQ(viewer.getViewPos(a), QPoint(100, 50));
    EXPECT_NEAR(viewer.getViewResolution(), 1.0, 1e-12);
    viewer.setUCSTransform(QTransform().scale(0.5, 0.5));
    viewer.setUCSEnabled(true);
    EXPECT_NEAR(viewer.getViewResolution(), 2.0, 1e-12);
}

TEST_F(ViewerFixture, WheelZoomLimitsAndHFitsTheCentralPart)
{
    box(base, QRectF(0, 0, 100, 50));
    viewer.updateElement(base->getChildList().last());
    viewer.fitInView();
    const QRectF items = viewer.scene()->itemsBoundingRect();
    const QRectF visible = viewer.getVisibleSceneRect();
    // 70 % of the extent fills the view (width-limited here: 400 x 300 view).
    EXPECT_NEAR(visible.width(), 0.7 * items.width(), 0.7 * items.width() * 0.03);
    EXPECT_NEAR(visible.center().x(), items.center().x(), 1);

    // Zooming out stops once the view is wider than 1.5 and higher than 2
    // times the scene.
    for (int i = 0; i < 40; ++i) {
        wheel(viewer, -120);
    }
    const QRectF far = viewer.getVisibleSceneRect();
    const QRectF s = viewer.scene()->sceneRect();
    EXPECT_TRUE(far.width() > 1.5 * s.width() && far.height() > 2 * s.height());
    const double before = viewer.getViewResolution();
    wheel(viewer, -120);
    EXPECT_DOUBLE_EQ(viewer.getViewResolution(), before);

    // Zooming in stops below 0.0001 units per pixel.
    for (int i = 0; i < 80; ++i) {
        wheel(viewer, 120);
    }
    const double finest = viewer.getViewResolution();
    EXPECT_LT(finest, 0.0001);
    EXPECT_GT(finest, 0.0001 / 1.25 - 1e-12);
    wheel(viewer, 120);
    EXPECT_DOUBLE_EQ(viewer.getViewResolution(), finest);

    // H fits again.
    key(&viewer, Qt::Key_H);
    EXPECT_NEAR(viewer.getVisibleSceneRect().width(), visible.width(), 1e-6 * visible.width() + 0.5);
}

TEST_F(ViewerFixture, ControlDragKeepsTheGrabbedPointUnderTheMouse)
{
    box(base, QRectF(0, 0, 2000, 2000));
    viewer.updateElement(base->getChildList().last());
    viewer.scene()->setSceneRect(viewer.scene()->itemsBoundingRect());
    QApplication::processEvents();
    viewer.centerOn(1000, 1000);
    keyPress(&viewer, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(viewer.isPanMode());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    const QPoint from(200, 150);
    const QPoint to(260, 110);
    mouse(viewer.viewport(), QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    const QPointF grabbed = viewer.getScenePos(from, false);
    mouse(viewer.viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewer.viewport(), &move);
    const QPointF now = viewer.getScenePos(to, false);
    EXPECT_NEAR(now.x(), grabbed.x(), 1.0);
    EXPECT_NEAR(now.y(), grabbed.y(), 1.0);
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    keyRelease(&viewer, Qt::Key_Control);
    EXPECT_FALSE(viewer.isPanMode());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A sheet's tiles far from a scan's marker (points in world coordinates
// under an identity header, the marker at the origin): the fit shows the
// tiles, and the marker stays within the scene's reach. Without tiles the
// markers count.
TEST_F(ViewerFixture, FitShowsTheTilesNotAFarScanMarker)
{
    struct Fixed : QGBaseItem {
        Fixed(int type, const QRectF &rect) : QGBaseItem(nullptr, type) { setBoundRect(rect); }
    };
    auto *tile = new Fixed(qvdefs::TYPE_TILE, QRectF(637000, 849000, 10, 10));
    auto *scan = new Fixed(qvdefs::TYPE_SCAN, QRectF(-0.5, -0.5, 1, 1));
    viewer.scene()->addItem(tile);
    viewer.scene()->addItem(scan);
    viewer.fitInView();
    const QRectF visible = viewer.getVisibleSceneRect();
    EXPECT_TRUE(visible.contains(QPointF(637005, 849005))) << visible.x() << " " << visible.y();
    EXPECT_LT(visible.width(), 100.0);
    EXPECT_TRUE(viewer.scene()->sceneRect().contains(QPointF(0, 0)));

    viewer.scene()->removeItem(tile);
    delete tile;
    viewer.fitInView();
    EXPECT_TRUE(viewer.getVisibleSceneRect().contains(QPointF(0, 0)));
    viewer.scene()->removeItem(scan);
    delete scan;
}

// A view opens showing the whole of its sheet, whatever its shape: a side
// view of a survey is kilometres wide and a few hundred metres high, many
// times wider than the window at one pixel a metre, a top view taller than
// it; a small sheet is enlarged. Each case is checked against the sheet's
// corners and the scale that fits the sheet into the viewport. The H key
// (fitInView) still fits the central part.
TEST_F(ViewerFixture, OpeningFitShowsTheWholeSheetMuchWiderOrTallerThanTheWindow)
{
    struct Fixed : QGBaseItem {
        Fixed(int type, const QRectF &rect) : QGBaseItem(nullptr, type) { setBoundRect(rect); }
    };
    struct Case {
        const char *name;
        QRectF sheet;
        int columns; // tiles side by side
    };
    const Case cases[] = {
        {"front view 3.4 km x 240 m", QRectF(635600, 400, 3420, 240), 68},
        {"top view 3.4 km x 4.7 km", QRectF(635600, 848880, 3400, 4700), 17},
        {"a room 8 m x 5 m", QRectF(10, 20, 8, 5), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Fixed *> tiles;
        const double w = c.sheet.width() / c.columns;
        for (int k = 0; k < c.columns; ++k) {
            tiles.push_back(new Fixed(qvdefs::TYPE_TILE, QRectF(c.sheet.x() + k * w, c.sheet.y(), w, c.sheet.height())));
            viewer.scene()->addItem(tiles.back());
        }
        viewer.fitSheetInView();
        QApplication::processEvents();
        const QRectF visible = viewer.mapToScene(viewer.viewport()->rect()).boundingRect();
        for (const QPointF &corner : {c.sheet.topLeft(), c.sheet.topRight(), c.sheet.bottomLeft(), c.sheet.bottomRight()}) {
            EXPECT_TRUE(visible.contains(corner)) << corner.x() << " " << corner.y() << " not in " << visible.x() << " "
                                                  << visible.y() << " " << visible.width() << " x " << visible.height();
        }
        const QRect vp = viewer.viewport()->rect();
        const double fit = std::max(c.sheet.width() / vp.width(), c.sheet.height() / vp.height());
        EXPECT_NEAR(viewer.getViewResolution(), fit, 0.05 * fit);
        // A fit while hidden is done again, of the same kind, once shown.
        viewer.hide();
        viewer.fitSheetInView();
        viewer.show();
        QApplication::processEvents();
        EXPECT_NEAR(viewer.getViewResolution(), fit, 0.05 * fit);
        for (Fixed *tile : tiles) {
            viewer.scene()->removeItem(tile);
            delete tile;
        }
    }
}

// A view fitted while hidden (a layout window opened again behind another
// one after its job ran) fits again when it is shown at its real size,
// instead of keeping the scale of the hidden widget's size.
TEST_F(ViewerFixture, FitWhileHiddenIsDoneAgainWhenShown)
{
    struct Fixed : QGBaseItem {
        Fixed(int type, const QRectF &rect) : QGBaseItem(nullptr, type) { setBoundRect(rect); }
    };
    viewer.hide();
    viewer.resize(40, 30);
    auto *tile = new Fixed(qvdefs::TYPE_TILE, QRectF(637000, 849000, 10, 10));
    viewer.scene()->addItem(tile);
    viewer.fitInView();
    viewer.resize(800, 600);
    viewer.show();
    QApplication::processEvents();
    const QRectF shownFit = viewer.getVisibleSceneRect();
    viewer.fitInView();
    const QRectF freshFit = viewer.getVisibleSceneRect();
    EXPECT_NEAR(shownFit.width(), freshFit.width(), 1e-6 * freshFit.width());
    EXPECT_NEAR(shownFit.center().x(), 637005, 0.5);
    EXPECT_NEAR(shownFit.center().y(), 849005, 0.5);
    viewer.scene()->removeItem(tile);
    delete tile;
}

// Resizing a view keeps what was at its centre there (a layout window made
// narrower when the next view opens beside it, or wider again). The centre
// is checked against the scene point that was under the viewport's middle
// pixel before, at a sheet far from the origin, growing and shrinking.
TEST_F(ViewerFixture, ResizeKeepsTheCentreInPlace)
{
    struct Fixed : QGBaseItem {
        Fixed(int type, const QRectF &rect) : QGBaseItem(nullptr, type) { setBoundRect(rect); }
    };
    auto *tile = new Fixed(qvdefs::TYPE_TILE, QRectF(637000, 849025, 25, 20));
    viewer.scene()->addItem(tile);
    const QSize sizes[] = {{1006, 786}, {654, 774}, {330, 377}, {900, 300}, {1006, 786}};
    viewer.resize(sizes[0]);
    viewer.show();
    QApplication::processEvents();
    viewer.fitInView();
    // Off the sheet's centre, as after a pan.
    viewer.centerOn(637010.5, 849036.25);
    QApplication::processEvents();
    for (const QSize &size : sizes) {
        SCOPED_TRACE(size.width());
        const QRect vp = viewer.viewport()->rect();
        const QPointF before = viewer.mapToScene(vp).boundingRect().center();
        const double pixel = viewer.getViewResolution();
        viewer.resize(size);
        QApplication::processEvents();
        const QPointF after = viewer.mapToScene(viewer.viewport()->rect()).boundingRect().center();
        EXPECT_NEAR(after.x(), before.x(), 1.5 * pixel);
        EXPECT_NEAR(after.y(), before.y(), 1.5 * pixel);
        // The scale stays.
        EXPECT_NEAR(viewer.getViewResolution(), pixel, 1e-6 * pixel);
    }
    viewer.scene()->removeItem(tile);
    delete tile;
}

// A view that still shows the whole sheet it opened with fits it again into
// its new size when its window is tiled anew; one the user zoomed, scrolled
// or fitted with the H key keeps its scale. Checked against the scale that
// fits the sheet into the viewport. A scan far beside the sheet gives the
// scroll bars a range.
TEST_F(ViewerFixture, OnlyAViewNobodyMovedFollowsItsSizeWithTheWholeSheet)
{
    struct Fixed : QGBaseItem {
        Fixed(int type, const QRectF &rect) : QGBaseItem(nullptr, type) { setBoundRect(rect); }
    };
    const QRectF sheet(637000, 849000, 30, 20);
    auto *tile = new Fixed(qvdefs::TYPE_TILE, sheet);
    auto *scan = new Fixed(qvdefs::TYPE_SCAN, QRectF(637100, 849000, 1, 1));
    viewer.scene()->addItem(tile);
    viewer.scene()->addItem(scan);
    const auto wholeSheet = [&] {
        const QRect vp = viewer.viewport()->rect();
        return std::max(sheet.width() / (vp.width() - 4), sheet.height() / (vp.height() - 4));
    };
    enum Move { Nothing, Wheel, ScrollBar, HKey };
    const struct {
        const char *what;
        Move move;
    } cases[] = {{"nobody moved it", Nothing}, {"zoomed with the wheel", Wheel},
                 {"scrolled with its scroll bar", ScrollBar}, {"fitted with H", HKey}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        viewer.resize(400, 300);
        QApplication::processEvents();
        viewer.fitSheetInView();
        QApplication::processEvents();
        EXPECT_NEAR(viewer.getViewResolution(), wholeSheet(), 0.01 * wholeSheet());
        if (c.move == Wheel) {
            wheel(viewer, 120);
        } else if (c.move == ScrollBar) {
            ASSERT_GT(viewer.horizontalScrollBar()->maximum(), viewer.horizontalScrollBar()->minimum());
            viewer.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else if (c.move == HKey) {
            QTest::keyClick(&viewer, Qt::Key_H);
        }
        QApplication::processEvents();
        EXPECT_EQ(viewer.showsOpeningFit(), c.move == Nothing);
        const QTransform before = viewer.transform();
        for (const QSize &size : {QSize(700, 250), QSize(260, 500)}) {
            viewer.resize(size);
            QApplication::processEvents();
            if (c.move == Nothing) {
                EXPECT_NEAR(viewer.getViewResolution(), wholeSheet(), 0.01 * wholeSheet());
            } else {
                EXPECT_EQ(viewer.transform(), before);
            }
        }
    }
    viewer.scene()->removeItem(tile);
    viewer.scene()->removeItem(scan);
    delete tile;
    delete scan;
}

// Every row of the item table and every condition on it.
TEST(MVCViewer2dItemsTest, WhichElementsAViewShows)
{
    struct Case {
        const char *what;
        int viewType;
        int viewProjection;
        int baseType; // 1008 sheet, or an unrolled section code
        int type;
        int flags;
        int ownProjection;
        int parent; // 0 the view's base, 1 another sheet, 2 a standard-view sheet, 3 none
        bool standardSection;
        bool shown;
    };
    const int F = Element::DEFAULT_FLAGS;
    const int M = F | Element::MULTIVIEWABLE;
    const Case cases[] = {
        {"distance on its sheet", 2, 1, 1008, 1005, F, 0, 0, false, true},
        {"distance of another sheet", 2, 1, 1008, 1005, F, 0, 1, false, false},
        {"multiviewable distance of another sheet", 2, 1, 1008, 1005, M, 0, 1, false, true},
        {"hideable distance", 2, 1, 1008, 1005, F | Element::HIDEABLE, 0, 0, false, false},
        {"type without row", 2, 1, 1008, 1011, M, 0, 0, false, false},
        {"section in standard top", 1, 1, 1008, 1008, M, 0, 3, false, true},
        {"section in standard front", 1, 16, 1008, 1008, M, 0, 3, false, true},
        {"section in standard left", 1, 4, 1008, 1008, M, 0, 3, false, true},
        {"section in standard bottom", 1, 2, 1008, 1008, M, 0, 3, false, false},
        {"section in standard right", 1, 8, 1008, 1008, M, 0, 3, false, false},
        {"section in standard back", 1, 32, 1008, 1008, M, 0, 3, false, false},
        {"section in standard custom", 1, 64, 1008, 1008, M, 0, 3, false, false},
        {"section in a layout view", 2, 1, 1008, 1008, M, 0, 3, false, false},
        {"standard-view section", 1, 1, 1008, 1008, M, 0, 3, true, false},
        {"height point on a sheet", 2, 1, 1008, 1015, M, 0, 3, false, true},
        {"height point on an unrolled section", 32, 1, 1024, 1015, M, 0, 3, false, false},
        {"scan position on an unrolled section", 32, 1, 1024, 1031, M, 0, 3, false, false},
        {"unrolled section under the view's sheet", 2, 16, 1008, 1024, F, 16, 0, false, true},
        {"unrolled section drawn in top, standard view", 1, 16, 1008, 1025, M, 1, 3, false, true},
        {"unrolled section, standard top view", 1, 1, 1008, 1026, M, 16, 3, false, true},
        {"unrolled section, standard front view", 1, 16, 1008, 1026, M, 16, 3, false, false},
        {"unrolled section elsewhere in a layout view", 2, 1, 1008, 1024, M, 1, 3, false, false},
        {"cloud export in a 3D view", 4, 1, 1008, 1028, M, 0, 0, false, false},
        {"cloud export front in a left view", 1, 4, 1008, 1028, M, 16, 2, false, false},
        {"cloud export left in a front view", 1, 16, 1008, 1028, M, 4, 2, false, false},
        {"cloud export of a standard view, standard view", 1, 16, 1008, 1028, M, 16, 2, false, true},
        {"cloud export of a standard view, layout view", 2, 16, 1008, 1028, M, 16, 2, false, false},
        {"cloud export of the shown sheet", 2, 1, 1008, 1028, F, 1, 0, false, true},
        {"cloud export of another sheet", 2, 1, 1008, 1028, M, 1, 1, false, false},
        {"selection rectangle", 2, 1, 1008, 1018, F, 0, 0, false, true},
        {"tile", 2, 1, 1008, 1004, F, 0, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MVCViewer2d viewer;
        viewer.setViewType(c.viewType);
        std::shared_ptr<Element> base = make(c.baseType);
        ASSERT_TRUE(base);
        if (auto viewable = std::dynamic_pointer_cast<ElementViewAble>(base)) {
            viewable->setViewProjection(c.viewProjection);
        }
        viewer.setBaseElement(base);
        std::shared_ptr<Element> element = make(c.type);
        if (!element) {
            element = std::make_shared<Element>();
            element->setType(c.type);
        }
        if (auto section = std::dynamic_pointer_cast<ElementBaseSection>(element)) {
            section->setStandardView(c.standardSection);
        }
        element->setFlags(c.flags);
        element->setProjection(c.ownProjection);
        // Children do not keep their parents alive: the other sheet is held
        // here while the view is asked.
        decltype(sheet()) other;
        if (c.parent == 0) {
            base->addChild(element);
        } else if (c.parent == 1 || c.parent == 2) {
            other = sheet();
            other->setStandardView(c.parent == 2);
            other->addChild(element);
        }
        EXPECT_EQ(viewer.showsElement(element), c.shown);
    }
    // Without a base element nothing is shown.
    MVCViewer2d empty;
    auto element = make(1005);
    element->setFlags(Element::DEFAULT_FLAGS | Element::MULTIVIEWABLE);
    EXPECT_FALSE(empty.showsElement(element));
}

TEST(MVCViewer2dItemsTest, ScanPositionsNeedRegistrationAndASectionsUse)
{
    struct Case {
        const char *what;
        bool standardView;
        bool used;
        bool withPose;
        int status;
        bool shown;
    } cases[] = {
        {"registered scan in a standard view", true, false, true, ElementScan::REG_REGISTERED, true},
        {"registered scan the section uses", false, true, true, ElementScan::REG_REGISTERED, true},
        {"registered scan the section does not use", false, false, true, ElementScan::REG_REGISTERED, false},
        {"scan without pose", true, false, false, ElementScan::REG_REGISTERED, false},
        {"scan with pose but no registration", true, false, true, ElementScan::REG_GPS, false},
        {"virtual scan with pose", true, false, true, ElementScan::REG_VIRTUAL, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MVCViewer2d viewer;
        viewer.setViewType(c.standardView ? 1 : 2);
        auto base = sheet();
        base->setStandardView(c.standardView);
        viewer.setBaseElement(base);
        auto scan = std::dynamic_pointer_cast<ElementScan>(make(1031));
        ASSERT_TRUE(scan);
        scan->setScanID(7);
        if (c.used)
            base->getUsedScans().append(7);
        if (c.withPose)
            scan->setMotion(cv::Mat_<double>::eye(4, 4));
        scan->setRegStatus(c.status);
        EXPECT_EQ(viewer.showsElement(scan), c.shown);
    }
}

TEST(MVCViewer2dItemsTest, TableRowsAndZValues)
{
    EXPECT_EQ(itemtypes::rowOf(1004)->sheetZ, -1);
    EXPECT_EQ(itemtypes::rowOf(1018)->sheetZ, 1000);
    EXPECT_EQ(itemtypes::rowOf(1050)->panoZ, 10);
    EXPECT_EQ(QString(itemtypes::rowOf(1035)->sheetClass), QStringLiteral("QGAreaItem"));
    EXPECT_EQ(QString(itemtypes::rowOf(1035)->panoClass), QStringLiteral("QGPlaneItem"));
    EXPECT_EQ(itemtypes::rowOf(1005)->panoZ, 3);
    for (int type : {1006, 1009, 1007, 1008}) {
        EXPECT_EQ(itemtypes::rowOf(type)->panoClass, nullptr) << type;
    }
    EXPECT_EQ(itemtypes::rowOf(1011), nullptr);
}

TEST_F(ViewerFixture, ItemsAreCreatedRefreshedAndRemovedOnce)
{
    auto select = std::dynamic_pointer_cast<ElementSelect>(make(1018));
    base->addChild(select);
    select->setRect(QRectF(1, 2, 3, 4));
    viewer.updateElement(select);
    QPointer<QGBaseItem> item = viewer.itemOf(select);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->zValue(), 1000);
    EXPECT_EQ(item->parentItem(), viewer.getRootItem());
    EXPECT_EQ(item->getStyle(), viewer.getColorSetting());
    EXPECT_EQ(viewer.elementOf(item), select);

    // A zoom step reaches the item.
    key(&viewer, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(item->getViewResolution(), viewer.getViewResolution());

    // Hideable on the next update: the item goes.
    select->setFlags(select->getFlags() | Element::HIDEABLE);
    viewer.updateElement(select);
    EXPECT_TRUE(item.isNull());
    EXPECT_EQ(viewer.itemCount(), 0);

    select->setFlags(Element::DEFAULT_FLAGS);
    viewer.updateElement(select);
    item = viewer.itemOf(select);
    ASSERT_TRUE(item);
    viewer.removeElement(select);
    EXPECT_TRUE(item.isNull());
    viewer.removeElement(select);
    EXPECT_EQ(viewer.itemCount(), 0);
}

TEST_F(ViewerFixture, SelectElementsByPolygonAndAll)
{
    auto a = box(base, QRectF(0, 0, 10, 10));
    auto b = box(base, QRectF(100, 0, 10, 10));
    viewer.updateElement(a);
    viewer.updateElement(b);
    viewer.fitInView();
    const QPoint pa = viewer.getViewPos(QPointF(5, 5));
    QPolygon around;
    around << pa + QPoint(-2, -2) << pa + QPoint(2, -2) << pa + QPoint(2, 2) << pa + QPoint(-2, 2);
    EXPECT_EQ(viewer.selectElements(around), QList<std::shared_ptr<Element>>{a});
    EXPECT_EQ(viewer.selectElements(QPolygon()).size(), 2);
    EXPECT_EQ(viewer.selectableItemsAt(pa).size(), 1);
}

// ------------------------------------------------------------------ overlay

TEST(MVCViewer2dOverlayTest, AxisLabelsPerViewDirection)
{
    const struct {
        int viewType;
        int baseType;
        int direction; // -1: no shown element
        bool ucs;
        const char *h;
        const char *v;
    } rows[] = {
        {2, 1008, 1, false, "X", "Y"},       {2, 1008, 1, true, "UCS X", "UCS Y"}, {2, 1008, 16, false, "X", "Z"},
        {2, 1008, 32, false, "X", "Z"},      {2, 1008, 4, false, "Y", "Z"},        {2, 1008, 8, false, "Y", "Z"},
        {2, 1008, 64, false, "*", "Z"},      {16, 1008, 1, false, "U", "V"},       {32, 1024, 1, false, "U", "V"},
        {2, 1008, -1, false, "X", "Y"},
    };
    for (const auto &row : rows) {
        MVCViewer2d viewer;
        viewer.setViewType(row.viewType);
        viewer.setUCSEnabled(row.ucs);
        if (row.direction >= 0) {
            std::shared_ptr<Element> base = make(row.baseType);
            std::dynamic_pointer_cast<ElementViewAble>(base)->setViewProjection(row.direction);
            viewer.setBaseElement(base);
        }
        QString h;
        QString v;
        viewer.axisLabels(h, v);
        EXPECT_EQ(h, QString::fromLatin1(row.h)) << row.direction;
        EXPECT_EQ(v, QString::fromLatin1(row.v)) << row.direction;
    }
}

TEST(MVCViewer2dOverlayTest, ReadOutInTheConfiguredUnit)
{
    auto config = ConfigFileHandler::getInstance();
    const QString unit = config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("millimeter"));
    MVCViewer2d viewer;
    viewer.resize(300, 200);
    viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
    viewer.setBaseElement(sheet(4));
    viewer.scale(0.5, 0.5); // 2 sheet units per pixel
    mouse(viewer.viewport(), QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    const QPointF cursor = viewer.getCursorPos();
    const QStringList lines = viewer.readoutLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("2000.0 : R [mm/p]"));
    // A left view shows the horizontal coordinate with its sign inverted.
    EXPECT_TRUE(lines[1].startsWith(QString::number(-cursor.x() * 1000, 'f', 1))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(": Y [mm]"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral(": Z [mm]")));

    viewer.setViewType(MVCViewBase::WTYPE_2DPANO);
    const QStringList pano = viewer.readoutLines();
    EXPECT_TRUE(pano[0].isEmpty());
    EXPECT_EQ(pano[1], QStringLiteral("%1 : U          ").arg(-cursor.x(), 0, 'f', 4));
    config->setQString(QStringLiteral("GlobalUnit"), unit);
}

inline namespace local {

QImage renderViewer(MVCViewer2d &viewer)
{
    viewer.show();
    QApplication::processEvents();
    return viewer.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

int countNear(const QImage &image, QRect area, QColor colour, int tolerance = 40)
{
    int n = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                < tolerance;
        }
    }
    return n;
}

// A layout view of the size without scroll bars, showing a sheet seen from
// the direction, whose colour number `index` is `colour`.
void prepareOverlayView(MVCViewer2d &viewer, QSize size, int index, QColor colour, int direction)
{
    viewer.resize(size);
    viewer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto colors = std::make_shared<colorSetting>(*viewer.getColorSetting());
    *colors->color(index) = colour;
    viewer.setColorSetting(colors);
    viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
    viewer.setBaseElement(sheet(direction));
}

} // namespace

TEST(MVCViewer2dOverlayTest, AxisIndicatorNormalAndMirrored)
{
    for (int direction : {1, 4}) {
        MVCViewer2d viewer;
        prepareOverlayView(viewer, QSize(300, 200), 19, QColor(255, 0, 0), direction);
        viewer.setAxesShown(true);
        const QImage image = renderViewer(viewer);
        const int w = image.width();
        const int h = image.height();
        const QRect left(0, h - 80, 80, 80);
        const QRect right(w - 80, h - 80, 80, 80);
        SCOPED_TRACE(direction);
        if (direction == 1) {
            EXPECT_GT(countNear(image, left, Qt::red), 100);
            EXPECT_EQ(countNear(image, right, Qt::red), 0);
            // The horizontal arrow points right: its tip lies 45 px right of the origin.
            EXPECT_GT(countNear(image, QRect(20 + 40, h - 20 - 2, 4, 4), Qt::red), 0);
        } else {
            EXPECT_EQ(countNear(image, left, Qt::red), 0);
            EXPECT_GT(countNear(image, right, Qt::red), 100);
            EXPECT_GT(countNear(image, QRect(w - 20 - 44, h - 20 - 2, 4, 4), Qt::red), 0);
        }
    }
}

// The read-out names the point under the mouse: drawn while the mouse is
// over the view, and gone when it leaves, so that in small windows it hides
// no sheet content the user is not pointing at.
TEST(MVCViewer2dOverlayTest, ReadOutOnlyWhileTheMouseIsOverTheView)
{
    MVCViewer2d viewer;
    prepareOverlayView(viewer, QSize(300, 200), 19, QColor(255, 0, 0), 1);
    viewer.setCursorInfoShown(true);
    const QRect corner(150, 0, 150, 45);
    renderViewer(viewer);
    // Whatever the platform's cursor did while the window came up.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewer.viewport(), &leave);
    EXPECT_EQ(countNear(renderViewer(viewer), corner, Qt::red), 0) << "without the mouse";

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(viewer.viewport(), &enter);
    mouse(viewer.viewport(), QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
    EXPECT_GT(countNear(renderViewer(viewer), corner, Qt::red), 20) << "with the mouse over the view";

    QApplication::sendEvent(viewer.viewport(), &leave);
    EXPECT_EQ(countNear(renderViewer(viewer), corner, Qt::red), 0) << "after the mouse left";
}

TEST(MVCViewer2dOverlayTest, GridTurnedAndNoGridForNonPositiveSteps)
{
    auto config = ConfigFileHandler::getInstance();
    const double step = config->getDouble(QStringLiteral("GridStep"), 5);
    const double angle = config->getDouble(QStringLiteral("GridAngle"), 0);
    auto gridImage = [&](double gridStep, double gridAngle) {
        config->setDouble(QStringLiteral("GridStep"), gridStep);
        config->setDouble(QStringLiteral("GridAngle"), gridAngle);
        MVCViewer2d viewer;
        prepareOverlayView(viewer, QSize(200, 200), 22, QColor(0, 0, 255), 1);
        viewer.setGridShown(true);
        viewer.scale(2, 2); // 0.5 units per pixel: a line every 40 px at step 20
        return renderViewer(viewer);
    };
    // Straight grid: whole columns of grid colour.
    const QImage straight = gridImage(20, 0);
    int fullColumns = 0;
    for (int x = 0; x < straight.width(); ++x) {
        fullColumns += countNear(straight, QRect(x, 0, 1, straight.height()), Qt::blue) >= straight.height() - 2;
    }
    EXPECT_GE(fullColumns, 4);
    // Turned by 45 degrees: lines but no full column, and pixels on a diagonal.
    const QImage turned = gridImage(20, 45);
    int turnedColumns = 0;
    for (int x = 0; x < turned.width(); ++x) {
        turnedColumns += countNear(turned, QRect(x, 0, 1, turned.height()), Qt::blue) >= turned.height() - 2;
    }
    EXPECT_EQ(turnedColumns, 0);
    EXPECT_GT(countNear(turned, turned.rect(), Qt::blue), 400);
    for (double none : {0.0, -1.0}) {
        EXPECT_EQ(countNear(gridImage(none, 0), QRect(0, 0, 200, 200), Qt::blue), 0) << none;
    }
    config->setDouble(QStringLiteral("GridStep"), step);
    config->setDouble(QStringLiteral("GridAngle"), angle);
}

// Every class the item table names is made for its type and view kind; a
// view kind without a class gets no item.
TEST(ItemTypeTableTest, CreatesTheNamedClassOfEveryRow)
{
    for (const ItemTypeRow &row : itemtypes::rows()) {
        for (bool pano : {false, true}) {
            SCOPED_TRACE(::testing::Message() << row.type << (pano ? " panorama" : " sheet"));
            const char *name = pano ? row.panoClass : row.sheetClass;
            std::unique_ptr<QGBaseItem> item(itemtypes::createItem(row.type, pano));
            if (!name) {
                EXPECT_FALSE(item);
                continue;
            }
            ASSERT_TRUE(item);
            EXPECT_EQ(kvtest::className(*item), name);
        }
    }
}

TEST_F(ViewerFixture, WheelZoomMovesTheReadOutToThePointUnderTheMouse)
{
    box(base, QRectF(0, 0, 100, 50));
    viewer.updateElement(base->getChildList().last());
    viewer.fitInView();
    const QPoint at(300, 80);
    mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    QPointF previous = viewer.getCursorPos();
    ASSERT_EQ(previous, viewer.getScenePos(at, false));

    // Zoom in and out without moving the mouse: the read-out at once names
    // the point now under it.
    for (int delta : {120, 120, -120}) {
        QWheelEvent event(at, viewer.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer.viewport(), &event);
        const QPointF under = viewer.getScenePos(at, false);
        ASSERT_NE(under, previous) << "the zoom kept the point under the mouse";
        EXPECT_EQ(viewer.getCursorPos(), under) << delta;
        previous = under;
    }
}

inline namespace local {

// The sheet position under a view pixel, from Qt's own transforms of the
// view and the root item.
QPointF sheetUnder(MVCViewer2d &viewer, QPoint pixel);

} // namespace

// A front view of a survey kilometres across in world coordinates (X near
// 637,000 m, heights near 586 m), zoomed with the wheel under a mouse that
// stays put: the sheet point under the mouse stays under it, step after
// step in and out, to the half pixel the scroll bars round to.
TEST_F(ViewerFixture, WheelZoomKeepsThePointUnderTheMouse)
{
    box(base, QRectF(635600.0, 406.0, 3420.0, 240.0));
    viewer.updateElement(base->getChildList().last());
    viewer.fitInView();
    for (const QPoint at : {QPoint(301, 83), QPoint(37, 251), QPoint(200, 150)}) {
        SCOPED_TRACE(at.x());
        mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        const QPointF held = sheetUnder(viewer, at);
        const double coarse = viewer.getViewResolution();
        int steps = 0;
        for (int delta : {120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, -120, -120, 120, -120}) {
            QWheelEvent event(at, viewer.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewer.viewport(), &event);
            // What the step left runs, as between two turns of the user's
            // wheel: the scroll bars the first step brings narrow the view.
            QApplication::processEvents();
            ++steps;
            const QPointF under = sheetUnder(viewer, at);
            const double res = viewer.getViewResolution();
            EXPECT_NEAR(under.x(), held.x(), 0.51 * res) << steps << " steps, " << res << " units per pixel";
            EXPECT_NEAR(under.y(), held.y(), 0.51 * res) << steps << " steps, " << res << " units per pixel";
        }
        EXPECT_LT(viewer.getViewResolution(), coarse / 10.0);
        viewer.fitInView();
    }
    // On to the finest the view goes, by wheel and by key: so far from the
    // origin the scroll bars' range (view pixels in an int) ends first, and
    // the view stops before it (passing it, the view jumped 600 m away).
    const QPoint at(301, 83);
    mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    const QPointF held = sheetUnder(viewer, at);
    for (int step = 0; step < 80; ++step) {
        QWheelEvent event(at, viewer.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer.viewport(), &event);
        const QPointF under = sheetUnder(viewer, at);
        const double res = viewer.getViewResolution();
        ASSERT_NEAR(under.x(), held.x(), 0.51 * res) << step << " steps, " << res << " units per pixel";
        ASSERT_NEAR(under.y(), held.y(), 0.51 * res) << step << " steps, " << res << " units per pixel";
    }
    const double finest = viewer.getViewResolution();
    EXPECT_GT(finest * double(1 << 30), 637928.0);
    EXPECT_LT(finest, 4.0 * 637928.0 / double(1 << 30));
    const QPointF centre = viewer.getVisibleSceneRect().center();
    key(&viewer, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewer.getViewResolution(), finest);
    EXPECT_NEAR(viewer.getVisibleSceneRect().center().x(), centre.x(), finest);
}

inline namespace local {

// The sheet position under a view pixel, from Qt's own transforms of the
// view and the root item.
QPointF sheetUnder(MVCViewer2d &viewer, QPoint pixel)
{
    const QPointF scene = viewer.viewportTransform().inverted().map(QPointF(pixel));
    return viewer.getRootItem()->sceneTransform().inverted().map(scene);
}

// The two coordinate lines of the read-out as numbers.
QPointF readoutCoordinates(MVCViewer2d &viewer)
{
    const QStringList lines = viewer.readoutLines();
    if (lines.size() < 3) {
        return QPointF(qQNaN(), qQNaN());
    }
    return QPointF(lines[1].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble(),
                   lines[2].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble());
}

} // namespace

// A georeferenced plan (UTM-like coordinates): zooming, fitting or panning
// with keys under a mouse that stays put, the view moving under it, or the
// mouse coming over the view without a move, leaves the read-out on the
// point now under the mouse.
TEST_F(ViewerFixture, ReadOutFollowsTheSheetUnderAStillMouse)
{
    auto config = ConfigFileHandler::getInstance();
    const QString unit = config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    viewer.setCursorInfoShown(true);
    box(base, QRectF(512342.678, 5402343.321, 8, 6));
    viewer.updateElement(base->getChildList().last());
    viewer.fitInView();
    const QPoint at(301, 83);
    mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);

    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
    } cases[] = {{"zoom in", Qt::Key_Plus, Qt::NoModifier},
                 {"zoom out", Qt::Key_Minus, Qt::NoModifier},
                 {"pan", Qt::Key_Right, Qt::ControlModifier},
                 {"fit", Qt::Key_H, Qt::NoModifier}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF before = sheetUnder(viewer, at);
        key(&viewer, c.key, c.mods);
        renderViewer(viewer);
        const QPointF now = sheetUnder(viewer, at);
        ASSERT_GT(QLineF(before, now).length(), 0.01) << "the key moved nothing under the mouse";
        const QPointF shown = readoutCoordinates(viewer);
        EXPECT_NEAR(shown.x(), now.x(), 1e-4);
        EXPECT_NEAR(shown.y(), now.y(), 1e-4);
    }

    // The view itself moves under the mouse (a tab bar came above it).
    const QPoint screen = viewer.viewport()->mapToGlobal(at);
    viewer.move(viewer.pos() + QPoint(0, 27));
    QApplication::processEvents();
    renderViewer(viewer);
    const QPoint moved = viewer.viewport()->mapFromGlobal(screen);
    ASSERT_EQ(moved, at - QPoint(0, 27)) << "the window did not move";
    const QPointF under = sheetUnder(viewer, moved);
    EXPECT_NEAR(readoutCoordinates(viewer).x(), under.x(), 1e-4);
    EXPECT_NEAR(readoutCoordinates(viewer).y(), under.y(), 1e-4);

    // The mouse leaves and comes back elsewhere without moving over the view.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewer.viewport(), &leave);
    const QPoint back(57, 211);
    QEnterEvent enter(back, back, viewer.viewport()->mapToGlobal(back));
    QApplication::sendEvent(viewer.viewport(), &enter);
    renderViewer(viewer);
    const QPointF expected = sheetUnder(viewer, back);
    const QPointF shown = readoutCoordinates(viewer);
    EXPECT_NEAR(shown.x(), expected.x(), 1e-4);
    EXPECT_NEAR(shown.y(), expected.y(), 1e-4);
    config->setQString(QStringLiteral("GlobalUnit"), unit);
}

TEST_F(ViewerFixture, ReadOutNeverLiesOverTheCornerButtons)
{
    box(base, QRectF(0, 0, 100, 50));
    viewer.updateElement(base->getChildList().last());
    const QFont font = MVCViewer2d::readoutFont(viewer.font());
    QList<QWidget *> controls;
    for (QPushButton *b : viewer.findChildren<QPushButton *>()) {
        controls << b;
    }
    ASSERT_GE(controls.size(), 2);
    const struct {
        int width;
        bool sheetBoxOpen;
    } cases[] = {{800, false}, {320, false}, {200, false}, {130, false}, {200, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        viewer.resize(c.width, 300);
        QComboBox *sheets = viewer.findChild<QComboBox *>();
        ASSERT_TRUE(sheets);
        sheets->setVisible(c.sheetBoxOpen);
        QApplication::processEvents();
        mouse(viewer.viewport(), QEvent::MouseMove, QPoint(c.width / 2, 150), Qt::NoButton, Qt::NoButton);
        const QRect place = viewer.readoutRect(font);
        for (QWidget *w : controls + QList<QWidget *>{sheets}) {
            if (!w->isHidden()) {
                EXPECT_FALSE(place.intersects(w->geometry())) << w->metaObject()->className();
            }
        }
        if (c.width == 800) {
            EXPECT_EQ(place.top(), 0) << "a wide view keeps the read-out in its corner";
        }
    }
}

} // namespace kvt_viewer2d_MVCViewer2dTest
