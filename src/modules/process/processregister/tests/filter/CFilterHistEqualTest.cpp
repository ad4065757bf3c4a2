/*
 * Runs the filter on small synthetic reflectance sheets and compares the result with OpenCV, with
 * a table computed separately, or with values worked out by hand. The sheet tests put their inputs
 * into an image cache, call run with a method number and read the destination sheet back as one
 * matrix, so the inputs must be in the cache before run. The cache carries all data between these
 * steps, and a fresh one per case keeps earlier output from hiding a failure. The equalisation
 * table and the per-pixel shading are static functions, so they are also tested directly, without
 * a cache.
 */
#include "filter/CFilterHistEqual.h"

#include "FilterTestSheets.h"
#include "pipeline/CCommand.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace kvt_filter_CFilterHistEqualTest {

namespace {

using filtertest::makeCache;
using filtertest::putSheet;
using filtertest::readSheet;
using qvdefs::SHEET_PANOHISTEQ;
using qvdefs::SHEET_PANONORMALS;
using qvdefs::SHEET_PANOPOINTS;
using qvdefs::SHEET_PANOREFLECTION;
using qvdefs::SHEET_PANOVALID;

// A reflectance image with structure (a ramp, a bright block, noise).
cv::Mat reflectance(int rows, int cols, int seed)
{
    cv::Mat r(rows, cols, CV_8UC1);
    // A fixed seed makes the noise repeatable, so a failure can be reproduced.
    cv::RNG rng{uint64(seed)};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // The upper bound of uniform is exclusive, so the noise is -15 to 15. At the widths
            // used here the values stay between 25 and 160: nothing saturates, and 0 never occurs
            // unless a test writes it.
            r.at<uchar>(y, x) = cv::saturate_cast<uchar>(40 + x / 2 + (y > rows / 2 && x < cols / 3 ? 90 : 0) +
                                                         rng.uniform(-15, 16));
        }
    }
    return r;
}

// Builds a new filter for each call, so calls share nothing but the cache. The name check is
// non-fatal: the filter still runs and its return value reaches the caller, which decides whether
// true or false is expected.
bool run(const std::shared_ptr<CImgCache> &cache, int method, int threads = 3)
{
    auto filter = std::make_shared<CFilterHistEqual>(QStringLiteral("CreateSharpedSheet"));
    EXPECT_EQ(filter->getName(), QStringLiteral("Filter"));
    filter->setSourceSheet(SHEET_PANOREFLECTION);
    filter->setDestSheet(SHEET_PANOHISTEQ);
    filter->setNumThreads(threads);
    return filter->compute(std::make_shared<CCommand>(cache), method);
}

// Methods 1 (and every unknown number) and 2 work on each tile alone, as
// OpenCV's CLAHE and equalisation do on that tile.
TEST(CFilterHistEqualTest, TileMethodsEqualOpenCVPerTile)
{
    const cv::Mat image = reflectance(64, 96, 1);
    struct Case {
        int method;
        bool clahe;
    } cases[] = {{1, true}, {0, true}, {6, true}, {2, false}};
    for (const Case &c : cases) {
        auto cache = makeCache();
        // QSize is width by height while the image is 64 rows by 96 columns, so this gives exactly
        // two by two full tiles, matching the rectangles compared below.
        putSheet(*cache, SHEET_PANOREFLECTION, image, QSize(48, 32));
        ASSERT_TRUE(run(cache, c.method)) << c.method;
        const cv::Mat result = readSheet(*cache, SHEET_PANOHISTEQ, 64, 96);
        ASSERT_EQ(result.type(), CV_8UC1);
        for (int ty = 0; ty < 2; ++ty) {
            for (int tx = 0; tx < 2; ++tx) {
                const cv::Rect rect(tx * 48, ty * 32, 48, 32);
                cv::Mat expected;
                if (c.clahe) {
                    // The clone cuts the tile out of the image, so the reference sees only that
                    // tile's pixels. With a 4 by 4 grid, each CLAHE cell covers 12 by 8 pixels,
                    // without padding.
                    cv::createCLAHE(4, {4, 4})->apply(image(rect).clone(), expected);
                } else {
                    cv::equalizeHist(image(rect).clone(), expected);
                }
                EXPECT_TRUE(filtertest::sameBytes(result(rect).clone(), expected)) << c.method << " " << rect;
            }
        }
    }
}

TEST(CFilterHistEqualTest, SheetWithoutTiles)
{
    // With no tile to work on, method 1 still reports success while method 2 reports failure.
    for (const auto &c : {std::pair<int, bool>{1, true}, {2, false}}) {
        auto cache = makeCache();
        cache->setTileSize(SHEET_PANOREFLECTION, QSize(16, 16));
        cache->requestTile(0, 0, SHEET_PANOREFLECTION, CV_8UC1);
        cache->freeTile(0, 0, SHEET_PANOREFLECTION);
        // Removing the sheet after a tile was requested and freed, then setting the tile size
        // again, leaves a source sheet with a known tile size but no tiles.
        cache->removeSheet(SHEET_PANOREFLECTION);
        cache->setTileSize(SHEET_PANOREFLECTION, QSize(16, 16));
        EXPECT_EQ(run(cache, c.first), c.second) << c.first;
    }
}

// Method 3 on a fully valid single tile differs from OpenCV's equalisation
// by rounding only; invalid pixels count for nothing but are mapped too.
TEST(CFilterHistEqualTest, GlobalEqualisationFollowsTheValidPixels)
{
    const cv::Mat image = reflectance(40, 60, 2);
    {
        auto cache = makeCache();
        // A 64 by 64 tile holds the whole 60 by 40 image, so the result can be compared with one
        // equalizeHist call over the full image.
        putSheet(*cache, SHEET_PANOREFLECTION, image, QSize(64, 64));
        putSheet(*cache, SHEET_PANOVALID, cv::Mat(40, 60, CV_8UC1, cv::Scalar(1)), QSize(64, 64));
        ASSERT_TRUE(run(cache, 3));
        cv::Mat expected, diff;
        cv::equalizeHist(image, expected);
        cv::absdiff(readSheet(*cache, SHEET_PANOHISTEQ, 40, 60), expected, diff);
        double worst = 0.0;
        cv::minMaxLoc(diff, nullptr, &worst);
        EXPECT_LE(worst, 1.0);
    }
    {
        // The left half invalid and black: the table comes from the right half.
        cv::Mat mixed = image.clone();
        mixed(cv::Rect(0, 0, 30, 40)).setTo(0);
        cv::Mat valid(40, 60, CV_8UC1, cv::Scalar(1));
        valid(cv::Rect(0, 0, 30, 40)).setTo(0);
        auto cache = makeCache();
        // Tiles of 16 by 16 split the image into four columns and three rows, with partial tiles
        // at the right and bottom. The valid boundary at x = 30 runs through a tile, so validity
        // must be applied per pixel and the counts combined across tiles.
        putSheet(*cache, SHEET_PANOREFLECTION, mixed, QSize(16, 16));
        putSheet(*cache, SHEET_PANOVALID, valid, QSize(16, 16));
        ASSERT_TRUE(run(cache, 3, 4));
        const cv::Mat result = readSheet(*cache, SHEET_PANOHISTEQ, 40, 60);
        std::array<qint32, 256> histogram{};
        for (int y = 0; y < 40; ++y) {
            for (int x = 30; x < 60; ++x) {
                ++histogram[mixed.at<uchar>(y, x)];
            }
        }
        // Counts only the 1200 valid pixels, yet the loop below applies the table to all 2400.
        // Including the black half would change the table and break the comparison.
        const auto table = CFilterHistEqual::computeEqualizationTable(histogram);
        double lo = 0.0, hi = 0.0;
        cv::minMaxLoc(result(cv::Rect(30, 0, 30, 40)), &lo, &hi);
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 255.0);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                ASSERT_EQ(result.at<uchar>(y, x), table[mixed.at<uchar>(y, x)]) << x << " " << y;
            }
        }
        // Black is below every counted value.
        EXPECT_EQ(table[0], 0);
    }
}

TEST(CFilterHistEqualTest, EqualisationTableEdges)
{
    // An empty histogram has no total to divide by; the expected table is all zeros.
    std::array<qint32, 256> none{};
    const auto zeros = CFilterHistEqual::computeEqualizationTable(none);
    EXPECT_EQ(*std::max_element(zeros.begin(), zeros.end()), 0);

    // One value only (a scanner without intensity): the values stay.
    std::array<qint32, 256> constant{};
    constant[128] = 5000;
    const auto identity = CFilterHistEqual::computeEqualizationTable(constant);
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(identity[size_t(j)], j);
    }

    // The lowest counted value must map to 0 and the highest to 255. The running count is 3 at 10
    // and 4 at 20; subtracting the first count gives 0/1 and 1/1, hence 0 and 255. Without the
    // subtraction, 10 would map to about 191. Value 15 has no pixels and keeps the result of 10.
    std::array<qint32, 256> two{};
    two[10] = 3;
    two[20] = 1;
    const auto stretched = CFilterHistEqual::computeEqualizationTable(two);
    EXPECT_EQ(stretched[9], 0);
    EXPECT_EQ(stretched[10], 0);
    EXPECT_EQ(stretched[15], 0);
    EXPECT_EQ(stretched[20], 255);
    EXPECT_EQ(stretched[255], 255);
}

TEST(CFilterHistEqualTest, ConstantReflectanceKeepsItsValues)
{
    auto cache = makeCache();
    // Exercises the single-value case through the sheets: the table is the identity, so 128 must
    // come back unchanged from full and partial tiles alike.
    putSheet(*cache, SHEET_PANOREFLECTION, cv::Mat(20, 20, CV_8UC1, cv::Scalar(128)), QSize(16, 16));
    putSheet(*cache, SHEET_PANOVALID, cv::Mat(20, 20, CV_8UC1, cv::Scalar(1)), QSize(16, 16));
    ASSERT_TRUE(run(cache, 3));
    EXPECT_EQ(cv::countNonZero(readSheet(*cache, SHEET_PANOHISTEQ, 20, 20) != 128), 0);
}

// The incidence shadings of single pixels: the point lies 5 m out along a
// direction and the normal makes the given angle with the line of sight.
TEST(CFilterHistEqualTest, IncidenceShading)
{
    const cv::Vec3d point(3.0, 4.0, 0.0);
    const cv::Vec3d sight = -point / 5.0; // towards the scanner
    const cv::Vec3d side(-0.8, 0.6, 0.0); // perpendicular to it
    // Since sight and side are perpendicular unit vectors, the cosine c between normal and sight
    // equals cos(a): 60 degrees gives 0.5, so plain shading turns 200 into 100.
    auto normalAt = [&](double degrees) {
        const double a = degrees * M_PI / 180.0;
        const cv::Vec3d n = std::cos(a) * sight + std::sin(a) * side;
        return cv::Vec3f(float(n[0]), float(n[1]), float(n[2]));
    };
    // The arctangent variant scales by atan(4 / c^0.3) / (pi / 2). Head on, c = 1 gives about
    // 0.844, so 200 becomes 169; at 60 degrees the factor rises to about 0.872, so 100 becomes 87.
    // As c nears 0 the factor nears 1, which fits the unchanged reflectance expected at c = 0.
    const double atanHeadOn = std::atan(4.0) / (M_PI / 2.0);
    struct Case {
        uchar refl;
        cv::Vec3d point;
        cv::Vec3f normal;
        bool atan;
        int expected;
    } cases[] = {
        {200, point, normalAt(60), false, 100},
        {200, point, normalAt(0), false, 200},
        {255, point, normalAt(0), false, 255},
        {200, point, normalAt(120), false, 0},             // facing away
        {200, point, cv::Vec3f(0, 0, 0), false, 0},        // no normal
        {200, cv::Vec3d(0, 0, 0), normalAt(0), false, 0},  // no point
        {200, point, normalAt(0), true, int(std::lround(200 * atanHeadOn))},
        {200, point, normalAt(90.0000001), true, 0},        // c < 0
        {100, point, normalAt(60), true, int(std::lround(100 * std::atan(4.0 / std::pow(0.5, 0.3)) / (M_PI / 2)))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(int(CFilterHistEqual::shade(c.refl, c.point, c.normal, c.atan)), c.expected)
            << int(c.refl) << " " << c.normal << " " << c.atan;
    }
    // c = 0 exactly: the reflectance itself.
    EXPECT_EQ(CFilterHistEqual::shade(77, cv::Vec3d(0, 0, 2), cv::Vec3f(1, 0, 0), true), 77);

    // Through the sheets: valid pixels shaded, invalid ones 0.
    auto cache = makeCache();
    cv::Mat points(2, 3, CV_64FC3, cv::Scalar(point[0], point[1], point[2]));
    cv::Mat normals(2, 3, CV_32FC3);
    normals.setTo(cv::Scalar(normalAt(60)[0], normalAt(60)[1], normalAt(60)[2]));
    cv::Mat valid(2, 3, CV_8UC1, cv::Scalar(1));
    // This pixel keeps a usable point and normal, so its 0 can only come from the valid sheet.
    // Method 3, by contrast, maps invalid pixels too.
    valid.at<uchar>(1, 2) = 0;
    putSheet(*cache, SHEET_PANOREFLECTION, cv::Mat(2, 3, CV_8UC1, cv::Scalar(200)), QSize(2, 2));
    putSheet(*cache, SHEET_PANOVALID, valid, QSize(2, 2));
    putSheet(*cache, SHEET_PANOPOINTS, points, QSize(2, 2));
    putSheet(*cache, SHEET_PANONORMALS, normals, QSize(2, 2));
    ASSERT_TRUE(run(cache, 4));
    const cv::Mat result = readSheet(*cache, SHEET_PANOHISTEQ, 2, 3);
    const cv::Mat expected = (cv::Mat_<uchar>(2, 3) << 100, 100, 100, 100, 100, 0);
    EXPECT_TRUE(filtertest::sameBytes(result, expected)) << result;
}

} // namespace

} // namespace kvt_filter_CFilterHistEqualTest
