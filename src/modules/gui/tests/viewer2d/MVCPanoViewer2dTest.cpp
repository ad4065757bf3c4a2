/*
 * Runs the panorama viewer against scans that the tests write to temporary directories, and checks
 * which sheets it requests, the tiles it makes, the 3D points it looks up, its read-out, the view
 * direction it publishes and the elements it accepts. The usual path is to set the preselection in
 * the configuration, open the scan, wait until loading and the point pass are done, and then
 * inspect the scan's tile children, the loader's sheet mask and the cache. The configuration is
 * shared, so it has to be set before the scan is opened. Tiles hang on the scan rather than on the
 * viewer, so a test that shows one scan repeatedly removes them in between, unless reuse is what
 * it checks. Where a test needs the loader to be busy, a gated loader replaces the viewer's own
 * before the scan is opened.
 */
#include "PanoTestSupport.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include "ProjectManager.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCViewBase.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "defs/Units.h"
#include "items/QGBaseItem.h"
#include "items/QGScanItem.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementTile.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QSemaphore>
#include <QScrollBar>

#include <atomic>
#include <cmath>

namespace kvt_viewer2d_MVCPanoViewer2dTest {

using namespace qvdefs;
using panotest::PanoViewer;

namespace {

// Settings written here stay in the shared instance after a test ends, so a test whose result
// depends on a setting writes it first.
std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

// Collects the scan's children of type 1004, the tile type. The result is a separate list, so
// callers can remove tiles from the scan while looping over it.
QList<std::shared_ptr<ElementTile>> tilesOf(const std::shared_ptr<ElementScan> &scan)
{
    QList<std::shared_ptr<ElementTile>> tiles;
    for (const auto &child : scan->getChildren(1004, false)) {
        // The cast gives null for a child of another class. Callers use the entries unchecked, so
        // the children of this type have to be ElementTile objects.
        tiles << std::dynamic_pointer_cast<ElementTile>(child);
    }
    return tiles;
}

// Searches by name, in the form PanoTile_1_column_row, and returns null when nothing matches.
// Callers assert the result before using it.
std::shared_ptr<ElementTile> tileNamed(const std::shared_ptr<ElementScan> &scan, const QString &name)
{
    for (const auto &tile : tilesOf(scan)) {
        if (tile->getName() == name) {
            return tile;
        }
    }
    return nullptr;
}

// A tile's picture: in memory until its item's pyramid is built, then in
// the pyramid's first level file.
QImage tileImage(const std::shared_ptr<ElementTile> &tile)
{
    if (std::shared_ptr<QImage> image = tile->getImage()) {
        return *image;
    }
    // An unreadable file gives a null QImage and no error here, so it would only show in the
    // caller's pixel checks.
    return QImage(tile->getFileName());
}

// Opens the scan and waits until the first load and the point pass are done.
void openAndSettle(PanoViewer &viewer, const std::shared_ptr<ElementScan> &scan)
{
    // Loading goes on in the background after this returns. Tiles and points can be relied on only
    // after the wait below.
    viewer.openScan(scan);
    // ASSERT_TRUE needs a void function and leaves only this helper: a timeout marks the test as
    // failed, but the calling test continues.
    ASSERT_TRUE(viewer.waitSettled());
}

TEST(MVCPanoViewer2dTest, SheetBoxTableBothWays)
{
    // Index 1, colour, is the one valid index whose sheet depends on the scan: without colour it
    // falls back to reflectance. The indexes -1 and 8 lie just outside the range and give
    // reflectance as well.
    const struct {
        int index;
        quint64 withColor;
        quint64 withoutColor;
    } rows[] = {
        {0, SHEET_PANOREFLECTION, SHEET_PANOREFLECTION}, {1, SHEET_PANOCOLOR, SHEET_PANOREFLECTION},
        {2, SHEET_PANODEPTH, SHEET_PANODEPTH},           {3, SHEET_PANOVALID, SHEET_PANOVALID},
        {4, SHEET_PANONORMALS, SHEET_PANONORMALS},       {5, SHEET_PANOHISTEQ, SHEET_PANOHISTEQ},
        {6, SHEET_PANOGHDR, SHEET_PANOGHDR},             {7, SHEET_PANOSUPERPIX, SHEET_PANOSUPERPIX},
        {-1, SHEET_PANOREFLECTION, SHEET_PANOREFLECTION}, {8, SHEET_PANOREFLECTION, SHEET_PANOREFLECTION},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(MVCPanoViewer2d::sheetOfIndex(row.index, true), row.withColor);
        EXPECT_EQ(MVCPanoViewer2d::sheetOfIndex(row.index, false), row.withoutColor);
        // The way back is checked for valid indexes only. Both -1 and 8 map to reflectance, whose
        // index is 0, so they cannot round-trip.
        if (row.index >= 0 && row.index <= 7) {
            EXPECT_EQ(MVCPanoViewer2d::sheetIndexOf(row.withColor), row.index);
        }
    }
    PanoViewer viewer;
    QStringList texts;
    for (int i = 0; i < viewer.overlay->sheetBox->count(); ++i) {
        texts << viewer.overlay->sheetBox->itemText(i);
    }
    // The position in this list is the sheet index, so "Distance" is 2. The box offers 0 to 5,
    // while the mapping above also answers 6 and 7.
    EXPECT_EQ(texts, QStringList({"Reflectivity", "Color", "Distance", "Validity", "Normal", "Enhanced Reflectivity"}));
    EXPECT_EQ(viewer.getViewType(), int(MVCViewBase::WTYPE_2DPANO));
    // Entry 10 is the background. The same grey 24 is expected below the panorama's last row in
    // TilesOfALargeScan.
    EXPECT_EQ(*viewer.getColorSetting()->color(10), QColor(24, 24, 24, 255));
    // The copy is the viewer's own: the shared set keeps its background.
    EXPECT_NE(config()->getColorSetting(true).get(), viewer.getColorSetting().get());
}

TEST(MVCPanoViewer2dTest, FirstRequestByPreselection)
{
    // A request is an OR of sheet bits, and each row contains 0x800000, the valid mask. "Color"
    // with colour gives 0xB00000: reflectance 0x100000, colour 0x200000 and the mask. Without
    // colour the colour bit is dropped, which leaves 0x900000, the same value an unknown name
    // gets.
    const struct {
        const char *preselection;
        bool hasColor;
        quint64 request;
    } rows[] = {
        {"Reflectivity", true, 0x900000}, {"Color", true, 0xB00000},     {"Color", false, 0x900000},
        {"Distance", true, 0xC00000},     {"Normal", false, 0x10800000}, {"Unknown", true, 0x900000},
        {"reflectivity", true, 0x900000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.preselection);
        EXPECT_EQ(MVCPanoViewer2d::firstRequest(QString::fromLatin1(row.preselection), row.hasColor), row.request);
    }
}

// A 4000 x 8000 scan with reflectance only: 16 x 8 tiles, the last column
// 320 pixels wide, the last row running to row 4096 in the background colour.
TEST(MVCPanoViewer2dTest, TilesOfALargeScan)
{
    scanfixture::ScanSpec spec;
    spec.rows = 4000;
    spec.cols = 8000;
    spec.blockRows = 1000;
    spec.blockCols = 2000;
    spec.points = false;
    spec.color = false;
    // No pixel is invalid, so a probe anywhere inside the panorama must find the fixture's
    // reflectance.
    spec.invalid = [](int, int) { return false; };
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), spec);
    ASSERT_TRUE(scan);
    auto cache = CImgCacheFactory::getInstance()->createCache();
    // The pixel checks below count rows from the top, so the orientation is set before the sheets
    // are imported.
    cache->setTopDown(1);
    ASSERT_TRUE(cache->importZRDScan(scan, SHEET_PANOREFLECTION | SHEET_PANOVALID));

    PanoViewer viewer;
    // A missing scan or cache is refused, and the refusal must leave no tiles on the scan. That is
    // checked before the valid call, because leftovers would mix with the tiles counted
    // afterwards.
    EXPECT_FALSE(viewer.setPanorama(nullptr, cache, SHEET_PANOREFLECTION));
    EXPECT_FALSE(viewer.setPanorama(scan, nullptr, SHEET_PANOREFLECTION));
    EXPECT_TRUE(tilesOf(scan).isEmpty());
    ASSERT_TRUE(viewer.setPanorama(scan, cache, SHEET_PANOREFLECTION));

    const auto tiles = tilesOf(scan);
    ASSERT_EQ(tiles.size(), 128);
    // A set drops duplicates, so reaching 128 entries again proves that no two tiles share a name.
    QSet<QString> names;
    for (const auto &tile : tiles) {
        names << tile->getName();
        EXPECT_EQ(tile->getFlags(), 0);
        EXPECT_EQ(tile->getTileSheet(), 1u);
    }
    EXPECT_EQ(names.size(), 128);

    // The probes are an ordinary tile, the narrow last column (8000 - 15 * 512 = 320), the corner
    // that is both narrow and partly background, and a full-width tile of the last row.
    const struct {
        int c, r;
        int width;
    } probes[] = {{0, 0, 512}, {15, 0, 320}, {15, 7, 320}, {3, 7, 512}};
    for (const auto &probe : probes) {
        SCOPED_TRACE(QStringLiteral("tile %1 %2").arg(probe.c).arg(probe.r).toStdString());
        auto tile = tileNamed(scan, QStringLiteral("PanoTile_1_%1_%2").arg(probe.c).arg(probe.r));
        ASSERT_TRUE(tile);
        std::shared_ptr<QImage> image = tile->getImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), probe.width);
        EXPECT_EQ(image->height(), 512);
        EXPECT_EQ(tile->getPixWidth(), probe.width);
        const double x0 = 512.0 * probe.c;
        const double y0 = 512.0 * probe.r;
        // The columns are the tile's corners in homogeneous form: top left, top right, bottom
        // right, bottom left. Tile 15, 7 spans x 7680 to 8000 but y 3584 to 4096, because the
        // width is cut at the panorama's edge and the height is not.
        const cv::Mat_<double> expected = (cv::Mat_<double>(4, 4) << x0, x0 + probe.width, x0 + probe.width, x0, //
                                           y0, y0, y0 + 512, y0 + 512,                                       //
                                           0, 0, 0, 0,                                                        //
                                           1, 1, 1, 1);
        // For a tile the motion matrix holds these corner columns, not a rigid pose.
        const cv::Mat corners = tile->getMotion();
        // cv::norm needs both matrices to have the same type, so the type is asserted before
        // comparing.
        ASSERT_EQ(corners.type(), CV_64F);
        EXPECT_EQ(cv::norm(corners, expected, cv::NORM_INF), 0.0);
        // Pixels are the container's reflectance, row for row.
        for (const QPoint &at : {QPoint(0, 0), QPoint(probe.width - 1, 5), QPoint(100, 200)}) {
            // Converts the tile pixel to panorama row and column, on which the fixture's grey
            // value depends. In tile 15, 0 the point (319, 5) is row 5, column 7999, so the grey
            // is (65 + 39995) & 0xFF = 124.
            const int gr = int(y0) + at.y();
            const int gc = int(x0) + at.x();
            if (gr < spec.rows) {
                EXPECT_EQ(qGray(image->pixel(at)), (gr * 13 + gc * 5) & 0xFF) << gr << " " << gc;
            }
        }
        // Rows beyond the panorama (4000 .. 4095) show the background.
        if (probe.r == 7) {
            // The last tile row starts at 7 * 512 = 3584, so tile row 416 is the first one below
            // the panorama and tile row 415, checked last, still shows panorama row 3999.
            EXPECT_EQ(qGray(image->pixel(7, 4000 - 3584)), 24);
            EXPECT_EQ(qGray(image->pixel(probe.width - 1, 511)), 24);
            EXPECT_EQ(qGray(image->pixel(7, 3999 - 3584)), (3999 * 13 + (int(x0) + 7) * 5) & 0xFF);
        }
    }
}

TEST(MVCPanoViewer2dTest, PanoramaSizeFromTheIndexIsBoundedByTheCache)
{
    // The index declares the panorama's rows and columns; a damaged one may
    // claim 2e9 each. The tiles made (512 pixels a side) cover at most the
    // sheet the cache holds (two by one of its 1024-pixel tiles).
    scanfixture::ScanSpec spec;
    spec.rows = 1000;
    spec.cols = 1500;
    spec.blockRows = 500;
    spec.blockCols = 500;
    spec.points = false;
    spec.color = false;
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), spec);
    ASSERT_TRUE(scan);
    auto cache = CImgCacheFactory::getInstance()->createCache();
    cache->setTopDown(1);
    ASSERT_TRUE(cache->importZRDScan(scan, SHEET_PANOREFLECTION | SHEET_PANOVALID));
    // The expected counts are tile rows times tile columns. As stored, 1000 x 1500 needs 2 x 3
    // tiles of 512. Larger claims stop at the cached 1024 x 2048 pixels, which is 2 x 4.
    const struct
    {
        const char *what;
        qint64 rows, cols;
        int tiles;
    } cases[] = {
        {"as stored", 1000, 1500, 2 * 3},
        {"two billion each", 2000000000, 2000000000, 2 * 4},
        {"more columns than stored", 1000, 100000, 2 * 4},
        {"none", 0, 1500, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Tiles of the previous case are still children of the scan and would be counted again
        // below.
        for (const auto &tile : tilesOf(scan)) {
            scan->removeChild(tile);
        }
        // Only the size declared by the scan changes. The cache was filled before the loop and
        // keeps the stored 1000 x 1500 sheet.
        scan->setPanoRows(c.rows);
        scan->setPanoCols(c.cols);
        PanoViewer viewer;
        // A panorama without rows is accepted too: the call succeeds and simply makes no tiles.
        ASSERT_TRUE(viewer.setPanorama(scan, cache, SHEET_PANOREFLECTION));
        EXPECT_EQ(tilesOf(scan).size(), c.tiles);
    }
}

TEST(MVCPanoViewer2dTest, UprightAndTurnedScans)
{
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    for (bool upright : {true, false}) {
        SCOPED_TRACE(upright);
        scan->setUpright(upright);
        PanoViewer viewer;
        openAndSettle(viewer, scan);
        // A scan that is not upright is turned by 180 degrees, which is a scale of -1 on both
        // axes.
        const QTransform expected = upright ? QTransform() : QTransform::fromScale(-1, -1);
        // Dividing by the magnitude leaves just the sign, so the check does not depend on the
        // scale the view chose.
        EXPECT_EQ(viewer.transform().m11() / std::fabs(viewer.transform().m11()), expected.m11());
        EXPECT_EQ(viewer.transform().m22() / std::fabs(viewer.transform().m22()), expected.m22());
        EXPECT_EQ(viewer.transform().m12(), 0.0);
        // Without this the second pass would find the first pass's tiles on the scan and could
        // reuse them instead of making its own.
        for (const auto &tile : tilesOf(scan)) {
            scan->removeChild(tile);
        }
    }
}

TEST(MVCPanoViewer2dTest, OpeningLoadsShowsAndReusesTiles)
{
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    PanoViewer viewer;
    auto loader = viewer.getBackgroundLoader();
    viewer.openScan(scan);
    // Has to be read before waiting: getSheets reports the latest request, and the point pass that
    // follows replaces this mask with SHEET_PANOPOINTS.
    EXPECT_EQ(loader->getSheets(), 0x900000u);
    EXPECT_FALSE(viewer.overlay->loadingBar->isHidden());
    // Keeps the cache object so that the second opening can be compared with it.
    const std::shared_ptr<CImgCache> firstCache = loader->getImageCache();
    EXPECT_EQ(firstCache->isTopDown(), 1);
    ASSERT_TRUE(viewer.waitSettled());

    // Reflectance is shown; the box index was set without a sheet change
    // (which would have dropped the tiles and loaded again): one load and
    // the point pass.
    EXPECT_EQ(tilesOf(scan).size(), 3 * 2);
    EXPECT_EQ(viewer.overlay->sheetBox->currentIndex(), 0);
    EXPECT_EQ(loader->getRunCount(), 2u);
    EXPECT_EQ(loader->getSheets(), SHEET_PANOPOINTS);
    EXPECT_TRUE(firstCache->hasSheet(SHEET_PANOPOINTS));
    // One item per tile. The panorama is 1100 x 600 pixels, which needs 3 columns and 2 rows of
    // 512.
    EXPECT_EQ(viewer.itemCount(), 6);

    // Opening it again keeps the cache object, reuses the tiles and loads
    // only the valid mask and the points.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    viewer.openScan(scan);
    // 0x1800000 is the valid mask 0x800000 plus the points 0x1000000. Because the points are
    // already part of this request, no separate point pass follows and the run count rises from 2
    // to just 3.
    EXPECT_EQ(loader->getSheets(), 0x1800000u);
    EXPECT_EQ(loader->getImageCache(), firstCache);
    ASSERT_TRUE(viewer.waitSettled());
    EXPECT_TRUE(log.contains(QStringLiteral("MVCPanoViewer2d::onBackgroundLoaded Tiles reused")));
    EXPECT_EQ(tilesOf(scan).size(), 6);
    EXPECT_EQ(loader->getRunCount(), 3u);
    EXPECT_EQ(viewer.itemCount(), 6);
}

TEST(MVCPanoViewer2dTest, PreselectionsAndSheetChanges)
{
    const QString dir = kvtest::makeTempDir();
    auto scan = scanfixture::makeScan(dir, panotest::smallSpec(false));
    ASSERT_TRUE(scan);

    // "Color" (the configuration's standard value) on a scan without colour
    // asks for reflectance and valid mask, and the reflectance is shown, not
    // the plain white valid mask.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Color"));
    {
        // The inner scope destroys this viewer before the next one opens the same scan.
        PanoViewer viewer;
        viewer.openScan(scan);
        EXPECT_EQ(viewer.getBackgroundLoader()->getSheets(), 0x900000u);
        ASSERT_TRUE(viewer.waitSettled());
        EXPECT_EQ(viewer.overlay->sheetBox->currentIndex(), 0);
        EXPECT_FALSE(log.contains(QStringLiteral("No Color sheet")));
        auto first = tileNamed(scan, QStringLiteral("PanoTile_1_0_0"));
        ASSERT_TRUE(first);
        const QImage shown = tileImage(first);
        // The fixture's grey at row 3, column 10 is 39 + 50 = 89, and its right neighbour is 94. A
        // plain mask would give both pixels the same value.
        EXPECT_EQ(qGray(shown.pixel(10, 3)), (3 * 13 + 10 * 5) & 0xFF);
        EXPECT_NE(shown.pixel(10, 3), shown.pixel(11, 3)) << "one plain colour";
        // Removes the reflectance tiles, so that the next viewer has to build its tiles from the
        // depth sheet.
        for (const auto &tile : tilesOf(scan)) {
            scan->removeChild(tile);
        }
    }

    // "Distance" asks for depth and valid mask; the depth is computed from
    // the points and shown.
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Distance"));
    PanoViewer viewer;
    viewer.openScan(scan);
    EXPECT_EQ(viewer.getBackgroundLoader()->getSheets(), 0xC00000u);
    ASSERT_TRUE(viewer.waitSettled());
    EXPECT_EQ(viewer.overlay->sheetBox->currentIndex(), 2);
    EXPECT_TRUE(viewer.getBackgroundLoader()->getImageCache()->hasSheet(SHEET_PANODEPTH));

    // Choosing "Color" for this scan shows reflectance.
    viewer.overlay->sheetBox->setCurrentIndex(1);
    // Index 1 on a scan without colour resolves to reflectance, and a sheet change asks for that
    // sheet alone, without the valid mask of a first request. The box then moves back to index 0
    // to match what is shown.
    EXPECT_EQ(viewer.getBackgroundLoader()->getSheets(), SHEET_PANOREFLECTION);
    ASSERT_TRUE(viewer.waitSettled());
    EXPECT_EQ(viewer.overlay->sheetBox->currentIndex(), 0);
    const auto tiles = tilesOf(scan);
    ASSERT_EQ(tiles.size(), 6);
    auto first = tileNamed(scan, QStringLiteral("PanoTile_1_0_0"));
    ASSERT_TRUE(first);
    EXPECT_EQ(qGray(tileImage(first).pixel(10, 3)), (3 * 13 + 10 * 5) & 0xFF);
    EXPECT_TRUE(viewer.overlay->sheetBox->isHidden());
}

TEST(MVCPanoViewer2dTest, ColourTilesShowTheScansColours)
{
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Color"));
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec(true));
    ASSERT_TRUE(scan);
    PanoViewer viewer;
    viewer.openScan(scan);
    EXPECT_EQ(viewer.getBackgroundLoader()->getSheets(), 0xB00000u);
    ASSERT_TRUE(viewer.waitSettled());
    EXPECT_EQ(viewer.overlay->sheetBox->currentIndex(), 1);
    // This tile starts at column 512, so its pixel (8, 3) is panorama column 520, row 3. The
    // expected channels are blue 3, green 520 & 0xFF = 8 and red 523 & 0xFF = 11. All three
    // differ, so swapped channels would be noticed.
    auto tile = tileNamed(scan, QStringLiteral("PanoTile_1_1_0"));
    ASSERT_TRUE(tile);
    // The container holds blue, green, red: sample (row 3, column 520) was
    // written as (3, 520 & 0xFF, 3 ^ 520) in that order.
    const QRgb pixel = tileImage(tile).pixel(8, 3);
    EXPECT_EQ(qBlue(pixel), 3);
    EXPECT_EQ(qGreen(pixel), 520 & 0xFF);
    EXPECT_EQ(qRed(pixel), (3 ^ 520) & 0xFF);
}

// A loader whose import waits at a gate, so that a test can act while the
// loader thread is busy.
class GatedLoader : public ScanBackgroundLoader
{
public:
    // Set by the test thread and read by the loader thread, hence atomic. While it is false,
    // imports pass straight through.
    std::atomic<bool> gated{false};
    // Tells the test that an import has reached the gate. It is not reset when the import goes on.
    std::atomic<bool> inside{false};
    QSemaphore gate;

protected:
    // Runs the normal import after the optional wait, whichever way the wait ended. After a stop
    // request the base import is still called, and finds the cache's stop flag set.
    bool importSheets(const std::shared_ptr<CImgCache> &cache, const std::shared_ptr<ElementScan> &scan,
                      quint64 sheets) override
    {
        if (gated) {
            // Raised before waiting, since the test holds back its own steps until it sees this
            // flag.
            inside = true;
            // Until released, or until the viewer asks the import to stop.
            QDeadlineTimer deadline(20000);
            // Each attempt waits up to 10 ms, so a stop request is noticed quickly. The 20 second
            // deadline keeps a failed test from blocking the loader thread for good.
            while (!gate.tryAcquire(1, 10) && !cache->isTryStop() && !deadline.hasExpired()) {
            }
        }
        return ScanBackgroundLoader::importSheets(cache, scan, sheets);
    }
};

TEST(MVCPanoViewer2dTest, PointsComeFromTheCacheOnlyWhileTheLoaderIsIdle)
{
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    PanoViewer viewer;
    auto loader = std::make_shared<GatedLoader>();
    loader->setImageCache(CImgCacheFactory::getInstance()->createCache());
    // The loader has to be exchanged before the scan is opened, because opening starts the first
    // load. The gate is still open here, so that load runs through.
    viewer.setBackgroundLoader(loader);
    openAndSettle(viewer, scan);

    // The fixture takes row and column, the viewer x and y: position (300.5, 40.25) is column 300,
    // row 40. Fractions are cut off, not rounded.
    const cv::Vec3d stored = panotest::fixturePoint(40, 300);
    cv::Mat p = viewer.get3DPoint(QPointF(300.5, 40.25));
    ASSERT_EQ(p.rows, 4);
    ASSERT_EQ(p.cols, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.at<double>(i), stored[i], 1e-9);
    }
    EXPECT_EQ(p.at<double>(3), 1.0);
    viewer.setCursor(QPointF(300.5, 40.25));
    // The counterpart to the empty read-out below: with an idle loader this same cursor position
    // does give lines.
    EXPECT_FALSE(viewer.panoReadoutLines().isEmpty());

    // A sheet change starts a real run; while it is inside its import the
    // cache is the loader's: the same position is answered from the scan
    // file, and no read-out is drawn.
    loader->gated = true;
    // The gate is closed before this line, because the index change from 0 to 1 is what starts the
    // run. Setting the index it already has would emit no change signal.
    viewer.overlay->sheetBox->setCurrentIndex(1);
    // Continues only once the loader thread is inside its import. Without the wait, the next
    // lookups might still run before the cache is taken.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return loader->inside.load(); }, 20000));
    EXPECT_TRUE(viewer.isLoading());
    const cv::Mat fromFile = viewer.get3DPoint(QPointF(300.5, 40.25));
    ASSERT_EQ(fromFile.rows, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fromFile.at<double>(i), stored[i], 1e-9);
    }
    // The rectangle covers 20 x 20 = 400 pixels. The lower bound of 300 proves that the file
    // supplied the region without fixing the exact count.
    const cv::Mat polygonFromFile = viewer.get3DPoints(QPolygonF(QRectF(290, 30, 20, 20)));
    EXPECT_EQ(polygonFromFile.rows, 4);
    EXPECT_GT(polygonFromFile.cols, 300);
    EXPECT_TRUE(viewer.panoReadoutLines().isEmpty());
    viewer.grab(); // painting reads nothing either
    // Opened before the release, so that imports after the waiting one are not held. In the other
    // order, the next import could stop at the gate until its deadline.
    loader->gated = false;
    loader->gate.release();
    ASSERT_TRUE(viewer.waitSettled());
    p = viewer.get3DPoint(QPointF(300.5, 40.25));
    ASSERT_FALSE(p.empty());
    EXPECT_NEAR(p.at<double>(0), stored[0], 1e-9);
    EXPECT_EQ(viewer.overlay->sheetBox->currentIndex(), 1);
}

TEST(MVCPanoViewer2dTest, ClosingWhileLoadingStopsTheLoader)
{
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    auto loader = std::make_shared<GatedLoader>();
    loader->gated = true;
    // Declared outside the block so that the cache can still be examined after the viewer is
    // destroyed.
    std::shared_ptr<CImgCache> cache;
    {
        PanoViewer viewer;
        viewer.setBackgroundLoader(loader);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        viewer.openScan(scan);
        cache = loader->getImageCache();
        ASSERT_TRUE(QTest::qWaitFor([&]() { return loader->inside.load(); }, 20000));
        ASSERT_TRUE(viewer.isLoading());
        // The gate is never released in this test. The import leaves its wait early because
        // clearing the view asks it to stop, and the call returns only when the loader no longer
        // runs.
        viewer.clearViewBase();
        EXPECT_FALSE(loader->isRunning());
        EXPECT_TRUE(log.contains(QStringLiteral("Wait for stop Backgroundloader:")));
    }
    // The stopped import leaves no partial sheet, the flag is cleared, and
    // the viewer is gone before any late signal could reach it.
    EXPECT_FALSE(cache->hasSheet(SHEET_PANOREFLECTION));
    EXPECT_FALSE(cache->isTryStop());
    // Delivers events still queued from the loader thread. A late result that was still handled
    // would leave tiles on the scan.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tilesOf(scan).isEmpty());
}

TEST(MVCPanoViewer2dTest, PointsAndPolygons)
{
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
    const auto spec = panotest::smallSpec();
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), spec);
    ASSERT_TRUE(scan);
    PanoViewer viewer;
    EXPECT_TRUE(viewer.get3DPoint(QPointF(1, 1)).empty()); // no scan shown
    openAndSettle(viewer, scan);

    // Valid positions run from 0 up to, but not including, 1100 and 600. At -0.5 a plain cast to
    // int would give column 0, so negative positions have to be refused before truncation.
    // Position (210, 110) lies in the hole of invalid pixels, while (199.9, 99.9) is just outside
    // it.
    const struct {
        QPointF at;
        bool point;
    } rows[] = {
        {{0, 0}, true},       {{1099.9, 599.9}, true}, {{1100, 10}, false}, {{-0.5, 10}, false},
        {{10, 600}, false},   {{210, 110}, false},     {{199.9, 99.9}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.at.x()).arg(row.at.y()).toStdString());
        const cv::Mat p = viewer.get3DPoint(row.at);
        // Asserted rather than expected, because the reads below need a filled matrix.
        ASSERT_EQ(p.empty(), !row.point);
        if (row.point) {
            const cv::Vec3d q = panotest::fixturePoint(int(row.at.y()), int(row.at.x()));
            EXPECT_NEAR(p.at<double>(0), q[0], 1e-9);
            EXPECT_NEAR(p.at<double>(1), q[1], 1e-9);
            EXPECT_NEAR(p.at<double>(2), q[2], 1e-9);
            EXPECT_EQ(p.at<double>(3), 1.0);
        }
    }

    // Inside the hole: no column. Over a region with 4 x 3 valid pixels:
    // those points, row by row.
    const cv::Mat none = viewer.get3DPoints(QPolygonF(QRectF(205, 102, 10, 10)));
    EXPECT_EQ(none.cols, 0);
    const cv::Mat some = viewer.get3DPoints(QPolygonF(QRectF(50, 20, 4, 3)));
    ASSERT_EQ(some.rows, 4);
    ASSERT_EQ(some.cols, 12);
    // Result column k belongs to pixel (r, c) with k = (r - 20) * 4 + (c - 50), so row 21, column
    // 52 is column 6. The rectangle's right and bottom edges, column 54 and row 23, are excluded.
    int k = 0;
    for (int r = 20; r < 23; ++r) {
        for (int c = 50; c < 54; ++c, ++k) {
            const cv::Vec3d q = panotest::fixturePoint(r, c);
            EXPECT_NEAR(some.at<double>(0, k), q[0], 1e-9);
            EXPECT_NEAR(some.at<double>(1, k), q[1], 1e-9);
            EXPECT_NEAR(some.at<double>(2, k), q[2], 1e-9);
            EXPECT_EQ(some.at<double>(3, k), 1.0);
        }
    }
}

TEST(MVCPanoViewer2dTest, CursorReadout)
{
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    PanoViewer viewer;
    openAndSettle(viewer, scan);
    const cv::Vec3d q = panotest::fixturePoint(40, 300);
    // The distance is measured from the scanner's own origin, which is why the pose set further
    // down does not change it.
    const double range = std::sqrt(q.dot(q));

    config()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    viewer.setCursor(QPointF(300.7, 40.2));
    EXPECT_EQ(viewer.panoReadoutLines(),
              QStringList({QStringLiteral("%1 : X [m]    ").arg(q[0], 0, 'f', 4),
                           QStringLiteral("%1 : Y [m]    ").arg(q[1], 0, 'f', 4),
                           QStringLiteral("%1 : Z [m]    ").arg(q[2], 0, 'f', 4),
                           QStringLiteral("%1 : D [m]    ").arg(range, 0, 'f', 4)}));

    // Feet: X, Y, Z converted with the unit's decimals, D always with 4; a
    // pose moves X, Y, Z but not the range.
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 3) = 100;
    scan->setMotion(pose);
    config()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("ft"));
    // The cursor is not set again: the lines are made anew from the current unit and pose at each
    // call.
    const QStringList feet = viewer.panoReadoutLines();
    ASSERT_EQ(feet.size(), 4);
    const int decimals = unitPrec(4, UNIT_FEET, 1);
    // The pose is applied in metres before the conversion, so its shift of 100 adds about 328.08
    // ft to X.
    EXPECT_EQ(feet[0], QStringLiteral("%1 : X [ft]    ").arg((q[0] + 100) / 0.3048, 0, 'f', decimals));
    EXPECT_EQ(feet[2], QStringLiteral("%1 : Z [ft]    ").arg(q[2] / 0.3048, 0, 'f', decimals));
    EXPECT_EQ(feet[3], QStringLiteral("%1 : D [ft]    ").arg(range / 0.3048, 0, 'f', 4));
    // Takes the pose away and restores metres. The dashed lines below expect [m], and the unit
    // would otherwise stay in the shared configuration for later tests.
    scan->setMotion(cv::Mat_<double>());
    config()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));

    // No point under the cursor: the dashed form.
    for (const QPointF at : {QPointF(210, 110), QPointF(5000, 10)}) {
        viewer.setCursor(at);
        EXPECT_EQ(viewer.panoReadoutLines(),
                  QStringList({"- : X [m]     ", "- : Y [m]     ", "- : Z [m]     ", "- : D [m]     "}));
    }
    // Switching the cursor information off gives no lines at all, not the dashed form.
    viewer.setCursorInfoShown(false);
    EXPECT_TRUE(viewer.panoReadoutLines().isEmpty());
}

// A plan view that counts what it is handed.
class CountingView : public QWidget, public MVCViewBase
{
public:
    void clearViewBase() override {}
    // Counts notifications, whichever element they concern.
    void updateElement(std::shared_ptr<Element>) override { ++updates; }
    void removeElement(std::shared_ptr<Element>) override {}
    int updates = 0;
};

TEST(MVCPanoViewer2dTest, ViewDirectionFollowsTheVisiblePanorama)
{
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    auto *plan = new CountingView;
    QCustomMdiSubWindow window;
    window.setWidget(plan);
    // Registering the window is what lets the panorama's direction changes reach the counting
    // view.
    ProjectManager::getInstance()->addStandardView(&window);

    PanoViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    openAndSettle(viewer, scan);
    // At the fitted scale the whole width could be visible, and the angle would then be the full
    // turn instead of a part of it.
    viewer.scale(4, 4); // a part of the panorama
    viewer.centerOn(700, 300);
    QCursor::setPos(viewer.mapToGlobal(viewer.rect().center()));
    // Confirms that the platform really moved the cursor. The checks of the published direction
    // below assume that it is over the view.
    ASSERT_TRUE(viewer.rect().contains(viewer.mapFromGlobal(QCursor::pos())));
    QEvent paint(QEvent::UpdateRequest);
    viewer.publish(&paint);

    const QRectF r = viewer.getVisibleSceneRect();
    const double cols = 1100;
    // The 1100 columns make one full turn, and the direction turns negatively as x grows. With the
    // view centred near column 700, the yaw is about -700 * 2 * pi / 1100 = -4.0 radians.
    const double yaw = -(r.x() + r.width() / 2) * 2 * M_PI / cols;
    const cv::Mat_<double> expected =
        (cv::Mat_<double>(4, 4) << std::cos(yaw), -std::sin(yaw), 0, 0, std::sin(yaw), std::cos(yaw), 0, 0, 0, 0, 1, 0,
         0, 0, 0, 1);
    const cv::Mat_<double> direction = scan->getViewDirection();
    ASSERT_EQ(direction.rows, 4);
    EXPECT_LT(cv::norm(direction, expected, cv::NORM_INF), 1e-12);
    EXPECT_NEAR(scan->getViewAngle(), r.width() * 2 * M_PI / cols, 1e-12);
    EXPECT_LT(scan->getViewAngle(), 2 * M_PI);
    // A lower bound, since showing and painting the view may already have published a direction.
    EXPECT_GE(plan->updates, 1);

    // Zoomed out beyond the whole width: the full turn.
    viewer.resetTransform();
    viewer.scale(0.1, 0.1);
    viewer.publish(&paint);
    // At scale 0.1 the panorama is 110 pixels wide in a view of 400, so the visible width exceeds
    // 1100 columns. The angle is capped at exactly one turn.
    EXPECT_EQ(scan->getViewAngle(), 2 * M_PI);

    // Leaving clears both once and tells the plan views once.
    const int before = plan->updates;
    // The cursor is really moved away as well, so that the publish call at the end finds it
    // outside the view.
    QCursor::setPos(viewer.mapToGlobal(QPoint(-50, -50)));
    viewer.leave();
    EXPECT_TRUE(scan->getViewDirection().empty());
    EXPECT_EQ(scan->getViewAngle(), 0.0);
    EXPECT_EQ(plan->updates, before + 1);
    // With direction and angle already cleared, neither a second leave nor a paint with the cursor
    // outside may notify the plan views again.
    viewer.leave();
    viewer.publish(&paint);
    EXPECT_EQ(plan->updates, before + 1);
}

TEST(MVCPanoViewer2dTest, WhichElementsAPanoramaShows)
{
    auto make = [](int type) { return ElementFactory::getInstance()->createElement(type); };
    auto scan = std::dynamic_pointer_cast<ElementScan>(make(1031));
    auto other = std::dynamic_pointer_cast<ElementScan>(make(1031));
    PanoViewer viewer;
    // Sets the shown scan without opening it, so no loading is involved. The filter needs just the
    // elements and their parents.
    viewer.setBaseElement(scan);

    // A distance of another scan is not drawn; one of this scan is.
    auto own = make(1005);
    // Without the multi-viewable flag the parent decides. The foreign distance gets the same
    // flags, so the parent is the one difference between the two.
    own->setFlags(Element::DEFAULT_FLAGS & ~Element::MULTIVIEWABLE);
    scan->addChild(own);
    auto foreign = make(1005);
    foreign->setFlags(own->getFlags());
    other->addChild(foreign);
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        QGBaseItem *item = viewer.createViewItem(own);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->zValue(), 3);
        // The item was created directly and not through an update of the view, so the test deletes
        // it itself.
        delete item;
        EXPECT_EQ(viewer.createViewItem(foreign), nullptr);
    }
    // A multi-viewable selection is drawn whatever its parent.
    auto band = make(1018);
    band->setFlags(band->getFlags() | Element::MULTIVIEWABLE);
    other->addChild(band);
    QGBaseItem *item = viewer.createViewItem(band);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->zValue(), 1000);
    delete item;
    // A text has no panorama item.
    auto text = make(1007);
    // The flag rules out the parent as the reason for the refusal: the text is turned down because
    // its type has no panorama item.
    text->setFlags(text->getFlags() | Element::MULTIVIEWABLE);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_EQ(viewer.createViewItem(text), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Not supported by Pano Viewer:")));

    // Neighbouring scans by registration state and distance.
    auto at = [](double x) {
        // A pose without rotation, shifted along X. With the shown scan at 0, the shift is the
        // distance between the scans.
        cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
        m(0, 3) = x;
        return m;
    };
    scan->setMotion(at(0));
    // When the shown scan is registered, the limit is strict: 19.9 is shown and 20.0 is not. When
    // it has status 0, a neighbour marked REG_EXTERN at distance 5 is shown, but a registered one
    // is not.
    const struct {
        double distance;
        int ownStatus;
        int otherStatus;
        bool shown;
    } rows[] = {
        {19.9, ElementScan::REG_REGISTERED, 0, true}, {20.0, ElementScan::REG_REGISTERED, 0, false},
        {5, 0, ElementScan::REG_EXTERN, true},         {5, 0, ElementScan::REG_REGISTERED, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.distance);
        scan->setRegStatus(row.ownStatus);
        other->setRegStatus(row.otherStatus);
        other->setMotion(at(row.distance));
        EXPECT_EQ(viewer.showsNeighbourScan(other), row.shown);
        QGBaseItem *marker = viewer.createViewItem(other);
        // The predicate and the item creation have to agree, otherwise a marker could appear for a
        // scan the filter rejects.
        EXPECT_EQ(marker != nullptr, row.shown);
        // For rejected neighbours the marker is null. The cast then gives null as well, and
        // deleting it below does nothing.
        if (auto *scanItem = qobject_cast<QGScanItem *>(marker)) {
            EXPECT_EQ(scanItem->getDisplayMode(), 1);
            EXPECT_EQ(scanItem->zValue(), 1);
        }
        delete marker;
    }
    // The shown scan is not its own neighbour, although its distance to itself is zero.
    EXPECT_FALSE(viewer.showsNeighbourScan(scan));
}

} // namespace

} // namespace kvt_viewer2d_MVCPanoViewer2dTest
