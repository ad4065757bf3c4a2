#include "CacheTestHelpers.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>

namespace kvt_cache_CImgCacheAreaTest {

using namespace cachetest;

namespace {

constexpr quint64 kSheet = 0x2;

// A cache with a coded CV_64FC1 sheet of 256 x 256 tiles (columns and rows
// firstCol..lastCol, firstRow..lastRow).
std::shared_ptr<CImgCache> codedCache(int topDown, int firstCol, int lastCol, int firstRow, int lastRow,
                                      int tile = 256)
{
    auto cache = makeCache();
    cache->setTopDown(topDown);
    cache->setTileSize(kSheet, QSize(tile, tile));
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstCol; c <= lastCol; ++c) {
            makeCodedTile(*cache, kSheet, c, r);
        }
    }
    return cache;
}

// Whether m holds the coded pixels of the area starting at (x0, y0), rows
// stored in the cache's row order.
::testing::AssertionResult holdsArea(const cv::Mat &m, qint64 x0, qint64 y0, int topDown)
{
    for (int i = 0; i < m.rows; ++i) {
        const qint64 y = topDown ? y0 + i : y0 + m.rows - 1 - i;
        for (int j = 0; j < m.cols; ++j) {
            if (m.at<double>(i, j) != code(x0 + j, y)) {
                return ::testing::AssertionFailure()
                       << "row " << i << " col " << j << " holds " << m.at<double>(i, j) << ", expected "
                       << code(x0 + j, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(CImgCacheAreaTest, GetAreaSheetAreaAndValidRect)
{
    auto cache = codedCache(0, 0, 3, 0, 3, 256);
    struct Case {
        QRectF area;
        qint64 minCol, minRow, maxCol, maxRow;
    };
    const Case cases[] = {
        {QRectF(0, 0, 256, 256), 0, 0, 1, 1}, // right edge on a border reaches the next tile
        {QRectF(0, 0, 255, 255), 0, 0, 0, 0},
        {QRectF(), 0, 0, 3, 3},
        {QRectF(200, 500, 100, 100), 0, 1, 1, 2},
        {QRectF(300, 600, -100, -100), 0, 0, 3, 3}, // no size: the whole sheet
        {QRectF(-500, -500, 10000, 10000), 0, 0, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.x() << "," << c.area.y() << "," << c.area.width());
        qint64 minCol, minRow, maxCol, maxRow;
        ASSERT_TRUE(cache->getArea(minCol, minRow, maxCol, maxRow, kSheet, c.area));
        EXPECT_EQ(minCol, c.minCol);
        EXPECT_EQ(minRow, c.minRow);
        EXPECT_EQ(maxCol, c.maxCol);
        EXPECT_EQ(maxRow, c.maxRow);
    }
    qint64 minCol, minRow, maxCol, maxRow;
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_FALSE(cache->getArea(minCol, minRow, maxCol, maxRow, 0x4));
    EXPECT_EQ(minCol, 0);
    EXPECT_EQ(minRow, 0);
    EXPECT_EQ(maxCol, -1);
    EXPECT_EQ(maxRow, -1);
    EXPECT_TRUE(log.contains(QStringLiteral("sheet not available:")));

    // Sheet 0 spans every sheet's tiles.
    cache->setTileSize(0x8, QSize(256, 256));
    take(*cache, -2, 7, 0x8, CV_8UC1);
    cache->freeTile(-2, 7, 0x8);
    ASSERT_TRUE(cache->getArea(minCol, minRow, maxCol, maxRow, 0));
    EXPECT_EQ(minCol, -2);
    EXPECT_EQ(maxRow, 7);

    auto small = codedCache(0, 0, 1, 0, 1, 256);
    QRectF area;
    ASSERT_TRUE(small->getSheetArea(area, kSheet));
    EXPECT_EQ(area, QRectF(0, 0, 512, 512));
    EXPECT_TRUE(small->isValidRect(kSheet, QRectF(-1, -1, 1, 1)));
    EXPECT_FALSE(small->isValidRect(kSheet, QRectF(-3, -3, 1, 1)));
    EXPECT_FALSE(small->isValidRect(0x4, QRectF(0, 0, 1, 1)));
    EXPECT_EQ(small->getRect(kSheet, QRectF()).size(), cv::Size(512, 512));
}

TEST(CImgCacheAreaTest, GetRectAcrossTileBordersInBothRowOrders)
{
    for (int topDown : {0, 1}) {
        SCOPED_TRACE(topDown);
        auto cache = codedCache(topDown, 0, 1, 0, 1);
        const cv::Mat m = cache->getRect(kSheet, QRectF(250, 250, 10, 10));
        ASSERT_EQ(m.size(), cv::Size(10, 10));
        ASSERT_EQ(m.type(), CV_64FC1);
        EXPECT_TRUE(holdsArea(m, 250, 250, topDown));
        // First row: y = 259 bottom-up, y = 250 top-down.
        EXPECT_EQ(m.at<double>(0, 0), code(250, topDown ? 250 : 259));
        EXPECT_EQ(m.at<double>(9, 0), code(250, topDown ? 259 : 250));

        // Fractional areas are aligned outwards.
        const cv::Mat f = cache->getRect(kSheet, QRectF(0.5, 0.5, 1, 1));
        ASSERT_EQ(f.size(), cv::Size(2, 2));
        EXPECT_TRUE(holdsArea(f, 0, 0, topDown));
    }
}

// A georeferenced sheet of 1 mm pixels (the hand-held default) in 1 m
// tiles: around the easting 512 345.678 m and the northing 5 402 345.321 m
// the pixel positions lie beyond the int range; a read there holds the
// pixels asked for, also across the tile corner and off whole pixels.
TEST(CImgCacheAreaTest, GetRectOnAGeoreferencedMillimetreSheet)
{
    const qint64 column = 512345;
    const qint64 row = 5402345;
    for (int topDown : {0, 1}) {
        SCOPED_TRACE(topDown);
        auto cache = codedCache(topDown, int(column), int(column + 1), int(row), int(row + 1), 1000);
        const struct {
            QRectF area;
            qint64 x0, y0;
            int cols, rows;
        } cases[] = {
            {QRectF(512345678.0, 5402345321.0, 10, 10), 512345678, 5402345321, 10, 10},
            {QRectF(512345995.0, 5402345996.0, 10, 8), 512345995, 5402345996, 10, 8}, // tile corner
            {QRectF(512345678.4, 5402345321.6, 2.2, 1.1), 512345678, 5402345321, 3, 2}, // aligned outwards
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.x0);
            ASSERT_GT(c.y0, qint64(std::numeric_limits<int>::max()));
            const cv::Mat m = cache->getRect(kSheet, c.area);
            ASSERT_EQ(m.size(), cv::Size(c.cols, c.rows));
            EXPECT_TRUE(holdsArea(m, c.x0, c.y0, topDown));
        }
    }
}

namespace {

// Asks the cache to stop when a tile is requested for the n-th time.
class StopAtTileCache : public CImgCache
{
public:
    int countdown = 0;
    std::shared_ptr<Tile> requestTile(int column, int row, quint64 sheet, int type) override
    {
        if (--countdown == 0) {
            setTryStop(true);
        }
        return CImgCache::requestTile(column, row, sheet, type);
    }
};

} // namespace

// A read stopped after its first tile still returns the whole rectangle:
// the first tile's pixels and the fill everywhere else, never memory that
// no tile and no fill wrote.
TEST(CImgCacheAreaTest, StoppedGetRectFillsWhatItDidNotRead)
{
    auto cache = std::make_shared<StopAtTileCache>();
    cache->setRequestTimeout(2000);
    cache->setTopDown(1);
    cache->setTileSize(kSheet, QSize(16, 16));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            makeCodedTile(*cache, kSheet, c, r);
        }
    }
    cache->countdown = 1;
    const cv::Mat m = cache->getRect(kSheet, QRectF(8, 8, 16, 16), true, cv::Scalar(-3));
    ASSERT_EQ(m.size(), cv::Size(16, 16));
    EXPECT_TRUE(holdsArea(m(cv::Rect(0, 0, 8, 8)), 8, 8, 1));
    cv::Mat rest = m.clone();
    rest(cv::Rect(0, 0, 8, 8)).setTo(-3.0);
    EXPECT_EQ(cv::countNonZero(rest != -3.0), 0);
}

TEST(CImgCacheAreaTest, GetRectFillsMissingTilesWithoutTouchingTheDefault)
{
    auto cache = codedCache(1, 0, 0, 0, 0, 16);
    cache->setDefaultValue(kSheet, cv::Scalar(-7));
    const cv::Mat filled = cache->getRect(kSheet, QRectF(8, 0, 16, 4), true, cv::Scalar(42));
    ASSERT_EQ(filled.size(), cv::Size(16, 4));
    EXPECT_TRUE(holdsArea(filled.colRange(0, 8), 8, 0, 1));
    EXPECT_EQ(cv::countNonZero(filled.colRange(8, 16) != 42.0), 0);
    EXPECT_EQ(cache->getDefaultValue(kSheet)[0], -7.0);

    const cv::Mat nanFill =
        cache->getRect(kSheet, QRectF(8, 0, 16, 4), true, cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(cv::countNonZero(nanFill.colRange(8, 16) != -7.0), 0);

    // Beside the sheet: empty when an overlap is required, else all fill.
    EXPECT_TRUE(cache->getRect(kSheet, QRectF(26, 0, 4, 4), true).empty());
    const cv::Mat beside = cache->getRect(kSheet, QRectF(26, 0, 4, 4), false, cv::Scalar(5));
    ASSERT_EQ(beside.size(), cv::Size(4, 4));
    EXPECT_EQ(cv::countNonZero(beside != 5.0), 0);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_TRUE(cache->getRect(0x4, QRectF(0, 0, 4, 4)).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Get Area Failed on sheet :")));
}

// A read into a matrix of the right size and type keeps its memory and
// overwrites all of it: what no tile covers takes the fill, not what the
// matrix held before.
TEST(CImgCacheAreaTest, GetRectIntoAReusedMatrix)
{
    auto cache = codedCache(1, 0, 0, 0, 0, 16);
    cv::Mat out(4, 16, CV_64FC1, cv::Scalar(99));
    const uchar *memory = out.data;
    ASSERT_TRUE(cache->getRect(kSheet, QRectF(8, 0, 16, 4), true, cv::Scalar(42), out));
    EXPECT_EQ(out.data, memory);
    EXPECT_TRUE(holdsArea(out.colRange(0, 8), 8, 0, 1));
    EXPECT_EQ(cv::countNonZero(out.colRange(8, 16) != 42.0), 0);
    // Another size is allocated anew; the tiles still land where they belong.
    ASSERT_TRUE(cache->getRect(kSheet, QRectF(2, 1, 4, 2), true, cv::Scalar(42), out));
    EXPECT_EQ(out.size(), cv::Size(4, 2));
    EXPECT_TRUE(holdsArea(out, 2, 1, 1));
    // A failed read leaves no stale pixels behind.
    EXPECT_FALSE(cache->getRect(kSheet, QRectF(26, 0, 4, 4), true, cv::Scalar(42), out));
    EXPECT_TRUE(out.empty());
}

TEST(CImgCacheAreaTest, ColourTilesIntoAFourChannelSheet)
{
    auto cache = makeCache();
    cache->setTopDown(1);
    cache->setTileSize(kSheet, QSize(2, 1));
    take(*cache, 0, 0, kSheet, CV_8UC4)->getData().setTo(cv::Scalar(1, 2, 3, 4));
    cache->freeTile(0, 0, kSheet);
    take(*cache, 1, 0, kSheet, CV_8UC3)->getData().setTo(cv::Scalar(10, 20, 30));
    cache->freeTile(1, 0, kSheet);
    take(*cache, 2, 0, kSheet, CV_32FC1)->getData().setTo(cv::Scalar(9));
    cache->freeTile(2, 0, kSheet);
    const cv::Mat m = cache->getRect(kSheet, QRectF(0, 0, 6, 1), true, cv::Scalar(0, 0, 0, 0));
    ASSERT_EQ(m.type(), CV_8UC4);
    EXPECT_EQ(m.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 4));
    EXPECT_EQ(m.at<cv::Vec4b>(0, 3), cv::Vec4b(30, 20, 10, 255)); // first and third exchanged
    EXPECT_EQ(m.at<cv::Vec4b>(0, 4), cv::Vec4b(0, 0, 0, 0));     // other types are skipped
}

TEST(CImgCacheAreaTest, SetRectThenGetRectInBothRowOrders)
{
    for (int topDown : {0, 1}) {
        SCOPED_TRACE(topDown);
        auto cache = codedCache(topDown, 0, 1, 0, 1);
        cv::Mat data(10, 10, CV_64FC1);
        cv::randu(data, -100.0, 100.0);
        QRectF area(250, 250, 10, 10);
        EXPECT_TRUE(cache->setRect(kSheet, data, area, false));
        const cv::Mat back = cache->getRect(kSheet, area);
        EXPECT_EQ(cv::norm(back, data, cv::NORM_INF), 0.0);
        // Around the area the sheet is unchanged.
        const cv::Mat left = cache->getRect(kSheet, QRectF(240, 250, 10, 10));
        EXPECT_TRUE(holdsArea(left, 240, 250, topDown));
        // Missing tiles are created.
        cv::Mat corner(4, 4, CV_64FC1, cv::Scalar(2.5));
        QRectF beyond(510, 510, 4, 4);
        EXPECT_TRUE(cache->setRect(kSheet, corner, beyond, false));
        EXPECT_TRUE(cache->hasTile(2, 2, kSheet));
        EXPECT_EQ(cv::norm(cache->getRect(kSheet, beyond), corner, cv::NORM_INF), 0.0);
    }
}

TEST(CImgCacheAreaTest, SetRectExistingOnly)
{
    auto cache = codedCache(1, 0, 0, 0, 0, 16);
    cv::Mat data(4, 4, CV_64FC1, cv::Scalar(1.5));
    QRectF outside(14, 0, 4, 4); // reaches 2 pixels beyond the tolerant area
    EXPECT_FALSE(cache->setRect(kSheet, data, outside, true));
    QRectF edge(13, 0, 4, 4); // within the tolerant area, partly in tile 1
    EXPECT_TRUE(cache->setRect(kSheet, data, edge, true));
    EXPECT_FALSE(cache->hasTile(1, 0, kSheet));
    EXPECT_EQ(cache->getRect(kSheet, QRectF(13, 0, 3, 4)).at<double>(0, 0), 1.5);

    cv::Mat wrongType(4, 4, CV_8UC1, cv::Scalar(1));
    QRectF area(0, 0, 4, 4);
    EXPECT_FALSE(cache->setRect(kSheet, wrongType, area, false));
    EXPECT_TRUE(holdsArea(cache->getRect(kSheet, area), 0, 0, 1));
}

// A tile at a sheet's edge may hold fewer pixels than the tile size: a pixel
// beyond its data reads nothing, never memory past it.
TEST(CImgCacheAreaTest, PixelsBeyondAnEdgeTilesDataGiveTheDefault)
{
    auto cache = std::make_shared<CImgCache>();
    cache->setTileSize(kSheet, QSize(16, 16));
    auto tile = take(*cache, 0, 0, kSheet, CV_64FC1);
    ASSERT_NE(tile, nullptr);
    tile->setData(cv::Mat(16, 5, CV_64FC1, cv::Scalar(7.0)), QString());
    cache->freeTile(0, 0, kSheet);

    QList<cv::Vec<qint64, 2>> points{{2, 3}, {12, 3}};
    const cv::Mat_<double> values = cache->getPixels(points, kSheet, -9);
    EXPECT_EQ(values(0, 0), 7.0);
    EXPECT_EQ(values(0, 1), -9.0);
    bool valid = false;
    EXPECT_EQ(cache->getPixel(12, 3, kSheet, valid), -1.0);
    EXPECT_TRUE(cache->getPixel(12, 3, kSheet).empty());
    EXPECT_EQ(cache->getPixel(2, 3, kSheet).at<double>(0, 0), 7.0);
}

TEST(CImgCacheAreaTest, PixelsRoundToTheNearestAndMissingTilesGiveTheDefault)
{
    auto cache = codedCache(1, -1, 0, 0, 0, 16);
    struct Case {
        double x, y;
        qint64 px, py;
    };
    const Case cases[] = {{10.5, 3.49, 11, 3}, {-0.5, 0, 0, 0}, {-0.51, 0, -1, 0}, {-16, 15.4, -16, 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const cv::Mat m = cache->getPixel(c.x, c.y, kSheet);
        ASSERT_EQ(m.size(), cv::Size(1, 1));
        EXPECT_EQ(m.at<double>(0, 0), code(c.px, c.py));
        bool valid = false;
        EXPECT_EQ(cache->getPixel(c.x, c.y, kSheet, valid), code(c.px, c.py));
        EXPECT_TRUE(valid);
    }
    bool valid = true;
    EXPECT_EQ(cache->getPixel(40, 0, kSheet, valid), 0.0);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(cache->getPixel(40, 0, kSheet).empty());

    QList<cv::Vec<qint64, 2>> points{{1, 2}, {100, 100}, {3, 4}, {-3, 1}};
    const cv::Mat_<double> values = cache->getPixels(points, kSheet, -9);
    ASSERT_EQ(values.cols, 4);
    EXPECT_EQ(values(0, 0), code(1, 2));
    EXPECT_EQ(values(0, 1), -9.0);
    EXPECT_EQ(values(0, 2), code(3, 4));
    EXPECT_EQ(values(0, 3), code(-3, 1));
    EXPECT_TRUE(cache->isTileAvailable(0, 0, kSheet));
    EXPECT_TRUE(cache->isTileAvailable(-1, 0, kSheet));

    // Unsupported element types.
    cache->setTileSize(0x4, QSize(2, 2));
    take(*cache, 0, 0, 0x4, CV_8UC3);
    cache->freeTile(0, 0, 0x4);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_TRUE(cache->getPixel(0, 0, 0x4).empty());
    EXPECT_EQ(cache->getPixel(0, 0, 0x4, valid), -1.0);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(log.contains(QStringLiteral("not supported yet")));
}

TEST(CImgCacheAreaTest, TileIndicesInKeyOrderAndPolygonArea)
{
    auto cache = makeCache();
    cache->setTileSize(kSheet, QSize(4, 4));
    take(*cache, 1, 2, kSheet, CV_64FC1);
    cache->freeTile(1, 2, kSheet);
    take(*cache, 0, 5, kSheet, CV_64FC1);
    cache->freeTile(0, 5, kSheet);
    const cv::Mat idx = cache->getTileIndices(kSheet);
    ASSERT_EQ(idx.rows, 2);
    ASSERT_EQ(idx.type(), CV_64FC1);
    EXPECT_EQ(idx.at<qint64>(0, 0), 0);
    EXPECT_EQ(idx.at<qint64>(0, 1), 5);
    EXPECT_EQ(idx.at<qint64>(1, 0), 1);
    EXPECT_EQ(idx.at<qint64>(1, 1), 2);
    EXPECT_TRUE(cache->getTileIndices(0x4).empty());

    cache->setDefaultValue(kSheet, cv::Scalar(6));
    const cv::Mat poly = cache->getPolygonArea(QPolygonF({QPointF(0.5, 0.5), QPointF(2.5, 0.5), QPointF(1, 2.2)}), kSheet);
    EXPECT_EQ(poly.size(), cv::Size(3, 3));
    EXPECT_EQ(cv::countNonZero(poly != 6.0), 0); // tile (0, 0) does not exist
}

} // namespace kvt_cache_CImgCacheAreaTest
