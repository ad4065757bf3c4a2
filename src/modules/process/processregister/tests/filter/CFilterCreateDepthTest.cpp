/*
 * Drives CFilterCreateDepth through a tile cache and compares the sheets it writes with references
 * computed by OpenCV. The common path is to put a point sheet into a cache, configure the filter,
 * pass the cache to compute inside a command and read the destination back as one matrix. Two
 * helpers make repeatable points and run this path for a chosen mode, thread count and row order.
 * The other tests build their own cache to cover missing source tiles, a stop requested in advance
 * and refused inputs.
 */
#include "filter/CFilterCreateDepth.h"

#include "FilterTestSheets.h"
#include "LogCapture.h"
#include "pipeline/CCommand.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>

namespace kvt_filter_CFilterCreateDepthTest {

namespace {

using filtertest::makeCache;
using filtertest::putSheet;
using filtertest::readSheet;
using qvdefs::SHEET_PANODEPTH;
using qvdefs::SHEET_PANOPOINTS;
using qvdefs::SHEET_PANOSPHERICAL;

// With 16 x 16 tiles this makes 3 tile rows and 4 tile columns: the last row has 37 - 32 = 5 pixel
// rows, the last column 50 - 48 = 2 pixel columns.
constexpr int kRows = 37;
constexpr int kCols = 50;

// Random points with the origin at (3, 4) and one on each axis, on tiles of
// 16 x 16 (the last tile row and column partly filled).
cv::Mat randomPoints()
{
    cv::Mat points(kRows, kCols, CV_64FC3);
    // The fixed seed gives the same points on each call, so tests can rebuild them instead of
    // sharing them.
    cv::RNG rng(83);
    rng.fill(points, cv::RNG::UNIFORM, cv::Scalar::all(-20.0), cv::Scalar::all(20.0));
    // at takes the row first, so this is x 3, y 4. The four fixed points must be set after the
    // fill, which would overwrite them.
    points.at<cv::Vec3d>(4, 3) = cv::Vec3d(0, 0, 0);
    points.at<cv::Vec3d>(0, 0) = cv::Vec3d(0, 0, 2);
    points.at<cv::Vec3d>(0, 1) = cv::Vec3d(-3, 0, 0);
    points.at<cv::Vec3d>(0, 2) = cv::Vec3d(0, -1, 0);
    return points;
}

// Uses a fresh cache, so nothing from an earlier run can pass for output, and returns the
// destination at the size of points. The checks are EXPECT ones because the ASSERT macros need a
// function that returns void.
cv::Mat runDepth(const cv::Mat &points, int mode, quint64 dest, int threads = 3, bool topDown = true)
{
    auto cache = makeCache(topDown);
    putSheet(*cache, SHEET_PANOPOINTS, points, QSize(16, 16));
    auto filter = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
    filter->setSourceSheet(SHEET_PANOPOINTS);
    filter->setDestSheet(dest);
    filter->setDepthMode(mode);
    filter->setNumThreads(threads);
    EXPECT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
    EXPECT_EQ(cache->getTileSize(dest), QSize(16, 16));
    return readSheet(*cache, dest, points.rows, points.cols);
}

TEST(CFilterCreateDepthTest, DistanceAndItsSquareMatchTheMagnitudeOfThePointChannels)
{
    const cv::Mat points = randomPoints();
    cv::Mat xyz[3];
    cv::split(points, xyz);
    cv::Mat xy, reference;
    cv::magnitude(xyz[0], xyz[1], xy);
    cv::magnitude(xy, xyz[2], reference);

    for (const bool topDown : {true, false}) {
        const cv::Mat depth = runDepth(points, CFilterCreateDepth::ModeDistance, SHEET_PANODEPTH, 3, topDown);
        ASSERT_EQ(depth.type(), CV_64FC1);
        ASSERT_EQ(depth.size(), points.size());
        // The relative norm divides the largest error by the largest distance, which is at most 20
        // * sqrt(3), about 34.6, so errors up to about 3.5e-13 pass. The origin would be measured
        // on that scale too, hence its separate exact check.
        EXPECT_LE(cv::norm(depth, reference, cv::NORM_INF | cv::NORM_RELATIVE), 1e-14) << topDown;
        EXPECT_EQ(depth.at<double>(4, 3), 0.0);

        const cv::Mat squared = runDepth(points, CFilterCreateDepth::ModeSquaredDistance, SHEET_PANODEPTH, 1, topDown);
        EXPECT_LE(cv::norm(squared, reference.mul(reference), cv::NORM_INF | cv::NORM_RELATIVE), 1e-14) << topDown;
        EXPECT_EQ(squared.at<double>(4, 3), 0.0);
    }
}

TEST(CFilterCreateDepthTest, SphericalSheetMatchesCartToPolar)
{
    const cv::Mat points = randomPoints();
    cv::Mat xyz[3];
    cv::split(points, xyz);
    cv::Mat rho, azimuth, distance, polar;
    // OpenCV's azimuth lies in [0, 2 pi); ours in (-pi, pi].
    cv::cartToPolar(xyz[0], xyz[1], rho, azimuth);
    // The polar angle is the angle of (z, rho) from the z axis.
    cv::cartToPolar(xyz[2], rho, distance, polar);

    const cv::Mat spherical = runDepth(points, CFilterCreateDepth::ModeSpherical, SHEET_PANOSPHERICAL);
    ASSERT_EQ(spherical.type(), CV_64FC3);
    ASSERT_EQ(spherical.size(), points.size());
    double worstAngle = 0.0;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kCols; ++x) {
            const cv::Vec3d s = spherical.at<cv::Vec3d>(y, x);
            // The origin has no direction, and a relative tolerance on distance 0 would be 0, so
            // three exact zeros are expected.
            if (y == 4 && x == 3) {
                EXPECT_EQ(s, cv::Vec3d(0, 0, 0));
                continue;
            }
            double a = azimuth.at<double>(y, x);
            // Moves the upper half of the circle to negative angles: 3 pi / 2 becomes -pi / 2.
            if (a > M_PI) {
                a -= 2.0 * M_PI;
            }
            EXPECT_NEAR(s[0], distance.at<double>(y, x), 1e-12 * distance.at<double>(y, x));
            EXPECT_GT(s[1], -M_PI);
            EXPECT_LE(s[1], M_PI);
            // Compared round the circle: OpenCV's angle may fall on either
            // side of the cut at pi.
            const double err =
                std::max(std::abs(std::remainder(s[1] - a, 2.0 * M_PI)), std::abs(s[2] - polar.at<double>(y, x)));
            worstAngle = std::max(worstAngle, err);
        }
    }
    // OpenCV computes its angles to about 1e-4 radians.
    EXPECT_LT(worstAngle, 1e-3);
    // Points on the axes: exact angles.
    EXPECT_EQ(spherical.at<cv::Vec3d>(0, 0), cv::Vec3d(2, 0, 0));
    // For (-3, 0, 0) the azimuth is exactly pi, the closed end of the range, not -pi; z = 0 puts
    // the polar angle at pi / 2.
    EXPECT_EQ(spherical.at<cv::Vec3d>(0, 1), cv::Vec3d(3, M_PI, M_PI / 2));
    EXPECT_EQ(spherical.at<cv::Vec3d>(0, 2), cv::Vec3d(1, -M_PI / 2, M_PI / 2));
}

// Tile positions of the range that the point sheet lacks are skipped and the
// destination keeps what it had there; the tile count of the tasks makes no
// difference.
TEST(CFilterCreateDepthTest, MissingSourceTilesKeepTheDestination)
{
    auto cache = makeCache();
    // The tile size has to be set before tiles are requested. Tiles are addressed as column, row,
    // so {2, 1} covers x 16 to 23 and y 8 to 15.
    cache->setTileSize(SHEET_PANOPOINTS, QSize(8, 8));
    for (const auto &tile : {std::pair<int, int>{0, 0}, {2, 1}}) {
        auto t = std::dynamic_pointer_cast<MatTile>(
            cache->requestTile(tile.first, tile.second, SHEET_PANOPOINTS, CV_64FC3));
        ASSERT_TRUE(t);
        // The length of (3, 4, 12) is sqrt(9 + 16 + 144) = 13, the value expected below, well
        // apart from the -7 that marks untouched pixels.
        t->getData().setTo(cv::Scalar(3, 4, 12));
        cache->freeTile(tile.first, tile.second, SHEET_PANOPOINTS);
    }
    putSheet(*cache, SHEET_PANODEPTH, cv::Mat(16, 24, CV_64FC1, cv::Scalar(-7)), QSize(8, 8));
    // Both passes use the same cache, so the second starts from a sheet that already holds 13 in
    // two tiles, and the -7 has to survive both.
    for (const int threads : {1, 4}) {
        auto filter = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
        filter->setSourceSheet(SHEET_PANOPOINTS);
        filter->setDestSheet(SHEET_PANODEPTH);
        filter->setNumThreads(threads);
        ASSERT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
        const cv::Mat depth = readSheet(*cache, SHEET_PANODEPTH, 16, 24);
        EXPECT_EQ(cv::countNonZero(depth(cv::Rect(0, 0, 8, 8)) != 13.0), 0);
        EXPECT_EQ(cv::countNonZero(depth(cv::Rect(16, 8, 8, 8)) != 13.0), 0);
        EXPECT_EQ(cv::countNonZero(depth(cv::Rect(8, 0, 8, 16)) != -7.0), 0);
        EXPECT_EQ(cv::countNonZero(depth(cv::Rect(0, 8, 8, 8)) != -7.0), 0);
    }
}

// A stop is no failure: compute still returns true and the destination has already taken the tile
// size of its source, but no tile is written.
TEST(CFilterCreateDepthTest, StopRequestedBeforehandWritesNoTile)
{
    auto cache = makeCache();
    putSheet(*cache, SHEET_PANOPOINTS, randomPoints(), QSize(16, 16));
    auto filter = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
    filter->setSourceSheet(SHEET_PANOPOINTS);
    filter->setDestSheet(SHEET_PANODEPTH);
    filter->setTryStop(true);
    EXPECT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
    EXPECT_EQ(cache->getTileSize(SHEET_PANODEPTH), QSize(16, 16));
    EXPECT_FALSE(cache->hasSheet(SHEET_PANODEPTH));
}

// A command without an image cache as its source, and a mode no caller
// uses: false, a log line, nothing written.
TEST(CFilterCreateDepthTest, RefusesBadCommandsAndUnknownModes)
{
    auto cache = makeCache();
    putSheet(*cache, SHEET_PANOPOINTS, randomPoints(), QSize(16, 16));
    // A filter serves as a source of the wrong type: the command accepts it, and compute has to
    // find out that it is no cache.
    auto notACache = std::make_shared<CFilterCreateDepth>(QStringLiteral("other"));
    struct Case {
        std::shared_ptr<CCommand> command;
        int mode;
        const char *message;
    } cases[] = {
        {std::make_shared<CCommand>(), 0, "No Source of command for filter set"},
        {std::make_shared<CCommand>(notACache), 0, "Source of command is not a Image Cache"},
        {std::make_shared<CCommand>(notACache), 2, "Source of command is not a Image Cache"},
        {std::make_shared<CCommand>(cache), 3, "unknown depth mode"},
        {std::make_shared<CCommand>(cache), -1, "unknown depth mode"},
    };
    for (const Case &c : cases) {
        kvtest::LogCapture log;
        auto filter = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
        filter->setSourceSheet(SHEET_PANOPOINTS);
        filter->setDestSheet(SHEET_PANODEPTH);
        filter->setDepthMode(c.mode);
        EXPECT_FALSE(filter->compute(c.command)) << c.message;
        EXPECT_TRUE(log.contains(QLatin1String(c.message))) << log.text().toStdString();
        EXPECT_FALSE(cache->hasSheet(SHEET_PANODEPTH));
        EXPECT_FALSE(cache->hasSheet(SHEET_PANOSPHERICAL));
    }
}

} // namespace

} // namespace kvt_filter_CFilterCreateDepthTest
