/*
 * Tests the filter base class and two filters: one turns sheets of a tiled image cache into 8-bit
 * grey, the other finds the smallest and largest value of a sheet. A cache test typically fills a
 * sheet through fillSheet, sets the sheet numbers on a filter and calls compute with a command
 * whose source is the cache. Results come back as a destination sheet in the cache or as values
 * kept in the filter. The table test needs no cache and calls the static mapping directly on
 * matrices.
 */
#include "cache/CacheTestHelpers.h"
#include "LogCapture.h"
#include "defs/SheetTypes.h"
#include "filter/CFilterConvert2Gray.h"
#include "filter/CFilterFindMinMax.h"
#include "pipeline/CCommand.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <limits>

namespace kvt_filter_CFilterTest {

namespace {

// Expected as minimum, and negated as maximum, when no pixel was counted. The negated value is
// also what a new filter ignores by default.
const double kBig = 0.9 * std::numeric_limits<double>::max();

// A sheet of 2 x 2 tiles of 16 x 16 pixels filled with data (32 x 32).
void fillSheet(CImgCache &cache, quint64 sheet, const cv::Mat &data)
{
    // The tile size is set first, then tile 0, 0 is taken with the type of data and given back, so
    // both are settled before setRect writes the pixels.
    cache.setTileSize(sheet, QSize(16, 16));
    cachetest::take(cache, 0, 0, sheet, data.type());
    cache.freeTile(0, 0, sheet);
    cv::Mat copy = data.clone();
    QRectF area(0, 0, data.cols, data.rows);
    // ASSERT_TRUE returns from this helper alone; the calling test still runs on after a failure
    // here.
    ASSERT_TRUE(cache.setRect(sheet, copy, area, false));
}

TEST(CFilterTest, ComputeMapTable)
{
    const QList<QPair<double, uchar>> pairs = {{0.0, 0}, {10.0, 100}, {20.0, 200}};
    // Values between two pairs are interpolated and rounded: 5 gives 50, and 19.99 gives 199.9 and
    // so 200. Both end points belong to the table, while -1 and 20.5 lie outside it and get the
    // background 7.
    const std::pair<double, int> cases[] = {{-1, 7},  {0, 0},     {5, 50},   {10, 100},
                                            {19.99, 200}, {20, 200}, {20.5, 7}};
    cv::Mat src(1, int(std::size(cases)), CV_64FC1);
    for (int i = 0; i < src.cols; ++i)
        src.at<double>(0, i) = cases[i].first;
    cv::Mat dst;
    CFilterConvert2Gray::computeMap(src, dst, 7, pairs);
    for (int i = 0; i < src.cols; ++i)
        EXPECT_EQ(int(dst.at<uchar>(0, i)), cases[i].second) << cases[i].first;
    // The same values as floats and an empty list.
    cv::Mat f;
    src.convertTo(f, CV_32F);
    cv::Mat fdst;
    CFilterConvert2Gray::computeMap(f, fdst, 7, pairs);
    EXPECT_EQ(cv::norm(fdst, dst, cv::NORM_INF), 0.0);
    // Without pairs there is no range to fall into, so even 0 and 10 become the background.
    CFilterConvert2Gray::computeMap(src, dst, 9, {});
    EXPECT_EQ(cv::countNonZero(dst != 9), 0);
    // Unsupported types stay at the background.
    kvtest::LogCapture log;
    CFilterConvert2Gray::computeMap(cv::Mat(2, 2, CV_16SC1, cv::Scalar(5)), dst, 3, pairs);
    EXPECT_EQ(cv::countNonZero(dst != 3), 0);
    EXPECT_FALSE(log.lines().filter("Source Type not supported").isEmpty());
}

TEST(CFilterTest, GreyOfEightBitColourAndAlphaSheets)
{
    auto cache = cachetest::makeCache();
    cv::Mat grey(32, 32, CV_8UC1);
    cv::randu(grey, 0, 256);
    fillSheet(*cache, qvdefs::SHEET_GRAY, grey);
    cv::Mat colour(32, 32, CV_8UC3, cv::Scalar(10, 20, 31));
    fillSheet(*cache, qvdefs::SHEET_COLOR, colour);
    // Alpha is 0 except at row 1, column 2. The transparent pixels must turn into the background
    // 255, the opaque one into (10 + 20 + 30) / 3 = 20.
    cv::Mat alpha(32, 32, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    alpha.at<cv::Vec4b>(1, 2) = cv::Vec4b(10, 20, 30, 255);
    fillSheet(*cache, qvdefs::SHEET_LAYOUT, alpha);

    struct Case {
        quint64 source;
        quint64 dest;
    };
    for (const Case c : {Case{qvdefs::SHEET_GRAY, qvdefs::SHEET_FILTER1}, Case{qvdefs::SHEET_COLOR, qvdefs::SHEET_FILTER2},
                         Case{qvdefs::SHEET_LAYOUT, qvdefs::SHEET_FILTER3}}) {
        auto filter = std::make_shared<CFilterConvert2Gray>(QStringLiteral("grey"));
        filter->setSourceSheet(c.source);
        filter->setDestSheet(c.dest);
        filter->setBackgroundValue(255);
        ASSERT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
        EXPECT_EQ(cache->determineSheetType(c.dest), CV_8UC1);
    }
    const QRectF all(0, 0, 32, 32);
    EXPECT_EQ(cv::norm(cache->getRect(qvdefs::SHEET_FILTER1, all), grey, cv::NORM_INF), 0.0);
    EXPECT_EQ(int(cache->getRect(qvdefs::SHEET_FILTER2, all).at<uchar>(5, 5)), 20); // 61 / 3
    const cv::Mat blended = cache->getRect(qvdefs::SHEET_FILTER3, all);
    EXPECT_EQ(int(blended.at<uchar>(0, 0)), 255);
    EXPECT_EQ(int(blended.at<uchar>(1, 2)), 20);
}

TEST(CFilterTest, FindMinMaxIgnoresTheValue)
{
    auto cache = cachetest::makeCache();
    cv::Mat data(32, 32, CV_64FC1);
    cv::randu(data, -50.0, 50.0);
    // -1000 lies outside the random range of -50 to 50, so no random pixel can equal it. The two
    // positions fall into the first and the last of the four tiles.
    data.at<double>(3, 4) = -1000.0; // the value to ignore
    data.at<double>(20, 30) = -1000.0;
    fillSheet(*cache, qvdefs::SHEET_ELEVATION, data);
    auto filter = std::make_shared<CFilterFindMinMax>(QStringLiteral("range"));
    filter->setSourceSheet(qvdefs::SHEET_ELEVATION);
    filter->setValue(-1000.0);
    ASSERT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
    cv::Mat mask = data != -1000.0;
    double lo, hi;
    cv::minMaxLoc(data, &lo, &hi, nullptr, nullptr, mask);
    EXPECT_EQ(filter->getMin(), lo);
    EXPECT_EQ(filter->getMax(), hi);

    // With every pixel ignored the range stays inverted, the minimum above the maximum. The filter
    // is used a second time, so this also shows that compute does not carry over the earlier
    // range.
    fillSheet(*cache, qvdefs::SHEET_FLOAT, cv::Mat(32, 32, CV_64FC1, cv::Scalar(-1000.0)));
    filter->setSourceSheet(qvdefs::SHEET_FLOAT);
    ASSERT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
    EXPECT_EQ(filter->getMin(), kBig);
    EXPECT_EQ(filter->getMax(), -kBig);
}

// A component of another type than the image cache.
class OtherComponent : public CBase
{
public:
    OtherComponent() : CBase(TypeSplitter) {}
    bool compute(std::shared_ptr<CCommand>) override { return true; }
};

// Claims the image cache's type without being one.
class FakeCache : public CBase
{
public:
    FakeCache() : CBase(TypeImageCache) {}
    bool compute(std::shared_ptr<CCommand>) override { return true; }
};

TEST(CFilterTest, CommandWithoutACacheIsRefused)
{
    auto filter = std::make_shared<CFilterFindMinMax>(QStringLiteral("f"));
    EXPECT_EQ(filter->getType(), 1004);
    EXPECT_EQ(filter->getName(), QStringLiteral("f"));
    EXPECT_EQ(filter->getValue(), -kBig);
    // The sources fail for different reasons: none at all, a component of the wrong type, and one
    // that reports the right type but is no cache object.
    const std::pair<std::shared_ptr<CBase>, const char *> cases[] = {
        {nullptr, "No Source of command for filter set"},
        {std::make_shared<OtherComponent>(), "Source of command is not a Image Cache"},
        {std::make_shared<FakeCache>(), " No Cache Component: "},
    };
    for (const auto &c : cases) {
        kvtest::LogCapture log;
        EXPECT_FALSE(filter->compute(std::make_shared<CCommand>(c.first))) << c.second;
        EXPECT_FALSE(log.lines().filter(c.second).isEmpty()) << c.second;
        // A refused component must not be kept as the cache. For the null source the second
        // operand already makes this false.
        EXPECT_FALSE(filter->getCache() && c.first);
    }
}

TEST(CFilterTest, EmptyTileRangeBecomesTheSheetArea)
{
    auto cache = cachetest::makeCache();
    fillSheet(*cache, qvdefs::SHEET_GRAY, cv::Mat(40, 20, CV_8UC1, cv::Scalar(1)));
    auto filter = std::make_shared<CFilterFindMinMax>(QStringLiteral("f"));
    filter->setSourceSheet(qvdefs::SHEET_GRAY);
    // The qualified call bypasses the override and runs the base class part alone, which is where
    // the tile range is settled.
    ASSERT_TRUE(filter->CFilter::compute(std::make_shared<CCommand>(cache)));
    qint64 c0, r0, c1, r1;
    filter->getTileRange(c0, r0, c1, r1);
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(r0, 0);
    // 20 columns and 40 rows in tiles of 16 pixels need tile columns 0 to 1 and tile rows 0 to 2,
    // so the end indices are inclusive.
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(filter->getCache(), cache);
    // Equal start and end still mean one tile, so this range must be kept and not widened to the
    // sheet.
    filter->setTileRange(1, 1, 1, 1);
    ASSERT_TRUE(filter->CFilter::compute(std::make_shared<CCommand>(cache)));
    filter->getTileRange(c0, r0, c1, r1);
    EXPECT_EQ(c0, 1);
    EXPECT_EQ(r1, 1);
}

} // namespace

} // namespace kvt_filter_CFilterTest
