/*
 * Exercises CImgCache directly: its pure helpers for keys, file names and coordinates first, then
 * the lease cycle on caches of known memory limit. A tile is leased through take(), written
 * through the matrix from getData(), and given back with freeTile(), which is the point where the
 * cache may unload it to a swap file. The tests set a tile size before requesting from a sheet,
 * since a request without one fails. Most expectations are differences in getSwapCount() and
 * getMemoryUsed(), backed by looking at the swap files on disk.
 */
#include "CacheTestHelpers.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "defs/SheetTypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace kvt_cache_CImgCacheTest {

using namespace cachetest;

TEST(CImgCacheTest, TileKeysAndFileNames)
{
    struct Case {
        int column, row;
        qint64 key;
    };
    // The column fills the upper 32 bits and the row the lower 32 as an unsigned value: (1, 2)
    // gives 1 * 4294967296 + 2 = 4294967298. Row -1 must become 4294967295 without its sign
    // spreading into the column bits, or (0, -1) and (-1, -1) would share a key.
    const Case cases[] = {
        {0, 0, 0},
        {1, 2, 4294967298LL},
        {0, 5, 5},
        {-1, 0, qint64(0xFFFFFFFF00000000ull)},
        {0, -1, 4294967295LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(CImgCache::tileKey(c.column, c.row), c.key);
    }
    EXPECT_LT(CImgCache::tileKey(-1, 0), 0);
    // The name is sheet, column, row. Of the types tried here, the 8-bit one gets .png and the
    // float and 16-bit ones get .tmp; a negative column keeps its minus sign.
    EXPECT_EQ(CImgCache::tileFileName(QStringLiteral("/f"), 7, 2, 5, CV_8UC1), QStringLiteral("/f/7_2_5.png"));
    EXPECT_EQ(CImgCache::tileFileName(QStringLiteral("/f"), 7, 2, 5, CV_32FC1), QStringLiteral("/f/7_2_5.tmp"));
    EXPECT_EQ(CImgCache::tileFileName(QStringLiteral("/f"), 7, -2, 5, CV_16UC1), QStringLiteral("/f/7_-2_5.tmp"));

    auto cache = makeCache();
    EXPECT_TRUE(QDir(cache->getTmpPath()).dirName().startsWith(QStringLiteral("CI_")));
    EXPECT_TRUE(QDir(cache->getTmpPath()).exists());
    cache->setTileSize(7, QSize(4, 4));
    cache->setTileSize(8, QSize(4, 4));
    auto a = take(*cache, 2, 5, 7, CV_8UC1);
    auto b = take(*cache, 2, 5, 8, CV_32FC1);
    EXPECT_EQ(a->getFileName(), cache->getTmpPath() + QStringLiteral("/7_2_5.png"));
    EXPECT_EQ(b->getFileName(), cache->getTmpPath() + QStringLiteral("/8_2_5.tmp"));
}

TEST(CImgCacheTest, PixelToTile)
{
    // x and y go in as sheet pixels and come back as the position inside the tile, so each case
    // lists both.
    struct Case {
        qint64 x, y;
        int topDown;
        qint64 column, row, inX, inY;
    };
    // Division rounds down, so x = -1 lies in column -1 at 255, not in column 0. With topDown 0
    // the row inside the tile is flipped: y = 10 becomes 255 - 10 = 245, and y = 256 is offset 0
    // of row 1, stored at 255. With topDown 1 it stays 10.
    const Case cases[] = {
        {300, 10, 0, 1, 0, 44, 245},
        {-1, -1, 0, -1, -1, 255, 0},
        {300, 10, 1, 1, 0, 44, 10},
        {-1, -1, 1, -1, -1, 255, 255},
        {256, 256, 0, 1, 1, 0, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " topDown " << c.topDown);
        qint64 x = c.x, y = c.y, column = 0, row = 0;
        CImgCache::pixelToTile(x, y, column, row, QSize(256, 256), c.topDown);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(x, c.inX);
        EXPECT_EQ(y, c.inY);
    }
}

TEST(CImgCacheTest, NoDataDefaultsAndTileSizes)
{
    EXPECT_EQ(CImgCache::getNoDataValue(0x100), -1.6179238213760842e308);
    // Comparing the bit pattern pins the no-data value exactly, independent of how the decimal
    // literal above is rounded.
    quint64 bits = 0;
    const double noData = CImgCache::getNoDataValue(0x100);
    std::memcpy(&bits, &noData, sizeof bits);
    EXPECT_EQ(bits, 0xFFECCCCCCCCCCCCCull);
    EXPECT_EQ(CImgCache::getNoDataValue(0x400), -2147483648.0);
    EXPECT_EQ(CImgCache::getNoDataValue(0x500), 0.0);
    EXPECT_EQ(CImgCache::getNoDataValue(0x400000), 0.0);

    auto cache = makeCache();
    EXPECT_EQ(cache->getDefaultValue(qvdefs::SHEET_ELEVATION)[0], -1.6179238213760842e308);
    EXPECT_EQ(cache->getDefaultValue(qvdefs::SHEET_ELEVATIONMAXINTEGER)[0], -2147483648.0);
    EXPECT_EQ(cache->getDefaultValue(qvdefs::SHEET_COLOR), cv::Scalar(0, 0, 0, 0));

    // Id 0 stands for no particular sheet: with nothing registered it yields an empty size, later
    // the size of the smallest id. 0x100 is registered second here, so an answer by order of
    // insertion would give 8 x 4 and fail.
    EXPECT_EQ(cache->getTileSize(0), QSize(0, 0));
    cache->setTileSize(0x400, QSize(8, 4));
    cache->setTileSize(0x100, QSize(8, 8));
    cache->setTileSize(0x800, QSize(2, 2));
    EXPECT_EQ(cache->getTileSize(0), QSize(8, 8)); // smallest registered id
    EXPECT_EQ(cache->getTileSize(0x2), QSize(0, 0));

    struct Case {
        quint64 sheet;
        int type;
        double first;
    };
    const Case cases[] = {{0x100, CV_64FC1, -1.6179238213760842e308}, {0x400, CV_64FC1, -2147483648.0},
                          {0x800, CV_64FC1, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheet);
        auto tile = take(*cache, 0, 0, c.sheet, c.type);
        const cv::Mat data = tile->getData();
        // Equal minimum and maximum prove that every element of the new tile holds the default,
        // not just the first.
        double lo, hi;
        cv::minMaxLoc(data, &lo, &hi);
        EXPECT_EQ(lo, c.first);
        EXPECT_EQ(hi, c.first);
        cache->freeTile(0, 0, c.sheet);
    }
}

TEST(CImgCacheTest, RequestWithoutTileSizeLeavesNoSheet)
{
    auto cache = makeCache();
    cache->setRequestTimeout(50);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_EQ(cache->requestTile(0, 0, 0x4, CV_8UC1), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: No TileSize set:")));
    // The failed request must not leave a half-made sheet behind; the same request has to work
    // once the size is set.
    EXPECT_FALSE(cache->hasSheet(0x4));
    cache->setTileSize(0x4, QSize(2, 2));
    EXPECT_NE(take(*cache, 0, 0, 0x4, CV_8UC1), nullptr);
    EXPECT_TRUE(cache->hasSheet(0x4));
    // Dropping the pointer returned by take() does not end the lease. Only freeTile() makes the
    // tile available again.
    EXPECT_FALSE(cache->isTileAvailable(0, 0, 0x4));
    EXPECT_TRUE(cache->freeTile(0, 0, 0x4));
    EXPECT_TRUE(cache->isTileAvailable(0, 0, 0x4));
    EXPECT_TRUE(cache->freeTile(0, 0, 0x99)); // unknown sheet
    EXPECT_FALSE(cache->freeTile(3, 3, 0x4)); // unknown tile
    // The sheet takes its type from the tile created in it; a sheet without tiles reports -1.
    EXPECT_EQ(cache->determineSheetType(0x4), CV_8UC1);
    EXPECT_EQ(cache->determineSheetType(0x2), -1);
}

TEST(CImgCacheTest, FreeingPastTheLimitUnloadsOldestFirst)
{
    const qint64 tileBytes = 16 * 16 * 8;
    // A tile is 2048 bytes, so the limit is 6145. Six tiles use 12288; unloading three leaves
    // 6144, just below it. Without the + 1, 6144 would still reach the limit and a fourth tile
    // would go.
    auto cache = makeCache(3 * tileBytes + 1); // unloads while in use >= limit
    cache->setTileSize(0x2, QSize(16, 16));
    std::vector<std::shared_ptr<MatTile>> tiles;
    for (int i = 0; i < 6; ++i) {
        tiles.push_back(take(*cache, i, 0, 0x2, CV_64FC1));
        tiles.back()->getData().setTo(double(i));
    }
    EXPECT_EQ(cache->getMemoryUsed(), 6 * tileBytes);
    for (int i = 0; i < 6; ++i) {
        cache->freeTile(i, 0, 0x2);
    }
    EXPECT_EQ(cache->getSwapCount(), 3);
    EXPECT_EQ(cache->getMemoryUsed(), 3 * tileBytes);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The vector keeps the tile objects alive, so an unloaded tile can still be asked for its
        // size, which is then 0.
        EXPECT_EQ(tiles[i]->getMemSize(), i < 3 ? 0 : tileBytes);
        EXPECT_EQ(QFile::exists(tiles[i]->getFileName()), i < 3);
    }
    // A swapped tile comes back with its data.
    auto again = take(*cache, 1, 0, 0x2, CV_64FC1);
    // The cache must hand back the same tile object rather than a second one for the same
    // position, else two holders could write different data.
    ASSERT_EQ(again, tiles[1]);
    const cv::Mat data = again->getData();
    EXPECT_EQ(cv::countNonZero(data != 1.0), 0);
    // Freeing twice stands twice on the list; one request removes both.
    cache->freeTile(1, 0, 0x2);
    cache->freeTile(1, 0, 0x2);
    EXPECT_EQ(take(*cache, 1, 0, 0x2, CV_64FC1), tiles[1]);
    // A free tile's data is not handed out.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // Tile 4 was freed in the loop above and not requested since, so holding its pointer gives no
    // right to its pixels.
    EXPECT_TRUE(tiles[4]->getData().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Detected not used:")));
}

TEST(CImgCacheTest, SwappedTilesReloadIdentical)
{
    struct Case {
        int type;
        const char *ending;
    };
    const Case cases[] = {{CV_8UC3, ".png"}, {CV_8UC1, ".png"}, {CV_8UC4, ".png"}, {CV_64FC1, ".tmp"},
                          {CV_16UC1, ".tmp"}, {CV_32SC1, ".tmp"}, {CV_64FC3, ".tmp"}};
    auto cache = makeCache(1); // every free unloads
    cv::RNG rng(7);
    quint64 sheet = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Each type gets a sheet id of its own, 2, 4, 8 and so on, because tile size and type
        // belong to the sheet.
        sheet <<= 1;
        // Width and height differ so that a mix-up of rows and columns in the swap file cannot
        // pass unnoticed.
        cache->setTileSize(sheet, QSize(13, 9));
        auto tile = take(*cache, 3, -2, sheet, c.type);
        cv::Mat data = tile->getData();
        rng.fill(data, cv::RNG::UNIFORM, 0, 255);
        if (c.type == CV_8UC4) {
            // Viewed as 117 rows of 4 single values, column 3 is the alpha channel. A partly
            // transparent 200 would expose colours being multiplied by alpha on the way to the
            // file or back.
            data.reshape(1, data.rows * data.cols).col(3).setTo(200); // straight alpha
        }
        // The matrix header shares the tile's pixels, so the reference for the later comparison
        // has to be a deep copy.
        const cv::Mat original = data.clone();
        const int swaps = cache->getSwapCount();
        cache->freeTile(3, -2, sheet);
        EXPECT_EQ(cache->getSwapCount(), swaps + 1);
        EXPECT_EQ(tile->getMemSize(), 0);
        ASSERT_TRUE(tile->getFileName().endsWith(QLatin1String(c.ending)));
        ASSERT_TRUE(QFile::exists(tile->getFileName()));
        if (c.type == CV_8UC3) {
            // An independent decoder reads the swap file: the tile's channels
            // are stored as R, G, B.
            const cv::Mat decoded = cv::imread(tile->getFileName().toStdString(), cv::IMREAD_UNCHANGED);
            cv::Mat rgb;
            cv::cvtColor(decoded, rgb, cv::COLOR_BGR2RGB);
            EXPECT_EQ(cv::norm(rgb, original, cv::NORM_INF), 0.0);
        }
        auto back = take(*cache, 3, -2, sheet, c.type);
        const cv::Mat reloaded = back->getData();
        // The type is asserted first because cv::norm throws on matrices of different types.
        ASSERT_EQ(reloaded.type(), c.type);
        EXPECT_EQ(cv::norm(reloaded, original, cv::NORM_INF), 0.0);
    }
}

TEST(CImgCacheTest, FailedSwapKeepsTheDataAndLogs)
{
    auto cache = makeCache(1);
    cv::RNG rng(3);
    quint64 sheet = 0x1;
    // Each kind of swap file: compressed matrix, grey and colour PNG.
    for (const int type : {CV_64FC1, CV_8UC1, CV_8UC3}) {
        sheet <<= 1;
        cache->setTileSize(sheet, QSize(64, 64));
        for (int fault = 0; fault < 2; ++fault) {
            SCOPED_TRACE(std::to_string(type) + (fault == 0 ? " folder gone" : " disk full"));
            // Each fault works on its own tile, so the second one does not start from a tile whose
            // file name points into the missing folder.
            const int column = fault;
            std::unique_ptr<kvtest::FileSizeLimit> full;
            const QString folder = cache->getTmpPath();
            if (fault == 0) {
                // The tile gets its file name when it is created. The bad folder is therefore set
                // before take() and can be restored right after it, while this tile still fails to
                // swap.
                cache->setTmpPath(folder + QStringLiteral("/missing"));
            }
            auto tile = take(*cache, column, 0, sheet, type);
            cache->setTmpPath(folder);
            cv::Mat data = tile->getData();
            rng.fill(data, cv::RNG::UNIFORM, 0, 255);
            const cv::Mat original = data.clone();
            if (fault == 1) {
                // The limit is set just before the free and lifted right after it. Random pixels
                // hardly compress, so even the smallest tile, 4096 grey pixels, cannot fit into
                // 100.
                full = std::make_unique<kvtest::FileSizeLimit>(100);
            }
            kvtest::LogCapture log(kvtest::LogCapture::Simplify);
            // Read anew in every round, since the closing freeTile() of a round runs without the
            // size limit and may swap successfully.
            const int swaps = cache->getSwapCount();
            cache->freeTile(column, 0, sheet);
            full.reset();
            EXPECT_EQ(cache->getSwapCount(), swaps);
            EXPECT_GT(tile->getMemSize(), 0);
            EXPECT_TRUE(log.contains(QStringLiteral("Swap file not written, data kept in memory")));
            auto back = take(*cache, column, 0, sheet, type);
            EXPECT_EQ(cv::norm(back->getData(), original, cv::NORM_INF), 0.0);
            cache->freeTile(column, 0, sheet);
        }
    }
}

TEST(CImgCacheTest, CleanUpDestroysAnUnheldCacheWithItsSwapFiles)
{
    auto factory = CImgCacheFactory::getInstance();
    // Clears out caches left by earlier tests, so that the count below changes through this test's
    // cache alone.
    factory->cleanUp();
    auto kept = makeCache();
    auto cache = makeCache(1);
    cache->setTileSize(0x2, QSize(8, 8));
    take(*cache, 0, 0, 0x2, CV_32FC1);
    cache->freeTile(0, 0, 0x2);
    const QString folder = cache->getTmpPath();
    ASSERT_EQ(kvtest::entriesOf(folder), QStringList{QStringLiteral("2_0_0.tmp")});
    const int before = factory->cacheCount();
    // A weak pointer observes the cache's end without keeping it alive. The cache called kept
    // stays held throughout and has to survive the same cleanUp().
    std::weak_ptr<CImgCache> weak = cache;
    cache.reset();
    factory->cleanUp();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(factory->cacheCount(), before - 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/2_0_0.tmp")));
    EXPECT_NE(kept->getTmpPath(), folder);
}

TEST(CImgCacheTest, RemoveSheetAndClear)
{
    auto cache = makeCache(1);
    cache->setTileSize(0x2, QSize(8, 8));
    cache->setTileSize(0x4, QSize(8, 8));
    take(*cache, 0, 0, 0x2, CV_64FC1);
    cache->freeTile(0, 0, 0x2); // unloaded
    const qint64 used = cache->getMemoryUsed();
    EXPECT_TRUE(cache->removeSheet(0x2));
    // The unloaded tile's bytes already left the account at freeTile(), so removing its sheet must
    // not subtract them a second time.
    EXPECT_EQ(cache->getMemoryUsed(), used);
    EXPECT_FALSE(cache->hasSheet(0x2));
    EXPECT_EQ(cache->getTileSize(0x2), QSize(0, 0));
    EXPECT_TRUE(kvtest::entriesOf(cache->getTmpPath()).isEmpty());
    // Removing a sheet that is already gone counts as success.
    EXPECT_TRUE(cache->removeSheet(0x2));

    cache->setDefaultValue(0x4, cv::Scalar(3));
    auto held = take(*cache, 0, 0, 0x4, CV_64FC1);
    EXPECT_GT(cache->getMemoryUsed(), 0);
    cache->clear();
    EXPECT_EQ(cache->getMemoryUsed(), 0);
    EXPECT_FALSE(cache->hasSheet(0x4));
    // clear() drops sheets and tiles but keeps the default values set per sheet, unlike the tile
    // size that removeSheet() forgot above.
    EXPECT_EQ(cache->getDefaultValue(0x4)[0], 3.0);
    EXPECT_EQ(held->getData().at<double>(0, 0), 3.0); // the holder keeps its tile
}

} // namespace kvt_cache_CImgCacheTest
