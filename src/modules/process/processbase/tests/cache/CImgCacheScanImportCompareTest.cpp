// The scan import against the plain block-by-block import it replaces: every
// sheet byte for byte and the angle maps bit for bit, on scans whose blocks
// straddle tiles, in both row orders, under a memory limit that swaps tiles
// during the import, and on a container whose blocks do not tile the scan.

#include "cache/CImgCache.h"
#include "cache/CacheTestHelpers.h"
#include "cache/ScanAngleMaps.h"
#include "LogCapture.h"
#include "ScanFixture.h"
#include "defs/SheetTypes.h"
#include "parallel/CodingTasks.h"
#include "parallel/ParallelRun.h"
#include "reader/RectLinearDecompressor.h"
#include "reader/ZRDReader.h"
#include "writer/ZRDWriter.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <QTemporaryDir>

#include <cstring>
#include <limits>
#include <random>
#include <system_error>

namespace kvt_cache_CImgCacheScanImportCompareTest {

namespace {

using scanfixture::ScanSpec;

// The import as a plain walk: each block decoded, invalid points zeroed,
// flipped for a bottom-up cache and written through setRect, then the angle
// maps read back from the points sheet.
bool referenceImport(CImgCache &cache, const QString &container, int rows, int cols, quint64 sheets,
                     cv::Mat_<double> &phi, cv::Mat_<double> &theta)
{
    zrd::ZRDReader reader;
    if (!reader.open(container))
        return false;
    QList<int> layers;
    QList<quint64> order;
    auto setUp = [&](quint64 sheet, int type, QList<int> sheetLayers) {
        if (!(sheets & sheet))
            return;
        layers << sheetLayers;
        cache.setTileSize(sheet, QSize(1024, 1024));
        cache.requestTile(0, 0, sheet, type);
        cache.freeTile(0, 0, sheet);
    };
    setUp(qvdefs::SHEET_PANOPOINTS, CV_64FC3, {1, 2, 3});
    setUp(qvdefs::SHEET_PANOPOINTSX, CV_64FC1, {1});
    setUp(qvdefs::SHEET_PANOREFLECTION, CV_8UC1, {5});
    setUp(qvdefs::SHEET_PANOCOLOR, CV_8UC3, {7});
    setUp(qvdefs::SHEET_PANOVALID, CV_8UC1, {});
    reader.setDataTypes(layers << 8);
    for (quint64 sheet : {qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANOCOLOR, qvdefs::SHEET_PANOVALID,
                          qvdefs::SHEET_PANOPOINTS, qvdefs::SHEET_PANOPOINTSX})
        if (sheets & sheet)
            order << sheet;
    for (int i = 0; i < rows; ++i) {
        int lastEndRow = i;
        for (int j = 0;; ++j) {
            auto block = reader.getZRDBlock(i, j);
            if (!block)
                break;
            zrd::ZRDReader::zeroInvalidPoints(block);
            QRectF area(block->startCol, block->startRow, block->endCol - block->startCol + 1,
                        block->endRow - block->startRow + 1);
            for (quint64 sheet : order) {
                cv::Mat data = sheet == qvdefs::SHEET_PANOPOINTS ? block->getXYZ()
                               : sheet == qvdefs::SHEET_PANOPOINTSX ? cv::Mat(block->X)
                               : sheet == qvdefs::SHEET_PANOREFLECTION ? cv::Mat(block->refl)
                               : sheet == qvdefs::SHEET_PANOCOLOR ? cv::Mat(block->color)
                                                                 : cv::Mat(block->valid);
                if (!cache.isTopDown())
                    cv::flip(data, data, 0);
                if (!cache.setRect(sheet, data, area, false))
                    return false;
            }
            lastEndRow = block->endRow;
            j = block->endCol;
            if (j + 1 >= cols)
                break;
        }
        i = lastEndRow;
    }
    if (sheets & qvdefs::SHEET_PANOPOINTS)
        cache.createPhiThetaMap(rows, cols, phi, theta);
    return true;
}

bool sameBytes(const cv::Mat &a, const cv::Mat &b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    for (int r = 0; r < a.rows; ++r)
        if (std::memcmp(a.ptr(r), b.ptr(r), a.cols * a.elemSize()) != 0)
            return false;
    return true;
}

// Every sheet's whole tile area (default cells included) and the tile grid.
void expectSameSheets(CImgCache &got, CImgCache &want, quint64 sheets)
{
    for (quint64 sheet : {qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANOCOLOR, qvdefs::SHEET_PANOVALID,
                          qvdefs::SHEET_PANOPOINTS, qvdefs::SHEET_PANOPOINTSX}) {
        SCOPED_TRACE(sheet);
        ASSERT_EQ(got.hasSheet(sheet), bool(sheets & sheet));
        if (!(sheets & sheet))
            continue;
        EXPECT_EQ(got.getTileSize(sheet), want.getTileSize(sheet));
        EXPECT_TRUE(sameBytes(got.getTileIndices(sheet), want.getTileIndices(sheet)));
        QRectF area;
        ASSERT_TRUE(want.getSheetArea(area, sheet));
        EXPECT_TRUE(sameBytes(got.getRect(sheet, area), want.getRect(sheet, area)));
    }
}

struct ImportCase {
    const char *name;
    int rows, cols, blockRows, blockCols;
    int topDown;
    quint64 sheets;
    qint64 limit; // fixed memory limit, -1: dynamic
    bool defaults; // sheets' default values other than 0 (cells outside the scan keep them)
    bool noThreads = false; // the system refuses every thread the import asks for
};

void refuseThread()
{
    throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
}

void refuseJobThread(int)
{
    refuseThread();
}

// While alive, every thread the import's reading, building and swap writing
// would start is refused.
struct NoThreads {
    explicit NoThreads(bool on)
    {
        if (on) {
            cv::CodingTasks::threadStartHook = &refuseThread;
            cv::jobThreadStartHook = &refuseJobThread;
            // The scan reads start decoding threads of their own.
            zrd::RectLinearDecompressor::releaseDecodingThreads();
        }
    }
    ~NoThreads()
    {
        cv::CodingTasks::threadStartHook = nullptr;
        cv::jobThreadStartHook = nullptr;
    }
};

// Sets default values other than 0 on the sheets an import writes.
void setDefaults(CImgCache &cache)
{
    cache.setDefaultValue(qvdefs::SHEET_PANOREFLECTION, cv::Scalar(7));
    cache.setDefaultValue(qvdefs::SHEET_PANOCOLOR, cv::Scalar(1, 2, 3));
    cache.setDefaultValue(qvdefs::SHEET_PANOVALID, cv::Scalar(9));
    cache.setDefaultValue(qvdefs::SHEET_PANOPOINTS, cv::Scalar(-1.5, 2.5, -3.5));
    cache.setDefaultValue(qvdefs::SHEET_PANOPOINTSX, cv::Scalar(4.25));
}

class ScanImportCompare : public ::testing::TestWithParam<ImportCase>
{
};

TEST_P(ScanImportCompare, SheetsAndAngleMapsEqualThePlainImport)
{
    const ImportCase &tc = GetParam();
    QTemporaryDir dir;
    ScanSpec spec;
    spec.rows = tc.rows;
    spec.cols = tc.cols;
    spec.blockRows = tc.blockRows;
    spec.blockCols = tc.blockCols;
    // Holes of every kind the maps must skip: invalid samples, and valid
    // ones at the origin or not finite.
    spec.point = [&spec](int r, int c) {
        if ((r * 31 + c * 17) % 97 == 0)
            return cv::Vec3d(0, 0, 0);
        if ((r * 13 + c * 7) % 89 == 0)
            return cv::Vec3d(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.5);
        return scanfixture::spherePoint(spec, r, c);
    };
    auto scan = scanfixture::makeScan(dir.path(), spec);
    ASSERT_TRUE(scan);

    auto want = cachetest::makeCache();
    want->setTopDown(tc.topDown);
    if (tc.defaults)
        setDefaults(*want);
    cv::Mat_<double> wantPhi, wantTheta;
    ASSERT_TRUE(referenceImport(*want, dir.path() + "/scan.zrd", tc.rows, tc.cols, tc.sheets, wantPhi, wantTheta));

    auto got = cachetest::makeCache(tc.limit);
    got->setTopDown(tc.topDown);
    if (tc.defaults)
        setDefaults(*got);
    {
        const NoThreads refused(tc.noThreads);
        ASSERT_TRUE(got->importZRDScan(scan, tc.sheets));
    }
    if (tc.limit >= 0) {
        EXPECT_GT(got->getSwapCount(), 0); // tiles were swapped out and read back
    }
    expectSameSheets(*got, *want, tc.sheets);
    if (tc.sheets & qvdefs::SHEET_PANOPOINTS) {
        ASSERT_FALSE(wantPhi.empty());
        EXPECT_TRUE(sameBytes(scan->getPhiMap(), wantPhi));
        EXPECT_TRUE(sameBytes(scan->getThetaMap(), wantTheta));
    }
}

constexpr quint64 kImages = qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOCOLOR | qvdefs::SHEET_PANOVALID;
constexpr quint64 kAll = kImages | qvdefs::SHEET_PANOPOINTS;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanImportCompare,
    ::testing::Values(
        // Blocks straddling the tile edges, both row orders.
        ImportCase{"TopDown", 1100, 1200, 500, 700, 1, kAll, -1, false},
        ImportCase{"BottomUp", 1100, 1200, 500, 700, 0, kAll | qvdefs::SHEET_PANOPOINTSX, -1, false},
        // The cells of the edge tiles outside the scan keep the sheets'
        // default values, in both row orders.
        ImportCase{"DefaultsTopDown", 1100, 1200, 500, 700, 1, kAll | qvdefs::SHEET_PANOPOINTSX, -1, true},
        ImportCase{"DefaultsBottomUp", 1100, 1200, 500, 700, 0, kAll, -1, true},
        // A limit below the sheets: tiles are swapped out during the import
        // (and the buffers of written tiles reused for new ones).
        ImportCase{"Swapping", 1030, 5200, 515, 1300, 1, kImages, 60ll << 20, false},
        ImportCase{"SwappingDefaults", 1030, 5200, 515, 1300, 0, kImages, 60ll << 20, true},
        // The system starts no thread: the import reads, builds and writes
        // the swapped tiles on its own thread.
        ImportCase{"SwappingWithoutThreads", 1030, 5200, 515, 1300, 1, kImages, 60ll << 20, false, true},
        // Points and images beyond the limit: tiles of both kinds swapped,
        // and their buffers (stale data) reused for new tiles.
        ImportCase{"SwappingPoints", 1500, 2048, 512, 700, 0, kAll, 100ll << 20, true},
        // Rows too few for the reference row's neighbours, columns too few
        // for theta's sampled columns.
        ImportCase{"Small", 12, 9, 5, 4, 1, kAll, -1, false}),
    [](const ::testing::TestParamInfo<ImportCase> &info) { return std::string(info.param.name); });

// Blocks of one walk row ending on different rows: the walk writes block by
// block, and leaves the block it never meets at the sheet's default.
TEST(CImgCacheScanImportCompareTest, BlocksThatDoNotTileTheScan)
{
    QTemporaryDir dir;
    ScanSpec spec; // 60 x 80
    zrd::ZRDWriter w(spec.version, 9);
    ASSERT_TRUE(w.createNewZRDFile(dir.path() + "/scan.zrd", false));
    ASSERT_GE(w.writeScanLineBlock(scanfixture::makeBlock(spec, 0, 0, 30, 40)), 0);
    ASSERT_GE(w.writeScanLineBlock(scanfixture::makeBlock(spec, 0, 40, 60, 40)), 0);
    ASSERT_GE(w.writeScanLineBlock(scanfixture::makeBlock(spec, 30, 0, 30, 40)), 0);
    ASSERT_TRUE(w.close());
    QFile index(dir.path() + "/project.zrdx");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(scanfixture::indexText(spec));
    index.close();
    auto scan = std::make_shared<ElementScan>();
    scan->setZRDx(std::make_shared<zrd::ZRDx>(dir.path() + "/project.zrdx"));
    scan->setScanID(1);
    scan->setPanoRows(spec.rows);
    scan->setPanoCols(spec.cols);

    auto want = cachetest::makeCache();
    cv::Mat_<double> wantPhi, wantTheta;
    ASSERT_TRUE(referenceImport(*want, dir.path() + "/scan.zrd", spec.rows, spec.cols, kAll, wantPhi, wantTheta));
    auto got = cachetest::makeCache();
    kvtest::LogCapture log;
    ASSERT_TRUE(got->importZRDScan(scan, kAll));
    EXPECT_FALSE(log.lines().filter("written block by block").isEmpty());
    expectSameSheets(*got, *want, kAll);
    EXPECT_TRUE(sameBytes(scan->getPhiMap(), wantPhi));
    EXPECT_TRUE(sameBytes(scan->getThetaMap(), wantTheta));
    // The block the walk never met reads 0.
    EXPECT_EQ(got->getPixel(10, 45, qvdefs::SHEET_PANOREFLECTION).at<uchar>(0, 0), 0);
}

// The raw maps gathered from blocks in any order equal those read back from
// a points sheet, holes, non-finite points and grid edges included.
TEST(CImgCacheScanImportCompareTest, RawAngleMapsFromBlocksInAnyOrder)
{
    const struct {
        int rows, cols, block;
    } cases[] = {{200, 260, 37}, {14, 11, 4}, {13, 30, 5}, {40, 10, 7}, {1, 1, 1}};
    std::mt19937 rng(7);
    for (const auto &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.rows << "x" << tc.cols);
        cv::Mat points(tc.rows, tc.cols, CV_64FC3);
        for (int r = 0; r < tc.rows; ++r) {
            for (int c = 0; c < tc.cols; ++c) {
                const unsigned pick = rng() % 40;
                const double t = (r + 0.5) / tc.rows * M_PI, p = (c + 0.5) / tc.cols * 2 * M_PI;
                cv::Vec3d v(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t));
                if (pick < 6)
                    v = cv::Vec3d(0, 0, 0);
                else if (pick == 6)
                    v = cv::Vec3d(0, 0, 2.0); // no direction for phi, one for theta
                else if (pick == 7)
                    v[1] = std::numeric_limits<double>::infinity();
                points.at<cv::Vec3d>(r, c) = v;
            }
        }
        auto cache = cachetest::makeCache();
        cache->setTopDown(1);
        cache->setTileSize(qvdefs::SHEET_PANOPOINTS, QSize(1024, 1024));
        cachetest::take(*cache, 0, 0, qvdefs::SHEET_PANOPOINTS, CV_64FC3);
        cache->freeTile(0, 0, qvdefs::SHEET_PANOPOINTS);
        QRectF area(0, 0, tc.cols, tc.rows);
        ASSERT_TRUE(cache->setRect(qvdefs::SHEET_PANOPOINTS, points, area, false));

        std::vector<cv::Rect> blocks;
        for (int r = 0; r < tc.rows; r += tc.block)
            for (int c = 0; c < tc.cols; c += tc.block)
                blocks.emplace_back(c, r, std::min(tc.block, tc.cols - c), std::min(tc.block, tc.rows - r));
        std::shuffle(blocks.begin(), blocks.end(), rng);
        scanangles::RawAngleMaps maps(tc.rows, tc.cols);
        for (const cv::Rect &b : blocks)
            maps.addBlock(b.y, b.y + b.height - 1, b.x, b.x + b.width - 1,
                          [&](int r, int c) { return points.at<cv::Vec3d>(r, c); });
        EXPECT_TRUE(sameBytes(maps.phi(), scanangles::rawPhiMap(*cache, tc.rows, tc.cols)));
        EXPECT_TRUE(sameBytes(maps.theta(), scanangles::rawThetaMap(*cache, tc.rows, tc.cols)));
    }
}

} // namespace

} // namespace kvt_cache_CImgCacheScanImportCompareTest
