/*
 * Imports generated scans into a CImgCache and checks the sheets, the angle maps, the log and the
 * return values. makeScan puts a container and its index into a temporary directory; readWhole
 * reads that container back through the reader as the expected data, and maxDiff compares it with
 * what the cache returns. The failure tests check which sheets are left after an import that
 * returns false. The angle map tests skip the container: pointCache writes computed points
 * straight into a points sheet, so the raw maps and their clean-up can be checked one stage at a
 * time. Row order matters when comparing: a top-down cache returns rows in scan order, a bottom-up
 * one returns them reversed.
 */
#include "cache/CImgCache.h"
#include "cache/ScanAngleMaps.h"
#include "cache/CacheTestHelpers.h"
#include "LogCapture.h"
#include "ScanFixture.h"
#include "defs/SheetTypes.h"
#include "reader/ZRDReader.h"

#include <gtest/gtest.h>

#include <QDomElement>
#include <QRectF>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>

namespace kvt_cache_CImgCacheScanImportTest {

namespace {

using scanfixture::ScanSpec;

// Points are asked for as one three-channel sheet here; the single-coordinate sheets are separate
// bits with a test of their own.
constexpr quint64 kFour = qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOCOLOR | qvdefs::SHEET_PANOVALID | qvdefs::SHEET_PANOPOINTS;

// The whole scan as the container reader gives it, invalid points zeroed.
std::shared_ptr<zrd::ScanLineBlock> readWhole(const QString &path, int rows, int cols)
{
    zrd::ZRDReader reader;
    if (!reader.open(path))
        return nullptr;
    // QRectF takes x, y, width, height, so the columns come before the rows.
    auto block = reader.getZRDBlock(QRectF(0, 0, cols, rows));
    // The import zeroes invalid points too. Without this step the non-zero values the fixture
    // stores at invalid samples would count as differences.
    if (block)
        zrd::ZRDReader::zeroInvalidPoints(block);
    return block;
}

// Largest absolute difference over all elements and channels. A size or type mismatch gives -1,
// which no norm can be, so a comparison with 0.0 fails cleanly instead of cv::norm throwing.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return -1.0;
    return cv::norm(a, b, cv::NORM_INF);
}

TEST(CImgCacheScanImportTest, FourSheetsEqualTheContainerSamples)
{
    QTemporaryDir dir;
    ScanSpec spec;
    spec.rows = 1030; // 2 x 3 tiles of 1024
    spec.cols = 2060;
    // Blocks of 515 do not line up with the tiles: the second block row covers rows 515 to 1029
    // and so crosses the tile edge at 1024, and the last block column, 1545 to 2059, crosses the
    // one at 2048.
    spec.blockRows = 515;
    spec.blockCols = 515;
    auto scan = scanfixture::makeScan(dir.path(), spec);
    ASSERT_TRUE(scan);
    auto cache = cachetest::makeCache();
    // The comparisons below take getRect without a flip, which holds only for a top-down cache.
    cache->setTopDown(1); // as the panorama views make their caches
    ASSERT_TRUE(cache->importZRDScan(scan, kFour));

    const std::pair<quint64, int> types[] = {{qvdefs::SHEET_PANOREFLECTION, CV_8UC1},
                                             {qvdefs::SHEET_PANOCOLOR, CV_8UC3},
                                             {qvdefs::SHEET_PANOVALID, CV_8UC1},
                                             {qvdefs::SHEET_PANOPOINTS, CV_64FC3}};
    for (const auto &t : types) {
        SCOPED_TRACE(t.first);
        EXPECT_EQ(cache->determineSheetType(t.first), t.second);
        qint64 c0, r0, c1, r1;
        ASSERT_TRUE(cache->getArea(c0, r0, c1, r1, t.first));
        // getArea gives the first and last tile index, both inclusive, hence the + 1.
        EXPECT_EQ(c1 - c0 + 1, 3);
        EXPECT_EQ(r1 - r0 + 1, 2);
    }
    EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_PANOPOINTSX));

    auto whole = readWhole(dir.path() + "/scan.zrd", spec.rows, spec.cols);
    ASSERT_TRUE(whole);
    const QRectF all(0, 0, spec.cols, spec.rows);
    EXPECT_EQ(maxDiff(cache->getRect(qvdefs::SHEET_PANOREFLECTION, all), whole->refl), 0.0);
    EXPECT_EQ(maxDiff(cache->getRect(qvdefs::SHEET_PANOCOLOR, all), whole->color), 0.0);
    EXPECT_EQ(maxDiff(cache->getRect(qvdefs::SHEET_PANOVALID, all), whole->valid), 0.0);
    const cv::Mat points = cache->getRect(qvdefs::SHEET_PANOPOINTS, all);
    EXPECT_EQ(maxDiff(points, whole->getXYZ()), 0.0);
    // Invalid samples read (0, 0, 0); the fixture wrote them non-zero.
    EXPECT_EQ(points.at<cv::Vec3d>(0, 0), cv::Vec3d(0, 0, 0));
    // A valid neighbour must keep its value, so a sheet left wholly at zero cannot pass.
    EXPECT_NE(points.at<cv::Vec3d>(0, 1), cv::Vec3d(0, 0, 0));

    // The angle maps were made once; a second import leaves them alone.
    cv::Mat_<double> phi = scan->getPhiMap();
    cv::Mat_<double> theta = scan->getThetaMap();
    ASSERT_EQ(phi.cols, spec.cols);
    ASSERT_EQ(theta.rows, spec.rows);
    // Phi is one row with a value per column, theta one column with a value per row, both at cell
    // centres: column 100 gives 100.5 / 2060 * 2 pi, about 0.3065. One column or row is about
    // 0.00305 rad, so the tolerance of 1e-3 also catches a shift by a single cell.
    EXPECT_NEAR(phi(0, 100), (100.5 / spec.cols) * 2.0 * M_PI, 1e-3);
    EXPECT_NEAR(theta(500, 0), (500.5 / spec.rows) * M_PI, 1e-3);
    scan->setPhiMap(cv::Mat_<double>(1, 3, 7.0));
    scan->setThetaMap(cv::Mat_<double>(2, 1, 8.0));
    ASSERT_TRUE(cache->importZRDScan(scan, qvdefs::SHEET_PANOPOINTS));
    EXPECT_EQ(scan->getPhiMap().cols, 3);
    EXPECT_EQ(scan->getThetaMap()(1, 0), 8.0);
}

TEST(CImgCacheScanImportTest, SingleCoordinateSheets)
{
    QTemporaryDir dir;
    ScanSpec spec;
    auto scan = scanfixture::makeScan(dir.path(), spec);
    ASSERT_TRUE(scan);
    auto cache = cachetest::makeCache();
    // importZRDFile works from the index and a scan ID and is given no scan object, so this path
    // has no angle maps to check.
    ASSERT_TRUE(cache->importZRDFile(scan->getZRDx(), 1, qvdefs::SHEET_PANOPOINTSX | qvdefs::SHEET_PANOPOINTSZ, QString()));
    auto whole = readWhole(dir.path() + "/scan.zrd", spec.rows, spec.cols);
    ASSERT_TRUE(whole);
    const QRectF all(0, 0, spec.cols, spec.rows);
    // The default (bottom-up) cache gives its rows largest y first.
    ASSERT_EQ(cache->isTopDown(), 0);
    cv::Mat x, z;
    // Flip code 0 reverses the rows, bringing x and z back to scan order so they match the block
    // and can be indexed by scan row, as at (9, 5) below.
    cv::flip(cache->getRect(qvdefs::SHEET_PANOPOINTSX, all), x, 0);
    cv::flip(cache->getRect(qvdefs::SHEET_PANOPOINTSZ, all), z, 0);
    EXPECT_EQ(maxDiff(x, whole->X), 0.0);
    // (9, 5) is invalid: its x was written non-zero and reads 0.
    EXPECT_EQ(x.at<double>(9, 5), 0.0);
    EXPECT_EQ(maxDiff(z, whole->Z), 0.0);
    EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_PANOPOINTSY));
    EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_PANOVALID));
}

// Missing points refuse the whole import before any sheet is touched, even though the valid sheet
// asked for along with them could be filled. Missing colour is handled differently, see
// ColourOfAColourlessScanFillsTheOthers.
TEST(CImgCacheScanImportTest, PointsOfAScanWithoutPointsLeaveTheCacheAlone)
{
    QTemporaryDir dir;
    ScanSpec spec;
    spec.listPoints = false;
    auto scan = scanfixture::makeScan(dir.path(), spec);
    ASSERT_TRUE(scan);
    auto cache = cachetest::makeCache();
    // The odd 8 x 8 tile size serves as a marker: it is still there afterwards only if the import
    // did not set the sheet up anew.
    cache->setTileSize(qvdefs::SHEET_PANOVALID, QSize(8, 8));
    cachetest::take(*cache, 0, 0, qvdefs::SHEET_PANOVALID, CV_8UC1);
    cache->freeTile(0, 0, qvdefs::SHEET_PANOVALID);
    EXPECT_FALSE(cache->importZRDFile(scan->getZRDx(), 1, qvdefs::SHEET_PANOVALID | qvdefs::SHEET_PANOPOINTS, QString()));
    EXPECT_EQ(cache->getTileSize(qvdefs::SHEET_PANOVALID), QSize(8, 8));
    EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_PANOPOINTS));
    kvtest::LogCapture log;
    EXPECT_FALSE(cache->importZRDScan(scan, qvdefs::SHEET_PANOPOINTSY));
    EXPECT_FALSE(log.lines().filter("Failed to import ZRD Scan").isEmpty());
}

// A false result does not mean an untouched cache: without colour the import still fills the other
// three sheets, then reports failure.
TEST(CImgCacheScanImportTest, ColourOfAColourlessScanFillsTheOthers)
{
    QTemporaryDir dir;
    ScanSpec spec;
    spec.color = false;
    auto scan = scanfixture::makeScan(dir.path(), spec);
    ASSERT_TRUE(scan);
    auto cache = cachetest::makeCache();
    kvtest::LogCapture log;
    EXPECT_FALSE(cache->importZRDScan(scan, kFour));
    EXPECT_FALSE(log.lines().filter("No Color sheet").isEmpty());
    EXPECT_TRUE(cache->hasSheet(qvdefs::SHEET_PANOREFLECTION));
    EXPECT_TRUE(cache->hasSheet(qvdefs::SHEET_PANOVALID));
    EXPECT_TRUE(cache->hasSheet(qvdefs::SHEET_PANOPOINTS));
    EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_PANOCOLOR));
    // The angle maps are not computed after a missing sheet.
    EXPECT_TRUE(scan->getPhiMap().empty());
}

TEST(CImgCacheScanImportTest, MissingContainerOrIndex)
{
    QTemporaryDir dir;
    auto scan = scanfixture::makeScan(dir.path(), ScanSpec());
    ASSERT_TRUE(scan);
    // Cut short only after makeScan, so the index still lists the scan while its container can no
    // longer be read.
    ASSERT_TRUE(QFile::resize(dir.path() + "/scan.zrd", 10));
    auto cache = cachetest::makeCache();
    kvtest::LogCapture log;
    EXPECT_FALSE(cache->importZRDFile(scan->getZRDx(), 1, qvdefs::SHEET_PANOVALID, QString()));
    EXPECT_FALSE(log.lines().filter("Error read: ").isEmpty());
    EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_PANOVALID));
    EXPECT_FALSE(cache->importZRDFile(nullptr, 1, qvdefs::SHEET_PANOVALID, QString()));
}

// Asks the cache to stop once the import has requested a number of tiles.
class StoppingCache : public CImgCache
{
public:
    // Atomic so that requests from several threads are counted correctly. At the initial 0 the
    // first request takes it to -1 and the stop never fires.
    std::atomic<int> countdown{0};
    std::shared_ptr<Tile> requestTile(int column, int row, quint64 sheet, int type) override
    {
        // fetch_sub returns the value before the subtraction, so exactly one request sees 1: with
        // a countdown of 6 that is the sixth. That request still goes through to the base class,
        // so the import meets the stop flag and not a refused tile.
        if (countdown.fetch_sub(1) == 1)
            setTryStop(true);
        return CImgCache::requestTile(column, row, sheet, type);
    }
};

TEST(CImgCacheScanImportTest, StoppedImportLeavesNoRequestedSheet)
{
    QTemporaryDir dir;
    ScanSpec spec;
    // Blocks of 10 x 10 cut the 60 x 80 scan into 48, so most of the walk is still ahead when the
    // stop comes.
    spec.blockRows = 10;
    spec.blockCols = 10;
    auto scan = scanfixture::makeScan(dir.path(), spec);
    ASSERT_TRUE(scan);
    auto cache = std::make_shared<StoppingCache>();
    cache->setRequestTimeout(2000);
    // A sheet the import is not asked for. It must outlive the clean-up, which may remove just the
    // sheets of the stopped import.
    cache->setTileSize(qvdefs::SHEET_LAYOUT, QSize(4, 4));
    cachetest::take(*cache, 0, 0, qvdefs::SHEET_LAYOUT, CV_8UC1);
    cache->freeTile(0, 0, qvdefs::SHEET_LAYOUT);
    // Set right before the import, so that tile requests made while preparing the layout sheet do
    // not use up the count.
    cache->countdown = 6; // past the set-up of the four sheets, inside the walk's first block
    EXPECT_FALSE(cache->importZRDScan(scan, kFour));
    for (quint64 sheet : {qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANOCOLOR, qvdefs::SHEET_PANOVALID, qvdefs::SHEET_PANOPOINTS})
        EXPECT_FALSE(cache->hasSheet(sheet)) << sheet;
    EXPECT_TRUE(cache->hasSheet(qvdefs::SHEET_LAYOUT));
    EXPECT_TRUE(scan->getPhiMap().empty());
}

// --- angle maps on points written straight into the cache -----------------

std::shared_ptr<CImgCache> pointCache(int rows, int cols, const std::function<cv::Vec3d(int, int)> &point,
                                      int topDown = 1)
{
    auto cache = cachetest::makeCache();
    cache->setTopDown(topDown);
    cache->setTileSize(qvdefs::SHEET_PANOPOINTS, QSize(1024, 1024));
    // Requesting the first tile gives the sheet its element type, after the tile size is set and
    // before setRect writes to it. The tile is handed back at once.
    cachetest::take(*cache, 0, 0, qvdefs::SHEET_PANOPOINTS, CV_64FC3);
    cache->freeTile(0, 0, qvdefs::SHEET_PANOPOINTS);
    cv::Mat data(rows, cols, CV_64FC3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            data.at<cv::Vec3d>(r, c) = point(r, c);
    // point is called with scan rows in either order; the flip puts them where a bottom-up cache
    // expects them, so callers need not care about topDown.
    if (!topDown)
        cv::flip(data, data, 0);
    QRectF area(0, 0, cols, rows);
    EXPECT_TRUE(cache->setRect(qvdefs::SHEET_PANOPOINTS, data, area, false));
    return cache;
}

TEST(CImgCacheScanImportTest, AngleMapsOfACleanGridMatchTheDirections)
{
    ScanSpec s;
    s.rows = 90;
    s.cols = 120;
    // The maps are in scan row order whatever the cache's order, so both passes expect the same
    // values; reading a bottom-up sheet unflipped would turn theta upside down.
    for (int topDown : {1, 0}) {
    SCOPED_TRACE(topDown);
    auto cache = pointCache(s.rows, s.cols, [&](int r, int c) { return scanfixture::spherePoint(s, r, c); },
                            topDown);
    cv::Mat_<double> phi, theta;
    ASSERT_TRUE(cache->createPhiThetaMap(s.rows, s.cols, phi, theta));
    for (int c = 0; c < s.cols; ++c) {
        // Phi is taken from a reference row three quarters down: 90 * 3 / 4 = 67 in integers, just
        // as 120 rows give q = 90 in the next test.
        const cv::Vec3d p = scanfixture::spherePoint(s, 67, c);
        // atan2 returns -pi to pi while the finished map runs from 0 upwards, so negative angles
        // get a full turn: -pi / 2 becomes 3 pi / 2.
        double expected = std::atan2(p[1], p[0]);
        if (expected < 0)
            expected += 2 * M_PI;
        ASSERT_NEAR(phi(0, c), expected, 1e-9) << c;
    }
    for (int r = 0; r < s.rows; ++r) {
        const cv::Vec3d p = scanfixture::spherePoint(s, r, 10);
        // Theta is measured from the +z axis; acos already lies in 0 to pi and needs no wrapping.
        ASSERT_NEAR(theta(r, 0), std::acos(p[2] / cv::norm(p)), 1e-9) << r;
    }
    }
    auto cache = pointCache(s.rows, s.cols, [&](int r, int c) { return scanfixture::spherePoint(s, r, c); });
    // Filled maps are left as they are.
    cv::Mat_<double> keepPhi(1, 1, 5.0), keepTheta(1, 1, 6.0);
    EXPECT_TRUE(cache->createPhiThetaMap(s.rows, s.cols, keepPhi, keepTheta));
    EXPECT_EQ(keepPhi(0, 0), 5.0);
    // No points sheet: false, maps unchanged.
    auto empty = cachetest::makeCache();
    cv::Mat_<double> none;
    EXPECT_FALSE(empty->createPhiThetaMap(4, 4, none, none));
    EXPECT_TRUE(none.empty());
}

TEST(CImgCacheScanImportTest, PhiOfTheReferenceRowAndInterpolatedColumns)
{
    const int rows = 120, cols = 40;
    // The reference row, 120 * 3 / 4.
    const int q = 90;
    // Regular step of 0.01 rad from the angle -7 pi / 4 (the point (1, 1)).
    auto angle = [](int c) { return M_PI / 4 + 0.01 * (c - 5); };
    // Column 20 is a hole except at rows 85 and 105, so its value at row 90 has to come from these
    // two neighbours.
    auto cache = pointCache(rows, cols, [&](int r, int c) {
        if (c == 20 && r != q - 5 && r != q + 15)
            return cv::Vec3d(0, 0, 0);
        double a = angle(c);
        if (c == 20)
            a = r == q - 5 ? 0.3 : 0.7;
        // Phi depends on x and y alone; the constant z just keeps the points off the xy plane.
        return cv::Vec3d(std::cos(a), std::sin(a), 0.5);
    });
    cv::Mat_<double> raw = scanangles::rawPhiMap(*cache, rows, cols);
    ASSERT_EQ(raw.cols, cols);
    EXPECT_NEAR(raw(0, 5), M_PI / 4 - 2 * M_PI, 1e-12);
    // Raw angles here lie one turn below the usual ones. Row 90 is 5 of the 20 rows from 85 to
    // 105, so the result is 0.3 + 5 * 0.4 / 20 = 0.4, less 2 pi.
    const double a = 0.3 - 2 * M_PI, b = 0.7 - 2 * M_PI;
    EXPECT_NEAR(raw(0, 20), a + 5 * (b - a) / 20, 1e-12);
    cv::Mat_<double> cleaned = raw.clone();
    // cleanAngles works in place; it also brings the angles back up by the full turn, from -7 pi /
    // 4 to pi / 4.
    scanangles::cleanAngles(cleaned);
    EXPECT_NEAR(cleaned(0, 5), M_PI / 4, 1e-12);
}

TEST(CImgCacheScanImportTest, ThetaBeforeTheCleanUp)
{
    const int rows = 30, cols = 15; // a column step of 0 would never end
    // The points ignore the column, so the expected theta does not depend on which columns are
    // sampled.
    auto cache = pointCache(rows, cols, [&](int r, int) {
        if (r == 3)
            return cv::Vec3d(1, 0, 1);
        if (r == 4)
            return cv::Vec3d(0, 0, -1);
        if (r == 5)
            return cv::Vec3d(0, 0, 0);
        return cv::Vec3d(1, 0, 0.1 * r);
    });
    cv::Mat_<double> raw = scanangles::rawThetaMap(*cache, rows, cols);
    ASSERT_EQ(raw.rows, rows);
    // Row 3 has z / length = 1 / sqrt(2), hence pi / 4. Row 4 lies on the z axis, which has no phi
    // but a valid theta of pi. Row 5 is at the origin, has no direction at all and keeps the
    // marker until the clean-up.
    EXPECT_NEAR(raw(3, 0), M_PI / 4, 1e-12);
    EXPECT_NEAR(raw(4, 0), M_PI, 1e-12);
    EXPECT_EQ(raw(5, 0), scanangles::kMarker);
    cv::Mat_<double> phi, theta;
    EXPECT_TRUE(cache->createPhiThetaMap(rows, cols, phi, theta));
}

TEST(CImgCacheScanImportTest, CleanUpReplacesJumpsByInterpolation)
{
    // 5.0 breaks the regular step and is replaced by the middle of its neighbours, (0.3 + 0.5) / 2
    // = 0.4.
    cv::Mat_<double> v = (cv::Mat_<double>(1, 6) << 0.1, 0.2, 0.3, 5.0, 0.5, 0.6);
    scanangles::cleanAngles(v);
    const double expected[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(v(0, i), expected[i], 1e-12) << i;
    const double m = scanangles::kMarker;
    // A marker inside the row is interpolated, (1.1 + 1.3) / 2 = 1.2. One at the start has no left
    // neighbour and is extended from the next two, 1.0 - (1.1 - 1.0) = 0.9.
    cv::Mat_<double> gaps = (cv::Mat_<double>(1, 6) << m, 1.0, 1.1, m, 1.3, 1.4);
    scanangles::cleanAngles(gaps);
    const double filled[] = {0.9, 1.0, 1.1, 1.2, 1.3, 1.4};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(gaps(0, i), filled[i], 1e-12) << i;
}

} // namespace

TEST(CImgCacheScanImportTest, IndexSizeBeyondTheContainerCostsNothing)
{
    // The walk asks the container for a block per step: an index declaring
    // far more rows or columns than the container holds must not make it
    // step through them one by one.
    const struct
    {
        // Kept as text because they go straight into the index's XML. 2147483647 is the largest
        // int, so in the last case even one step past the declared end does not fit an int.
        const char *rows;
        const char *cols;
    } cases[] = {{"2000000000", "60"}, {"40", "2000000000"}, {"2147483647", "2147483647"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " x " + c.cols);
        QTemporaryDir dir;
        ScanSpec spec;
        spec.rows = 40;
        spec.cols = 60;
        spec.blockRows = 20;
        spec.blockCols = 30;
        auto scan = scanfixture::makeScan(dir.path(), spec);
        ASSERT_TRUE(scan);
        // Only the index in memory is changed; the container keeps its four blocks of 20 x 30.
        // Copies of a QDomElement share their node, so the new values reach the index the import
        // reads.
        QDomElement entry = scan->getZRDx()->getScanElement(scan->getScanID());
        for (const auto &[tag, value] : {std::pair<const char *, const char *>{"RowCount", c.rows}, {"ColCount", c.cols}}) {
            QDomElement e = entry.firstChildElement(QString::fromLatin1(tag));
            ASSERT_FALSE(e.isNull());
            e.firstChild().setNodeValue(QString::fromLatin1(value));
        }
        int rows = 0, cols = 0;
        scan->getZRDx()->getRowColCount(scan->getScanID(), rows, cols);
        ASSERT_EQ(rows, QByteArray(c.rows).toInt());
        auto cache = cachetest::makeCache();
        cache->setTopDown(1);
        ASSERT_TRUE(cache->importZRDFile(scan->getZRDx(), int(scan->getScanID()), qvdefs::SHEET_PANOVALID, QString()));
        auto whole = readWhole(dir.path() + "/scan.zrd", spec.rows, spec.cols);
        ASSERT_TRUE(whole);
        // Only the 40 x 60 samples the container holds are compared, not the declared size.
        EXPECT_EQ(maxDiff(cache->getRect(qvdefs::SHEET_PANOVALID, QRectF(0, 0, spec.cols, spec.rows)), whole->valid),
                  0.0);
    }
}

} // namespace kvt_cache_CImgCacheScanImportTest
