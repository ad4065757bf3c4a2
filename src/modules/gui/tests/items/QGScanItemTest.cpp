/*
 * Tests how a scan item shows a scan in two kinds of view: on a sheet seen from above or from the
 * front, and inside the panorama of another scan. Each test builds a view context, gets an item
 * from the fixture's addItem and calls notify to hand the scan's and the configuration's current
 * state to the item. Checks then read the marker, label, transform and bounds, or sample pixels of
 * a rendered scene. Lengths given in view pixels become scene units when multiplied by the view
 * resolution.
 */
#include "items/QGScanItem.h"

#include "ItemTestSupport.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"
#include "items/ScanPoses.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QtMath>

namespace kvt_items_QGScanItemTest {

using itemtest::makeScan;
using itemtest::pose;

inline namespace local {

// Projection 1 serves as the top view and 16 as the front view. An empty matrix leaves the sheet
// with the view matrix it was created with.
std::shared_ptr<ElementBaseSection> makeSheet(int projection, const cv::Mat_<double> &viewMatrix = cv::Mat_<double>())
{
    auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    sheet->setViewProjection(projection);
    if (!viewMatrix.empty()) {
        sheet->setViewMatrix(viewMatrix);
    }
    return sheet;
}

// Sets configuration keys for one test and puts the old values back.
struct ConfigKeys {
    // Writes 11 and -25 whatever the test did, and to these two keys alone; a test that sets
    // another key needs a line here.
    ~ConfigKeys()
    {
        auto config = ConfigFileHandler::getInstance();
        config->setLong(QStringLiteral("ScanNameFontSize"), 11);
        config->setLong(QStringLiteral("ScanNameAngle"), -25);
    }
    void set(const char *key, qint64 value) { ConfigFileHandler::getInstance()->setLong(QLatin1String(key), value); }
};

struct ScanItemFixture : ::testing::Test {
    // The scene owns the returned item. It has not been notified yet, so a test can still set the
    // display mode first.
    QGScanItem *addItem(std::shared_ptr<ElementViewAble> context, double vres = 0.01)
    {
        auto *item = new QGScanItem;
        item->setViewContext(std::move(context));
        item->setStyle(style);
        item->setViewResolution(vres);
        scene.addItem(item);
        return item;
    }
    // Reddish pixels (the sector's fill) at `pixels` view pixels from the
    // scan along the sheet angle.
    static bool reddish(const QImage &image, double degrees, double pixels)
    {
        // Angles run from x towards y, and image rows grow with y: 90 degrees and 35 pixels in a
        // 160 pixel image give the pixel (80, 115).
        const double a = qDegreesToRadians(degrees);
        const QColor c = image.pixelColor(qRound(image.width() / 2.0 + pixels * std::cos(a)),
                                          qRound(image.height() / 2.0 + pixels * std::sin(a)));
        // Accepts a red blended with the background; white fails because its green and blue are
        // not 20 below its red.
        return c.red() > 200 && c.green() < c.red() - 20 && c.blue() < c.red() - 20;
    }
    static int count(const QImage &image, QColor colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                n += image.pixelColor(x, y) == colour;
            }
        }
        return n;
    }

    QGraphicsScene scene;
    std::shared_ptr<colorSetting> style = itemtest::distinctStyle();
    // As a member it is destroyed after every test, also when an assertion ends the test early, so
    // the next one starts from the same configuration.
    ConfigKeys keys;
};

} // namespace

TEST_F(ScanItemFixture, MarkerTypeByStatusWithDisabledAppliedLast)
{
    struct Case {
        const char *what;
        int status;
        bool selected;
        unsigned int marker;
    };
    // Disabled gives 64 over everything else, then origin gives 8192 over virtual. Selection
    // changes the marker of a plain virtual scan alone, from 0x10000 to 0x20000; a selected extern
    // scan keeps 32.
    const Case cases[] = {
        {"registered", ElementScan::REG_REGISTERED, false, 32},
        {"extern, selected", ElementScan::REG_EXTERN, true, 32},
        {"origin", ElementScan::REG_ORIGIN | ElementScan::REG_REGISTERED, false, 8192},
        {"virtual", ElementScan::REG_VIRTUAL, false, 0x10000},
        {"virtual, selected", ElementScan::REG_VIRTUAL, true, 0x20000},
        {"origin and virtual", ElementScan::REG_ORIGIN | ElementScan::REG_VIRTUAL, true, 8192},
        {"disabled origin", ElementScan::REG_ORIGIN | ElementScan::REG_DISABLED, false, 64},
        {"disabled virtual, selected", ElementScan::REG_VIRTUAL | ElementScan::REG_DISABLED, true, 64},
        {"disabled registered", ElementScan::REG_REGISTERED | ElementScan::REG_DISABLED, false, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QGScanItem *item = addItem(makeSheet(1));
        auto scan = makeScan(QStringLiteral("S"), pose(1, 2, 3), c.status);
        scan->setSelected(c.selected);
        item->notify(scan);
        EXPECT_TRUE(item->isVisible());
        EXPECT_EQ(item->getMarker()->getMarkerType(), c.marker);
        // Virtual scans are picked by their whole marker square.
        if ((c.status & ElementScan::REG_VIRTUAL) && !(c.status & ElementScan::REG_ORIGIN)) {
            // The status bit decides this, not the marker shown: a disabled virtual scan has
            // marker 64 and is still picked by the square.
            EXPECT_EQ(item->shape().boundingRect(), item->boundingRect());
        }
    }
}

TEST_F(ScanItemFixture, UnregisteredScanOnlyHidesItsItem)
{
    QGScanItem *item = addItem(makeSheet(1));
    auto scan = makeScan(QStringLiteral("S"), pose(1, 2, 3), ElementScan::REG_GPS);
    item->notify(scan);
    EXPECT_FALSE(item->isVisible());
    EXPECT_TRUE(scan->isVisible()) << "the item must not write the scan";
    // Registered later: shown again on the next notify.
    scan->setRegStatus(ElementScan::REG_REGISTERED);
    item->notify(scan);
    EXPECT_TRUE(item->isVisible());
    // A registered status without a pose is no registration either.
    scan->setMotion(cv::Mat_<double>());
    item->notify(scan);
    EXPECT_FALSE(item->isVisible());
}

TEST_F(ScanItemFixture, NameFontSizeZeroHidesTheNameOtherSizesChangeOnlyWhenDifferent)
{
    QGScanItem *item = addItem(makeSheet(1));
    auto scan = makeScan(QStringLiteral("Scan_007"), pose(1, 2, 3), ElementScan::REG_REGISTERED);
    keys.set("ScanNameAngle", 30);
    item->notify(scan);
    // The label keeps using this one element, so the checks further down see later changes through
    // the same pointer.
    const std::shared_ptr<ElementText> text = item->getLabel()->getLabelElement();
    EXPECT_TRUE(item->getLabel()->isVisible());
    EXPECT_EQ(text->getText(), QStringLiteral("Scan_007"));
    EXPECT_EQ(text->getFont(), QFont(QStringLiteral("Arial"), 11));
    EXPECT_FLOAT_EQ(text->getAngle(), static_cast<float>(30 * M_PI / 180));
    EXPECT_EQ(text->getTextColor(), QGBaseItem::styleColor(style.get(), 18));
    // Mirrored in y on a sheet; in panorama mode the label has 1 instead.
    EXPECT_EQ(text->getScaleY(), -1);

    keys.set("ScanNameFontSize", 0);
    item->notify(scan);
    EXPECT_FALSE(item->getLabel()->isVisible());
    // Size 0 only hides the label and is not taken over as a font size: the font stays at 11.
    EXPECT_EQ(text->getFont().pointSize(), 11);

    // The same size keeps a font set otherwise; another size replaces it.
    text->setFont(QFont(QStringLiteral("Courier"), 14, QFont::Bold, true));
    keys.set("ScanNameFontSize", 14);
    item->notify(scan);
    EXPECT_TRUE(item->getLabel()->isVisible());
    EXPECT_EQ(text->getFont().family(), QStringLiteral("Courier"));
    keys.set("ScanNameFontSize", 16);
    item->notify(scan);
    EXPECT_EQ(text->getFont(), QFont(QStringLiteral("Arial"), 16));
}

TEST_F(ScanItemFixture, SheetPositionAndBoundsWithAndWithoutTheViewSector)
{
    const double r = 0.02;
    // A top sheet turned by 90 degrees and shifted: (3, 4) lies at (-4 + 10, 3 + 20).
    QGScanItem *item = addItem(makeSheet(1, pose(10, 20, 0, 90)), r);
    auto scan = makeScan(QStringLiteral("S"), pose(3, 4, 5), ElementScan::REG_REGISTERED);
    item->notify(scan);
    EXPECT_NEAR(item->transform().dx(), 6, 1e-9);
    EXPECT_NEAR(item->transform().dy(), 23, 1e-9);
    // isScaling is also true for a turning transform, so this proves a pure shift. The sheet's 90
    // degrees move the item without turning it, and its size comes from the bounds alone: 25 *
    // 0.02 = 0.5 scene units each way.
    EXPECT_TRUE(item->transform().isTranslating() && !item->transform().isScaling());
    EXPECT_EQ(item->boundingRect(), QRectF(-25 * r, -25 * r, 50 * r, 50 * r));

    // An open panorama reports its direction: 75 pixels in a top view ...
    scan->setViewDirection(pose(0, 0, 0, 45));
    scan->setViewAngle(M_PI / 2);
    item->notify(scan);
    EXPECT_EQ(item->boundingRect(), QRectF(-75 * r, -75 * r, 150 * r, 150 * r));
    // ... and 25 in a front view.
    QGScanItem *front = addItem(makeSheet(16), r);
    front->notify(scan);
    EXPECT_EQ(front->boundingRect(), QRectF(-25 * r, -25 * r, 50 * r, 50 * r));
}

TEST_F(ScanItemFixture, SectorOnlyInTopViewsWithAViewDirectionAxesOnlyWhileSelected)
{
    keys.set("ScanNameFontSize", 0);
    const double r = 0.01;
    // The scan is turned by 30 degrees and its panorama looks 60 degrees
    // further: the sector points to 90 degrees on the sheet.
    auto scan = makeScan(QStringLiteral("S"), pose(0, 0, 0, 30), ElementScan::REG_REGISTERED);
    QGScanItem *item = addItem(makeSheet(1), r);
    item->notify(scan);
    QImage image = itemtest::renderScene(scene, QPointF(0, 0), r, 160);
    EXPECT_FALSE(reddish(image, 90, 35)) << "no sector without a panorama view";

    scan->setViewDirection(pose(0, 0, 0, 60));
    // Forty degrees centred on 90 cover 70 to 110, so the samples at 96, 105 and 75 are inside and
    // 120 is outside.
    scan->setViewAngle(qDegreesToRadians(40.0));
    item->notify(scan);
    image = itemtest::renderScene(scene, QPointF(0, 0), r, 160);
    // (Along 90 degrees itself runs the dotted centre line.)
    EXPECT_TRUE(reddish(image, 90 + 6, 35));
    EXPECT_TRUE(reddish(image, 90 + 15, 35));
    EXPECT_TRUE(reddish(image, 90 - 15, 35));
    EXPECT_FALSE(reddish(image, 90 + 30, 35)) << "outside the 40 degree width";
    EXPECT_FALSE(reddish(image, 270, 35));
    EXPECT_FALSE(reddish(image, 90 + 6, 70)) << "the sector ends at 65 pixels";
    EXPECT_EQ(count(image, Qt::blue), 0);

    // Selected: blue x axis along 30 degrees, green y axis along 120 degrees.
    scan->setSelected(true);
    item->notify(scan);
    image = itemtest::renderScene(scene, QPointF(0, 0), r, 160);
    const auto at = [&image](double degrees, double pixels) {
        const double a = qDegreesToRadians(degrees);
        return image.pixelColor(qRound(80 + pixels * std::cos(a)), qRound(80 + pixels * std::sin(a)));
    };
    // The axes follow the scan's own turn of 30 degrees; the panorama's further 60 do not move
    // them. The x axis runs one way from the scan, so 210 degrees shows no blue.
    EXPECT_EQ(at(30, 18), QColor(Qt::blue));
    EXPECT_EQ(at(120, 18), QColor(Qt::green));
    EXPECT_NE(at(210, 18), QColor(Qt::blue));

    // A front view draws neither sector nor axes.
    scene.clear();
    // The clear has deleted the earlier item, so its pointer must not be used from here on.
    QGScanItem *front = addItem(makeSheet(16), r);
    front->notify(scan);
    image = itemtest::renderScene(scene, QPointF(0, 0), r, 160);
    EXPECT_FALSE(reddish(image, 90, 35));
    EXPECT_EQ(count(image, Qt::blue), 0);
}

TEST_F(ScanItemFixture, PanoramaModeMarksThePixelOfTheScanAndPaintsNothingItself)
{
    keys.set("ScanNameFontSize", 0);
    // The offset to the other scan is (0, -10, 0); seen in a frame turned by 90 degrees it is
    // (-10, 0, 0), which is azimuth pi. That is half way round the 8000 columns, hence column
    // 3999, and with both scans at height 2 the row is the horizon at 2000.
    auto shown = makeScan(QStringLiteral("Shown"), pose(100, 50, 2, 90), ElementScan::REG_REGISTERED);
    shown->setPanoCols(8000);
    auto other = makeScan(QStringLiteral("Other"), pose(100, 40, 2), ElementScan::REG_REGISTERED);
    other->setSelected(true);
    other->setViewDirection(pose(0, 0, 0, 0));
    other->setViewAngle(M_PI);
    const double r = 2.0; // panorama pixels per view pixel
    // The context is a scan here instead of a sheet; with display mode 1 the scene is that scan's
    // panorama and its units are pixels.
    QGScanItem *item = addItem(shown, r);
    item->setDisplayMode(1);
    item->notify(other);
    // 10 m along -y of a scan turned by 90 degrees: azimuth pi, on the horizon.
    EXPECT_EQ(item->transform().dx(), 3999);
    EXPECT_EQ(item->transform().dy(), 2000);
    // The view direction adds no room here: 25 view pixels at 2 panorama pixels each give 50, not
    // the 150 that the 75 pixels of a top view would.
    EXPECT_EQ(item->boundingRect(), QRectF(-25 * r, -25 * r, 50 * r, 50 * r));
    const std::shared_ptr<ElementText> text = item->getLabel()->getLabelElement();
    EXPECT_EQ(text->getTextColor(), QGBaseItem::styleColor(style.get(), 12));
    EXPECT_EQ(text->getScaleY(), 1);

    // Only the marker draws: a selected scan with a view direction still
    // gets neither sector nor axes here.
    item->getMarker()->hide();
    // With the marker hidden and the name switched off by size 0, all 25600 pixels staying white
    // shows that the item paints nothing itself.
    const QImage image = itemtest::renderScene(scene, QPointF(3999, 2000), r, 160);
    EXPECT_EQ(count(image, Qt::white), 160 * 160);
}

} // namespace kvt_items_QGScanItemTest
