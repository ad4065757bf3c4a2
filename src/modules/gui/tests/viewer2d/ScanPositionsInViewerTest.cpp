// Scan positions in the sheet viewer: which views show which scans, and
// that each marker lands on the pixel of its scan.
#include "Viewer2dTestSupport.h"
#include "items/QGMarkerItem.h"
#include "items/QGScanItem.h"
#include "items/ScanPoses.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "widgets/WidgetScreenshots.h"

#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "elements/ElementScan.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtMath>

namespace kvt_viewer2d_ScanPositionsInViewerTest {

using namespace viewtest;

using itemtest::makeScan;
using itemtest::pose;

namespace {

// Sets the font size of the scan names for the life of the object. The destructor also runs when a
// failed assertion leaves the test early; it writes 11, not the value found before.
struct FontSize {
    explicit FontSize(qint64 size) { ConfigFileHandler::getInstance()->setLong(QStringLiteral("ScanNameFontSize"), size); }
    ~FontSize() { ConfigFileHandler::getInstance()->setLong(QStringLiteral("ScanNameFontSize"), 11); }
};

} // namespace

// The rows follow one rule: a scan is shown if its status is registered, extern, origin or
// virtual, it has a pose and is rectilinear, the view is not an unrolled section, and the base is
// either a standard view or uses the scan. Most rows that expect no marker break just one of these
// conditions.
TEST(ScanPositionsInViewerTest, WhichViewsShowWhichScans)
{
    struct Case {
        const char *what;
        int viewType;
        int baseType; // 1008 sheet, or an unrolled section code
        bool standardView;
        bool used;
        bool rectLinear;
        bool withPose;
        int status;
        bool shown;
    };
    const int R = ElementScan::REG_REGISTERED;
    const Case cases[] = {
        {"registered scan in a standard view", 1, 1008, true, false, true, true, R, true},
        {"extern scan in a standard view", 1, 1008, true, false, true, true, ElementScan::REG_EXTERN, true},
        {"origin in a layout of a standard view", 2, 1008, true, false, true, true, ElementScan::REG_ORIGIN, true},
        {"virtual scan", 1, 1008, true, false, true, true, ElementScan::REG_VIRTUAL, true},
        {"scan the shown section uses", 2, 1008, false, true, true, true, R, true},
        {"scan the shown section does not use", 2, 1008, false, false, true, true, R, false},
        {"no registration bit", 1, 1008, true, false, true, true, ElementScan::REG_GPS | ElementScan::REG_DISABLED,
         false},
        {"registered without a pose", 1, 1008, true, false, true, false, R, false},
        // Counts as registered, but has no single position to mark.
        {"unordered point scan", 1, 1008, true, false, false, true, R, false},
        {"unrolled cylinder section", 32, 1024, false, true, true, true, R, false},
        {"unrolled polyline section", 64, 1025, false, true, true, true, R, false},
        {"unrolled curve section", 128, 1026, false, true, true, true, R, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new viewer for each row, so no item or base element is carried over from the row
        // before.
        MVCViewer2d viewer;
        viewer.setViewType(c.viewType);
        std::shared_ptr<Element> base = make(c.baseType);
        ASSERT_TRUE(base);
        // The kind of base differs between the rows, so each property is set only if the element
        // has the matching base class.
        auto sheetBase = std::dynamic_pointer_cast<ElementBaseSection>(base);
        if (sheetBase) {
            sheetBase->setStandardView(c.standardView);
        }
        if (auto viewable = std::dynamic_pointer_cast<ElementViewAble>(base)) {
            viewable->setViewProjection(1);
        }
        viewer.setBaseElement(base);
        // An empty matrix stands for a scan without a pose.
        auto scan = makeScan(QStringLiteral("S"), c.withPose ? pose(1, 2, 3) : cv::Mat_<double>(), c.status);
        // The same number goes into the used scans of the base below; the section and the scan are
        // matched by this ID.
        scan->setScanID(12);
        scan->setRectLinear(c.rectLinear);
        if (c.used) {
            if (auto job = std::dynamic_pointer_cast<ElementProcessable>(base)) {
                job->getUsedScans() << 12;
            }
        }
        // The question is asked before the update, and the update must then make an item exactly
        // when the answer was yes.
        EXPECT_EQ(viewer.showsElement(scan), c.shown);
        viewer.updateElement(scan);
        auto *item = qobject_cast<QGScanItem *>(viewer.itemOf(scan));
        ASSERT_EQ(item != nullptr, c.shown);
        if (item) {
            EXPECT_EQ(item->zValue(), 1);
            // Mode 0 is the marker on a sheet; in a panorama the same item class reports mode 1.
            EXPECT_EQ(item->getDisplayMode(), 0);
            EXPECT_EQ(item->type(), 1031);
            // Virtual scans can be selected (and handed to the scan tool).
            EXPECT_EQ(bool(item->flags() & QGraphicsItem::ItemIsSelectable),
                      bool(c.status & ElementScan::REG_VIRTUAL));
        }
    }
}

TEST(ScanPositionsInViewerTest, EachMarkerSitsOnThePixelOfItsScan)
{
    // Size 0 for the scan names keeps text off the pixels sampled below.
    FontSize noNames(0);
    MVCViewer2d viewer;
    viewer.resize(400, 300);
    viewer.setViewType(MVCViewBase::WTYPE_STANDARD);
    // A standard top view turned by 30 degrees and shifted.
    auto base = sheet(1);
    base->setStandardView(true);
    base->setViewMatrix(pose(-40, 15, 0, 30));
    viewer.setBaseElement(base);
    // The viewport must have its real size before the view is fitted, hence the events are
    // processed first.
    viewer.show();
    QApplication::processEvents();

    const QColor colours[] = {QColor(0, 200, 0), QColor(0, 0, 210), QColor(220, 0, 220)};
    // Heights differ and the last scan is itself turned by 120 degrees; neither may move a marker,
    // since the expected position uses only the x and y of the pose.
    const cv::Mat_<double> poses[] = {pose(50, -10, 1.5), pose(62.5, -3, 0.2), pose(45, 4, 7, 120)};
    QList<std::shared_ptr<ElementScan>> scans;
    for (int i = 0; i < 3; ++i) {
        auto scan = makeScan(QStringLiteral("S%1").arg(i), poses[i], ElementScan::REG_REGISTERED);
        scan->setScanColor(colours[i]);
        viewer.updateElement(scan);
        scans << scan;
    }
    viewer.fitInView();
    QApplication::processEvents();
    // The second pass repeats the checks after one zoom step, so the markers must follow their
    // positions and still end within 8 pixels to the right and above.
    for (int zoom = 0; zoom < 2; ++zoom) {
        // The picture is taken anew in each pass, because the pixel positions change with the
        // zoom.
        const QImage image = viewer.viewport()->grab().toImage();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // The sheet position worked out by hand: turn by 30 degrees, then shift.
            const double c = std::cos(qDegreesToRadians(30.0));
            const double s = std::sin(qDegreesToRadians(30.0));
            const double x = poses[i](0, 3);
            const double y = poses[i](1, 3);
            // For the first scan at (50, -10): x = 43.30 + 5 - 40 = 8.30 and y = 25 - 8.66 + 15 =
            // 31.34 on the sheet, which getViewPos turns into a pixel of the viewport.
            const QPoint pixel = viewer.getViewPos(QPointF(c * x - s * y - 40, s * x + c * y + 15));
            EXPECT_EQ(image.pixelColor(pixel), colours[i]);
            // Eight pixels away the colour must be gone; otherwise a large blot of colour would
            // pass the check before, even with its centre in the wrong place.
            EXPECT_NE(image.pixelColor(pixel + QPoint(8, 0)), colours[i]);
            EXPECT_NE(image.pixelColor(pixel + QPoint(0, -8)), colours[i]);
        }
        key(&viewer, Qt::Key_Plus);
        QApplication::processEvents();
    }
}

// For looking at by eye; skipped unless KV_WIDGET_SCREENSHOTS names a folder.
TEST(ScanPositionsInViewerTest, DISABLED_ScreenshotOfATopStandardView)
{
    MVCViewer2d viewer;
    viewer.resize(720, 480);
    viewer.setViewType(MVCViewBase::WTYPE_STANDARD);
    auto base = sheet(1);
    base->setStandardView(true);
    viewer.setBaseElement(base);
    viewer.setAxesShown(true);
    viewer.setCursorInfoShown(true);
    viewer.setGridShown(true);
    // Position in metres and yaw in degrees; one row for each look of a marker: registered,
    // origin, selected, virtual and disabled.
    struct Row {
        const char *name;
        double x, y, yaw;
        int status;
        bool selected;
    } rows[] = {
        {"Scan_001", 0, 0, 20, ElementScan::REG_REGISTERED, false},
        {"Scan_002 (origin)", 12, 6, 0, ElementScan::REG_ORIGIN, false},
        {"Scan_003", 22, -4, -40, ElementScan::REG_REGISTERED, true},
        {"Virtual_004", -12, 8, 0, ElementScan::REG_VIRTUAL, false},
        {"Scan_005 (disabled)", -8, -9, 0, ElementScan::REG_REGISTERED | ElementScan::REG_DISABLED, false},
    };
    for (const Row &row : rows) {
        auto scan = makeScan(QString::fromLatin1(row.name), pose(row.x, row.y, 1.6, row.yaw), row.status);
        scan->setSelected(row.selected);
        if (QLatin1String(row.name) == QLatin1String("Scan_001")) {
            // Its panorama is open and looks 60 degrees left of the scan's x axis, 70 degrees wide.
            scan->setViewDirection(pose(0, 0, 0, 60));
            // The angle is given in radians, unlike the yaw passed to pose.
            scan->setViewAngle(qDegreesToRadians(70.0));
        }
        viewer.updateElement(scan);
    }
    viewer.show();
    // A fixed rectangle around all five positions, set before fitting, so that the picture has the
    // same frame each time.
    viewer.scene()->setSceneRect(QRectF(-30, -20, 65, 40));
    viewer.fitInView();
    QApplication::processEvents();
    widgettest::saveScreenshot(viewer, QStringLiteral("viewer2d-scan-positions"));
}

// In the panorama of a scan, a neighbouring scan is marked at the pixel
// where it stands.
TEST(ScanPositionsInViewerTest, NeighbourMarkedAtItsPanoramaPixel)
{
    MVCPanoViewer2d viewer;
    auto shown = makeScan(QStringLiteral("Shown"), pose(100, 50, 2, 90), ElementScan::REG_REGISTERED);
    // No scan file is needed: the column count alone gives the scale of the panorama.
    shown->setPanoCols(8000);
    viewer.setBaseElement(shown);
    // 10 m along -y of a scan turned by 90 degrees: straight behind it, on
    // its horizon.
    auto other = makeScan(QStringLiteral("Other"), pose(100, 40, 2), ElementScan::REG_REGISTERED);
    viewer.updateElement(other);
    auto *item = qobject_cast<QGScanItem *>(viewer.itemOf(other));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getDisplayMode(), 1);
    // In the shown scan's own axes the neighbour is at (-10, 0, 0). Straight behind is half way
    // round, so it falls in the middle of the 8000 columns, here at 3999; the horizon is at row
    // 2000, the middle of 4000 rows covering 180 degrees at the same scale. The item's origin is
    // mapped because the marker is placed through its transform.
    EXPECT_EQ(item->transform().map(QPointF()), QPointF(3999, 2000));
}

// For looking at by eye: neighbouring scans in a panorama (no sheet loaded).
TEST(ScanPositionsInViewerTest, DISABLED_ScreenshotOfNeighboursInAPanorama)
{
    MVCPanoViewer2d viewer;
    viewer.resize(720, 400);
    auto shown = makeScan(QStringLiteral("Shown"), pose(0, 0, 1.6), ElementScan::REG_REGISTERED);
    shown->setPanoCols(2000);
    viewer.setBaseElement(shown);
    const struct {
        const char *name;
        double x, y, z;
        int status;
    } rows[] = {{"Scan_002", 8, 0, 1.6, ElementScan::REG_REGISTERED},
                {"Scan_003", -6, 4, 1.0, ElementScan::REG_ORIGIN},
                {"Scan_004", 0, -12, 3.0, ElementScan::REG_REGISTERED | ElementScan::REG_DISABLED},
                {"Virtual_005", 3, 9, 1.6, ElementScan::REG_VIRTUAL}};
    for (const auto &row : rows) {
        viewer.updateElement(makeScan(QString::fromLatin1(row.name), pose(row.x, row.y, row.z), row.status));
    }
    viewer.show();
    // The sheet is empty, so the scene gets its size by hand: 2000 columns for 360 degrees and
    // 1000 rows for 180.
    viewer.scene()->setSceneRect(QRectF(0, 0, 2000, 1000));
    // The qualified name reaches Qt's fitInView with a rectangle, past the viewer's own function
    // of that name. The viewer does not take part in this change of scale, so its view resolution
    // is updated right after.
    viewer.QGraphicsView::fitInView(QRectF(0, 0, 2000, 1000), Qt::KeepAspectRatio);
    viewer.updateViewRes();
    QApplication::processEvents();
    widgettest::saveScreenshot(viewer, QStringLiteral("pano2d-neighbour-scans"));
}

} // namespace kvt_viewer2d_ScanPositionsInViewerTest
