/*
 * Checks the normals that CFilterCreateNormalSheet derives from a scan panorama, both through the
 * tile cache and by calling its row and column tangent methods directly. Cache tests that need a
 * result first run CFilterCreateDepth, whose sheet is the source of the normal filter, and then
 * read the normal sheet back. Their input is either the project's room or BoxScan, a box whose
 * points are computed analytically. Several tests run the same input twice, with another thread
 * count, row order or memory limit, and demand identical bytes, so even a rounding difference
 * between those paths shows up.
 */
#include "filter/CFilterCreateNormalSheet.h"

#include "FilterTestSheets.h"
#include "LogCapture.h"
#include "config/ConfigFileHandler.h"
#include "filter/CFilterCreateDepth.h"
#include "pipeline/CCommand.h"

#include <gtest/gtest.h>

#include <opencv2/flann.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kvt_filter_CFilterCreateNormalSheetTest {

namespace {

using filtertest::makeCache;
using filtertest::putSheet;
using filtertest::readSheet;
using qvdefs::SHEET_PANODEPTH;
using qvdefs::SHEET_PANONORMALS;
using qvdefs::SHEET_PANOPOINTS;
using qvdefs::SHEET_PANOVALID;

// The clamp matters because rounding can push the cosine of parallel vectors just past 1, where
// acos is not a number. A zero vector makes c itself not a number; min then yields 1 and the angle
// becomes 0, so callers have to rule out zero normals separately.
double angleDeg(const cv::Vec3d &a, const cv::Vec3d &b)
{
    const double c = a.dot(b) / (cv::norm(a) * cv::norm(b));
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

// Depth, then normals, as the panorama loader runs them.
bool computeNormals(const std::shared_ptr<CImgCache> &cache, const std::shared_ptr<ElementScan> &scan, int threads,
                    double patch = 0.05)
{
    // Both filters get the same command and so the same cache: the depth sheet written by the
    // first is the source sheet of the second, which is why a failed depth run ends the function.
    auto command = std::make_shared<CCommand>(cache);
    auto depth = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
    depth->setSourceSheet(SHEET_PANOPOINTS);
    depth->setDestSheet(SHEET_PANODEPTH);
    depth->setNumThreads(threads);
    if (!depth->compute(command)) {
        return false;
    }
    auto normals = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
    normals->setElement(scan);
    normals->setSourceSheet(SHEET_PANODEPTH);
    normals->setDestSheet(SHEET_PANONORMALS);
    normals->setMaxPatchSize(patch);
    normals->setNumThreads(threads);
    return normals->compute(command);
}

// A synthetic scan inside a box (x -4 .. 6, y -2 .. 3, z -1.5 .. 1.5) with a
// hole of invalid pixels: rows from the top (polar angle 0) down, columns
// round the z axis.
struct BoxScan {
    int rows, cols;
    cv::Mat points, valid;
    std::shared_ptr<ElementScan> scan = std::make_shared<ElementScan>();

    // Casts one ray per pixel from the scanner at the origin to the wall it meets. Rows use pixel
    // centres, so no row lies on a pole: with 90 rows the polar angles run from 1 to 179 degrees.
    // Columns start at -pi and end one step before pi, so no direction occurs twice.
    BoxScan(int r, int c) : rows(r), cols(c), points(r, c, CV_64FC3), valid(r, c, CV_8UC1, cv::Scalar(1))
    {
        cv::Mat_<double> phi(1, cols), theta(rows, 1);
        const double lo[3] = {-4, -2, -1.5}, hi[3] = {6, 3, 1.5};
        for (int y = 0; y < rows; ++y) {
            theta(y) = M_PI * (y + 0.5) / rows;
            for (int x = 0; x < cols; ++x) {
                phi(x) = -M_PI + 2.0 * M_PI * x / cols;
                const cv::Vec3d d(std::sin(theta(y)) * std::cos(phi(x)), std::sin(theta(y)) * std::sin(phi(x)),
                                  std::cos(theta(y)));
                // Each axis offers the wall the ray is heading for, and the smallest factor is the
                // first one hit. For d = (0.6, 0.8, 0) the walls at 6 and 3 give 10 and 3.75, so
                // the point is (2.25, 3, 0).
                double t = 1e9;
                for (int a = 0; a < 3; ++a) {
                    // An axis the ray hardly moves along is left out, as its quotient would be
                    // huge or a division by zero.
                    if (std::abs(d[a]) > 1e-12) {
                        t = std::min(t, (d[a] > 0 ? hi[a] : lo[a]) / d[a]);
                    }
                }
                points.at<cv::Vec3d>(y, x) = t * d;
            }
        }
        // For 90 x 180 pixels the hole starts at column 60, row 30 and is 10 x 10 pixels.
        // BorderAndHolePixelsHaveNoNormal repeats this formula, so both must change together.
        const cv::Rect hole(cols / 3, rows / 3, cols / 20 + 1, rows / 10 + 1);
        valid(hole).setTo(0);
        points(hole).setTo(cv::Scalar::all(0));
        scan->setType(qvdefs::TYPE_SCAN);
        scan->setPanoRows(rows);
        scan->setPanoCols(cols);
        scan->setPhiMap(phi);
        scan->setThetaMap(theta);
    }

    // depthTile is for tests that run the normal filter without the depth filter before it. The
    // default QSize() is invalid and leaves the depth sheet's tile size to the depth filter.
    std::shared_ptr<CImgCache> cache(bool topDown, QSize tile, QSize depthTile = QSize()) const
    {
        auto c = makeCache(topDown);
        putSheet(*c, SHEET_PANOPOINTS, points, tile);
        putSheet(*c, SHEET_PANOVALID, valid, tile);
        if (depthTile.isValid()) {
            // The normal sheet takes its tile size from the source sheet.
            c->setTileSize(SHEET_PANODEPTH, depthTile);
        }
        return c;
    }
};

// The room of the project script: every normal away from edges is the
// analytic one within 0.5 degrees and faces the scanner; against normals
// from a principal-component fit over the 30 nearest points (oriented
// towards the scanner), the median angle stays below 1 degree. Both row
// orders of the cache give the same sheet.
TEST(CFilterCreateNormalSheetTest, RoomNormalsMatchTheWallsAndAPointCloudFit)
{
    filtertest::Room room;
    ASSERT_TRUE(room.made) << "room project not made (python3, scan converter)";
    cv::Mat first;
    for (const bool topDown : {true, false}) {
        auto scan = room.scanA();
        auto cache = makeCache(topDown);
        ASSERT_TRUE(cache->importZRDScan(scan, SHEET_PANOPOINTS | SHEET_PANOVALID));
        ASSERT_TRUE(computeNormals(cache, scan, 3));
        EXPECT_FALSE(cache->hasSheet(CFilterCreateNormalSheet::TangentXSheet));
        EXPECT_FALSE(cache->hasSheet(CFilterCreateNormalSheet::TangentYSheet));
        const int rows = int(scan->getPanoRows()), cols = int(scan->getPanoCols());
        const cv::Mat normals = readSheet(*cache, SHEET_PANONORMALS, rows, cols);
        // The second row order is compared with the first and the loop ends there, so the costly
        // checks below run once.
        if (!first.empty()) {
            cv::Mat diff;
            cv::absdiff(normals, first, diff);
            double worst = 0.0;
            cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
            EXPECT_TRUE(filtertest::sameBytes(normals, first)) << worst;
            break;
        }
        first = normals;
        const cv::Mat points = readSheet(*cache, SHEET_PANOPOINTS, rows, cols);
        const cv::Mat valid = readSheet(*cache, SHEET_PANOVALID, rows, cols);
        ASSERT_EQ(normals.type(), CV_32FC3);
        ASSERT_EQ(normals.size(), cv::Size(cols, rows));

        // The face of every pixel: the one axis-aligned plane of the room,
        // pillar or table it lies on (-1 on none or on more).
        const std::vector<std::pair<int, double>> planes = {
            {0, -5.0}, {0, 5.0}, {1, -3.0}, {1, 3.0}, {2, 0.0}, {2, 3.0}, {0, 1.5}, {0, 2.1},
            {1, -0.3}, {1, 0.3}, {0, -3.0}, {0, -1.5}, {1, 1.0}, {1, 2.0}, {2, 0.75}};
        cv::Mat_<int> face(rows, cols, -1);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                if (!valid.at<uchar>(y, x)) {
                    continue;
                }
                const cv::Vec3d p = points.at<cv::Vec3d>(y, x);
                // The planes are unbounded, so a point can match several: one on the wall x = 5 at
                // y = 1 also matches the plane y = 1. Such points count as having no face, just
                // like points on an edge.
                int found = -1, count = 0;
                for (size_t i = 0; i < planes.size(); ++i) {
                    // Points are relative to the scanner; adding its position gives room
                    // coordinates, in which the planes are written.
                    if (std::abs(p[planes[i].first] + filtertest::kScanAPosition[planes[i].first] - planes[i].second) <
                        2e-4) {
                        found = int(i);
                        ++count;
                    }
                }
                face(y, x) = count == 1 ? found : -1;
            }
        }
        int checked = 0;
        double worst = 0.0;
        // The margins of 2 rows and 6 columns keep the 5 x 13 neighbourhood tested below inside
        // the panorama.
        for (int y = 2; y < rows - 2; ++y) {
            for (int x = 6; x < cols - 6; ++x) {
                const int f = face(y, x);
                if (f < 0) {
                    continue;
                }
                bool inner = true;
                for (int dy = -2; dy <= 2 && inner; ++dy) {
                    for (int dx = -6; dx <= 6 && inner; ++dx) {
                        inner = face(y + dy, x + dx) == f;
                    }
                }
                if (!inner) {
                    continue;
                }
                const cv::Vec3d p = points.at<cv::Vec3d>(y, x);
                const int axis = planes[size_t(f)].first;
                cv::Vec3d expected(0, 0, 0);
                // In scan coordinates the scanner is the origin, so a plane on the positive side
                // has its normal pointing to the negative side, and the reverse.
                expected[axis] = p[axis] > 0 ? -1.0 : 1.0;
                const cv::Vec3f n = normals.at<cv::Vec3f>(y, x);
                const double a = angleDeg(cv::Vec3d(n[0], n[1], n[2]), expected);
                worst = std::max(worst, a);
                EXPECT_LT(a, 0.5) << "pixel " << x << " " << y << " face " << f << " normal " << n;
                // This also fails for a zero normal, which angleDeg would report as 0 degrees.
                EXPECT_LT(cv::Vec3d(n[0], n[1], n[2]).dot(p), 0.0);
                ++checked;
            }
        }
        EXPECT_GT(checked, rows * cols / 3);
        RecordProperty("worst_face_angle_deg", std::to_string(worst));

        // The point-cloud fit: 30 nearest neighbours, smallest principal axis.
        std::vector<cv::Point> pixels;
        // Row i of cloud belongs to pixels[i]; the two are filled together, and the fit below
        // relies on equal indices.
        cv::Mat cloud(0, 3, CV_32F);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                if (valid.at<uchar>(y, x)) {
                    const cv::Vec3d p = points.at<cv::Vec3d>(y, x);
                    cloud.push_back(cv::Mat((cv::Mat_<float>(1, 3) << float(p[0]), float(p[1]), float(p[2]))));
                    pixels.emplace_back(x, y);
                }
            }
        }
        cv::flann::Index tree(cloud, cv::flann::KDTreeIndexParams(4));
        cv::Mat indices, dists;
        // The cloud is searched against itself, so a point usually counts among its own 30
        // neighbours.
        tree.knnSearch(cloud, indices, dists, 30, cv::flann::SearchParams(128));
        std::vector<double> angles;
        for (int i = 0; i < cloud.rows; ++i) {
            const cv::Vec3f n = normals.at<cv::Vec3f>(pixels[size_t(i)]);
            if (n == cv::Vec3f(0, 0, 0)) {
                continue;
            }
            cv::Mat neighbours(30, 3, CV_64F);
            for (int k = 0; k < 30; ++k) {
                // row(k) already has the right size and type, so convertTo writes into neighbours
                // instead of allocating a new matrix.
                cloud.row(indices.at<int>(i, k)).convertTo(neighbours.row(k), CV_64F);
            }
            cv::Mat covariance, mean, values, vectors;
            cv::calcCovarMatrix(neighbours, covariance, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS);
            // eigen sorts its values in descending order, so row 2 holds the direction of least
            // spread, the normal of the fitted plane. Its sign is arbitrary, hence the turn
            // towards the scanner, which lies along -p.
            cv::eigen(covariance, values, vectors);
            cv::Vec3d fit(vectors.at<double>(2, 0), vectors.at<double>(2, 1), vectors.at<double>(2, 2));
            const cv::Vec3d p = points.at<cv::Vec3d>(pixels[size_t(i)]);
            if (fit.dot(-p) < 0) {
                fit = -fit;
            }
            angles.push_back(angleDeg(cv::Vec3d(n[0], n[1], n[2]), fit));
        }
        ASSERT_GT(angles.size(), size_t(rows * cols / 2));
        // nth_element puts the median in its place without sorting the rest, which stays
        // unordered.
        std::nth_element(angles.begin(), angles.begin() + long(angles.size() / 2), angles.end());
        EXPECT_LT(angles[angles.size() / 2], 1.0);
    }
}

// Normal strips cover whole tiles of the normal sheet, so any task count
// gives the same bytes, also with a tile width that is no multiple of 256.
TEST(CFilterCreateNormalSheetTest, TaskCountDoesNotChangeTheSheet)
{
    // 1000 columns in tiles of 300 make 4 tile columns, the last with 100 used pixels, and 300
    // rows make one tile row; hence the last indices 3 and 0 below.
    const BoxScan box(300, 1000);
    cv::Mat single;
    for (const int threads : {1, 4}) {
        auto cache = box.cache(true, QSize(300, 300));
        ASSERT_TRUE(computeNormals(cache, box.scan, threads));
        EXPECT_EQ(cache->getTileSize(SHEET_PANONORMALS), QSize(300, 300));
        const cv::Mat normals = readSheet(*cache, SHEET_PANONORMALS, box.rows, box.cols);
        if (single.empty()) {
            single = normals;
            // reshape(1) counts channels, of which there are 3 * 300000; more than 300000 must be
            // non-zero, so two empty sheets cannot pass as equal.
            EXPECT_GT(cv::countNonZero(normals.reshape(1) != 0), box.rows * box.cols);
        } else {
            EXPECT_TRUE(filtertest::sameBytes(normals, single));
        }
        // The sheet ends with the panorama's tile columns.
        qint64 c0, r0, c1, r1;
        ASSERT_TRUE(cache->getArea(c0, r0, c1, r1, SHEET_PANONORMALS));
        EXPECT_EQ(c1, 3);
        EXPECT_EQ(r1, 0);
    }
}

// The tangent tiles are views of their strip's block (the row tangents'
// ones not continuous); under a memory limit far below the sheets the cache
// swaps them to files and back, and the sheet stays the same, in both row
// orders.
TEST(CFilterCreateNormalSheetTest, SwappedTangentTilesGiveTheSameSheet)
{
    const BoxScan box(300, 1000);
    for (const bool topDown : {true, false}) {
        auto free = box.cache(topDown, QSize(300, 300));
        ASSERT_TRUE(computeNormals(free, box.scan, 3));
        const cv::Mat expected = readSheet(*free, SHEET_PANONORMALS, box.rows, box.cols);

        auto config = ConfigFileHandler::getInstance();
        // The settings must be in place before box.cache creates and fills the limited cache. The
        // limit is 4 * 1048576 bytes, while the point sheet alone needs 300 * 1000 * 24 = 7200000.
        config->setBool(QStringLiteral("DynamicImageCache"), false);
        config->setLong(QStringLiteral("MaxImageCacheSize"), 4 << 20);
        auto limited = box.cache(topDown, QSize(300, 300));
        config->setBool(QStringLiteral("DynamicImageCache"), true);
        ASSERT_TRUE(computeNormals(limited, box.scan, 3));
        // Proves that the limit took effect; without a swap the comparison would say nothing about
        // swapped tiles.
        EXPECT_GT(limited->getSwapCount(), 0);
        EXPECT_TRUE(filtertest::sameBytes(readSheet(*limited, SHEET_PANONORMALS, box.rows, box.cols), expected))
            << topDown;
    }
}

// The tiles of the normal sheet reach past the panorama (90 x 180 in tiles
// of 64 x 64); the pixels there hold the sheet's default (0, 0, 0), in both
// row orders, and the panorama's pixels are the same in both.
TEST(CFilterCreateNormalSheetTest, TilesPastThePanoramaHoldZeros)
{
    const BoxScan box(90, 180);
    cv::Mat first;
    for (const bool topDown : {true, false}) {
        auto cache = box.cache(topDown, QSize(64, 64));
        ASSERT_TRUE(computeNormals(cache, box.scan, 3));
        const cv::Mat whole = readSheet(*cache, SHEET_PANONORMALS, 128, 192);
        ASSERT_EQ(whole.size(), cv::Size(192, 128));
        const cv::Mat past = whole.reshape(1) != 0;
        // In the one-channel view a pixel takes 3 columns, so x and widths are tripled: the strip
        // to the right starts at 540 and is 36 wide. The strip below starts at row 90 and is 38
        // high.
        EXPECT_EQ(cv::countNonZero(past(cv::Rect(3 * box.cols, 0, 3 * (192 - box.cols), 128))), 0) << topDown;
        EXPECT_EQ(cv::countNonZero(past(cv::Rect(0, box.rows, 3 * 192, 128 - box.rows))), 0) << topDown;
        const cv::Mat inside = whole(cv::Rect(0, 0, box.cols, box.rows)).clone();
        EXPECT_GT(cv::countNonZero(inside.reshape(1) != 0), box.rows * box.cols);
        if (first.empty()) {
            first = inside;
        } else {
            EXPECT_TRUE(filtertest::sameBytes(inside, first));
        }
    }
}

TEST(CFilterCreateNormalSheetTest, BorderAndHolePixelsHaveNoNormal)
{
    const BoxScan box(90, 180);
    auto cache = box.cache(true, QSize(64, 64));
    ASSERT_TRUE(computeNormals(cache, box.scan, 2));
    const cv::Mat normals = readSheet(*cache, SHEET_PANONORMALS, box.rows, box.cols);
    auto zero = [&](int x, int y) { return normals.at<cv::Vec3f>(y, x) == cv::Vec3f(0, 0, 0); };
    for (int y = 0; y < box.rows; ++y) {
        // The panorama is not closed round the z axis for this filter: the first and last columns
        // lack a neighbour, although their directions are adjacent.
        EXPECT_TRUE(zero(0, y) && zero(box.cols - 1, y)) << y;
    }
    for (int x = 0; x < box.cols; ++x) {
        EXPECT_TRUE(zero(x, 0) && zero(x, box.rows - 1)) << x;
    }
    // Invalid pixels, and the valid ones next to the hole, whose walk
    // towards it ends on an invalid pixel.
    const cv::Rect hole(box.cols / 3, box.rows / 3, box.cols / 20 + 1, box.rows / 10 + 1);
    for (int y = hole.y; y < hole.y + hole.height; ++y) {
        // The range takes in one column on either side of the hole: x 59 to 70 for a hole in
        // columns 60 to 69.
        for (int x = hole.x - 1; x <= hole.x + hole.width; ++x) {
            EXPECT_TRUE(zero(x, y)) << x << " " << y;
        }
    }
    // Inside a wall, away from the hole: a unit normal.
    const cv::Vec3f n = normals.at<cv::Vec3f>(45, 10);
    // Row 45, column 10 looks along azimuth -160 degrees at a polar angle of 91 degrees, onto the
    // wall x = -4.
    EXPECT_NEAR(cv::norm(n), 1.0, 1e-6);
}

// Row tangents of hand-made strips: points on the line x = 2 + column / 10
// (y = 1, z = 0) at polar angle 90 degrees, phi steps of 0.01 radians.
TEST(CFilterCreateNormalSheetTest, RowTangentWalks)
{
    CFilterCreateNormalSheet filter(QStringLiteral("n"));
    cv::Mat_<double> phi(1, 9);
    for (int j = 0; j < 9; ++j) {
        phi(j) = 0.01 * j;
    }
    auto strip = [](std::initializer_list<double> xs) {
        cv::Mat points(1, int(xs.size()), CV_64FC3);
        int j = 0;
        for (double x : xs) {
            points.at<cv::Vec3d>(0, j++) = cv::Vec3d(x, 1, 0);
        }
        return points;
    };
    // Pixel 4 is at (2.4, 1, 0) in these strips, 2.6 from the origin. With patch 0.05 the
    // half-width is ceil(0.025 / (2.6 * 0.02)) = 1, so an invalid column 3 is where the walk ends;
    // with 0.3 it is ceil(0.15 / 0.052) = 3 and the walk goes on to column 2. Neighbours 0.005
    // away are too close to stop a walk, yet at the window edge they still serve as ends.
    struct Case {
        const char *what;
        cv::Mat points;
        std::vector<uchar> valid;
        double patch;
        int pixel;
        bool tangent;
    } cases[] = {
        {"plain neighbours", strip({2, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8}), {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.05, 4,
         true},
        {"first column", strip({2, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8}), {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.05, 0,
         false},
        {"last column", strip({2, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8}), {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.05, 8,
         false},
        {"invalid left neighbour at the window edge", strip({2, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8}),
         {1, 1, 1, 0, 1, 1, 1, 1, 1}, 0.05, 4, false},
        {"invalid neighbour inside a wider window is walked past", strip({2, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8}),
         {1, 1, 1, 0, 1, 1, 1, 1, 1}, 0.3, 4, true},
        {"close neighbours walked past up to the window edge",
         strip({2, 2.1, 2.2, 2.395, 2.4, 2.405, 2.6, 2.7, 2.8}), {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.05, 4, true},
        {"all within 1 cm: no direction", strip({2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4}),
         {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.05, 4, false},
    };
    for (const Case &c : cases) {
        cv::Mat valid(c.valid, true);
        valid = valid.reshape(1, 1);
        cv::Mat tangents;
        filter.computeSpatialDerivativeX1(c.points, phi, valid, c.patch, tangents, M_PI / 2, M_PI / 2);
        ASSERT_EQ(tangents.type(), CV_32FC3);
        const cv::Vec3f t = tangents.at<cv::Vec3f>(0, c.pixel);
        if (c.tangent) {
            EXPECT_NEAR(t[0], 1.0f, 1e-6) << c.what;
            EXPECT_NEAR(t[1], 0.0f, 1e-6) << c.what;
        } else {
            EXPECT_EQ(t, cv::Vec3f(0, 0, 0)) << c.what;
        }
    }

    // The window: half-width ceil(0.5 F patch / (d |2 dphi|)) with F = 1 at
    // the equator; at d = 2.4 and patch 0.5 it is 6, clipped to the strip.
    // The neighbours within the window are all closer than 1 cm except the
    // strip's ends, so the tangent spans them.
    const cv::Mat near = strip({2.0, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 3.0});
    cv::Mat valid(1, 9, CV_8UC1, cv::Scalar(1)), tangents;
    // Pixel 4 is 2.6 from the origin, so the quotient for patch 0.5 is 0.25 / 0.052 = 4.8 and the
    // half-width 5, more than the 4 columns on either side; the walk therefore reaches both ends.
    filter.computeSpatialDerivativeX1(near, phi, valid, 0.5, tangents, M_PI / 2, M_PI / 2);
    EXPECT_NEAR(tangents.at<cv::Vec3f>(0, 4)[0], 1.0f, 1e-6);
    // With patch 0.05 the window is 1 pixel wide: no separated neighbour.
    filter.computeSpatialDerivativeX1(near, phi, valid, 0.05, tangents, M_PI / 2, M_PI / 2);
    // The window ends on columns 3 and 5, which hold the same point; their difference has no
    // direction and the tangent stays zero.
    EXPECT_EQ(tangents.at<cv::Vec3f>(0, 4), cv::Vec3f(0, 0, 0));
    // Near the pole the window grows by at most 5: at 1 degree from the pole
    // patch 0.1 gives ceil(0.5 * 5 * 0.1 / (2.4 * 0.02)) = 6.
    filter.computeSpatialDerivativeX1(near, phi, valid, 0.1, tangents, M_PI / 180, M_PI / 180);
    EXPECT_NEAR(tangents.at<cv::Vec3f>(0, 4)[0], 1.0f, 1e-6);
    // The same patch at the equator gives 0.05 / 0.052 = 0.96, rounded up to 1, and the walk ends
    // on equal points again.
    filter.computeSpatialDerivativeX1(near, phi, valid, 0.1, tangents, M_PI / 2, M_PI / 2);
    EXPECT_EQ(tangents.at<cv::Vec3f>(0, 4), cv::Vec3f(0, 0, 0));
}

// Row tangents against the walk through every pixel, written out here, on
// rows of millimetre-rounded points along a wavy line with runs of equal
// points, jumps, invalid pixels (at the origin, or not a number), single
// non-finite points and far coordinates: the same bytes.
TEST(CFilterCreateNormalSheetTest, RowTangentsEqualTheWalkThroughEveryPixel)
{
    // A plain form of computeSpatialDerivativeX1 that visits the pixels one at a time. Its output
    // is compared by bytes, so even a reordered sum in here can break the match.
    auto reference = [](const cv::Mat &xyz, const cv::Mat &phi, const cv::Mat &valid, double patch, double theta0,
                        double theta1) {
        cv::Mat_<double> steps = cv::Mat_<double>(phi).clone();
        std::vector<double> diffs;
        for (int j = 0; j + 1 < steps.cols; ++j) {
            diffs.push_back(steps(j + 1) - steps(j));
        }
        // Brings the list to one entry per column. For rising angles the 0 sorts to the front and
        // the median is still a real step: 0.002 for the phi used here, so step is 0.004.
        diffs.push_back(0.0);
        std::sort(diffs.begin(), diffs.end());
        const double step = std::abs(2.0 * diffs[diffs.size() / 2]);
        cv::Mat out(xyz.size(), CV_32FC3, cv::Scalar::all(0));
        const int h = xyz.rows, cols = xyz.cols;
        for (int i = 0; i < h; ++i) {
            // Angles are spread evenly from the first to the last row; a single row takes the
            // middle, since h - 1 would be 0.
            const double theta = h == 1 ? (theta0 + theta1) / 2.0 : theta0 + i * (theta1 - theta0) / (h - 1);
            // The cap limits the window near the poles: at theta 0.05 the quotient is about 20 and
            // becomes 5.
            const double factor = std::min(std::abs(1.0 / std::sin(theta)), 5.0);
            for (int j = 1; j < cols - 1; ++j) {
                const cv::Vec3d p = xyz.at<cv::Vec3d>(i, j);
                const double d2 = p.dot(p);
                if (!valid.at<uchar>(i, j) || d2 == 0.0) {
                    continue;
                }
                const double q = std::ceil(0.5 * factor * patch / (std::sqrt(d2) * step));
                // The limit is applied before the conversion to int, which is undefined for values
                // out of range. An infinite point gives q = 0 and so the smallest window, 1.
                const int w = std::isnan(q) || q < 1.0 ? 1 : q >= cols ? cols : int(q);
                // A distance that is not a number compares false, so such a pixel is walked past
                // like a close one.
                auto far = [&](int k) {
                    const cv::Vec3d d = p - xyz.at<cv::Vec3d>(i, k);
                    return valid.at<uchar>(i, k) && d.dot(d) > 1e-4;
                };
                int k = j, l = j;
                // --k moves before it is tested, so j itself is never an end. The walk stops at
                // the first separated valid pixel or at the window edge, whatever lies there; that
                // is why the validity of both ends is checked afterwards.
                while (k > std::max(j - w, 0) && !far(--k)) {
                }
                while (l < std::min(j + w, cols - 1) && !far(++l)) {
                }
                if (!valid.at<uchar>(i, k) || !valid.at<uchar>(i, l)) {
                    continue;
                }
                cv::Vec3d t = xyz.at<cv::Vec3d>(i, l) - xyz.at<cv::Vec3d>(i, k);
                // Ends at the same place give 0 / 0, which is not a number, and the pixel keeps
                // its zeros.
                t /= std::sqrt(t.dot(t));
                if (!std::isnan(t[0])) {
                    out.at<cv::Vec3f>(i, j) = cv::Vec3f(float(t[0]), float(t[1]), float(t[2]));
                }
            }
        }
        return out;
    };
    CFilterCreateNormalSheet filter(QStringLiteral("n"));
    const int cols = 600;
    cv::Mat_<double> phi(1, cols);
    for (int j = 0; j < cols; ++j) {
        phi(j) = 0.002 * j;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases differ in window size: at the start of the line the half-width is about 6 at the
    // equator and about 28 near the pole, while coordinates near 5000 bring it down to 1.
    struct Case {
        const char *what;
        double spacing, offset, patch, theta;
    } cases[] = {
        {"dense, equator", 0.002, 0.0, 0.1, M_PI / 2},
        {"dense, near the pole", 0.0005, 0.0, 0.1, 0.05},
        {"coarse, towards the pole", 0.02, 0.0, 0.05, 0.4},
        {"far coordinates", 0.003, 5000.0, 0.1, 0.3},
    };
    cv::RNG rng(7);
    for (const Case &c : cases) {
        cv::Mat points(4, cols, CV_64FC3), valid(4, cols, CV_8UC1, cv::Scalar(1));
        for (int i = 0; i < points.rows; ++i) {
            double x = 2.0;
            for (int j = 0; j < cols; ++j) {
                const int kind = rng.uniform(0, 100);
                // kind splits the pixels by percent: 0 to 2 are invalid, 3 stays valid with an
                // infinite y, 4 to 14 repeat the last x, 15 and 16 jump, and the rest step by 0.2
                // to 2 times the spacing. Invalid and infinite pixels leave x where it was, so the
                // line goes on behind them.
                if (kind >= 5) {
                    x += kind < 15 ? 0.0 : kind < 17 ? rng.uniform(0.05, 0.5) : c.spacing * rng.uniform(0.2, 2.0);
                }
                cv::Vec3d q(c.offset + x, 1.0 + 0.01 * std::sin(x * 40.0), 0.003 * i);
                for (int a = 0; a < 3; ++a) {
                    q[a] = std::round(q[a] * 1000.0) / 1000.0;
                }
                if (kind < 3) {
                    valid.at<uchar>(i, j) = 0;
                    q = kind == 0 ? cv::Vec3d(nan, nan, nan) : cv::Vec3d(0, 0, 0);
                } else if (kind == 3) {
                    q[1] = std::numeric_limits<double>::infinity();
                }
                points.at<cv::Vec3d>(i, j) = q;
            }
        }
        cv::Mat tangents;
        filter.computeSpatialDerivativeX1(points, phi, valid, c.patch, tangents, c.theta, c.theta + 0.01);
        const cv::Mat expected = reference(points, phi, valid, c.patch, c.theta, c.theta + 0.01);
        EXPECT_TRUE(filtertest::sameBytes(tangents, expected)) << c.what;
        // Keeps the comparison from passing on two sheets of zeros.
        EXPECT_GT(cv::countNonZero(expected.reshape(1) != 0), cols) << c.what;
    }
}

// An angle map of 12 entries for 20 rows is refused with a log line, but the output is still
// allocated at the strip's size and zeroed.
TEST(CFilterCreateNormalSheetTest, ColumnStripWithMismatchedRowsStaysZero)
{
    CFilterCreateNormalSheet filter(QStringLiteral("n"));
    const BoxScan box(20, 8);
    kvtest::LogCapture log;
    cv::Mat tangents;
    filter.computeSpatialDerivativeY1(box.points, box.scan->getThetaMap().rowRange(0, 12), box.valid, 0.05,
                                      tangents);
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: xyz.rows, valid.rows and theta.rows are not equal:")));
    EXPECT_EQ(tangents.size(), box.points.size());
    EXPECT_EQ(cv::countNonZero(tangents.reshape(1) != 0), 0);
    // The matching map gives tangents.
    filter.computeSpatialDerivativeY1(box.points, box.scan->getThetaMap(), box.valid, 0.05, tangents);
    EXPECT_GT(cv::countNonZero(tangents.reshape(1) != 0), 0);
}

TEST(CFilterCreateNormalSheetTest, StopRequestedBeforehandWritesNoNormal)
{
    const BoxScan box(90, 180);
    // The depth filter is not run here, so the depth tile size has to be given.
    auto cache = box.cache(true, QSize(64, 64), QSize(64, 64));
    auto filter = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
    filter->setElement(box.scan);
    filter->setSourceSheet(SHEET_PANODEPTH);
    filter->setDestSheet(SHEET_PANONORMALS);
    filter->setTryStop(true);
    EXPECT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
    // Values are read instead of asking whether the sheet exists, so a normal sheet of default
    // zeros is acceptable; the tangent sheets, in contrast, must be absent.
    const cv::Mat normals = readSheet(*cache, SHEET_PANONORMALS, box.rows, box.cols);
    EXPECT_EQ(cv::countNonZero(normals.reshape(1) != 0), 0);
    EXPECT_FALSE(cache->hasSheet(CFilterCreateNormalSheet::TangentXSheet));
    EXPECT_FALSE(cache->hasSheet(CFilterCreateNormalSheet::TangentYSheet));
}

// Without a scan element, or with angle maps that are empty or do not fit
// the panorama: false with a log line, no normal sheet.
TEST(CFilterCreateNormalSheetTest, RefusesMissingScanInputs)
{
    const BoxScan box(30, 60);
    auto emptyPhi = std::make_shared<ElementScan>();
    emptyPhi->setPanoRows(30);
    emptyPhi->setPanoCols(60);
    emptyPhi->setThetaMap(box.scan->getThetaMap());
    auto shortTheta = std::make_shared<ElementScan>();
    shortTheta->setPanoRows(30);
    shortTheta->setPanoCols(60);
    shortTheta->setPhiMap(box.scan->getPhiMap());
    shortTheta->setThetaMap(box.scan->getThetaMap().rowRange(0, 29).clone());
    struct Case {
        std::shared_ptr<Element> element;
        const char *message;
    } cases[] = {{nullptr, "no scan element bound"},
                 {emptyPhi, "angle maps are missing or do not fit"},
                 {shortTheta, "angle maps are missing or do not fit"}};
    for (const Case &c : cases) {
        // A fresh cache for each case, since the last check would otherwise see a sheet left by an
        // earlier one.
        auto cache = box.cache(true, QSize(64, 64), QSize(64, 64));
        kvtest::LogCapture log;
        auto filter = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
        filter->setElement(c.element);
        filter->setSourceSheet(SHEET_PANODEPTH);
        filter->setDestSheet(SHEET_PANONORMALS);
        EXPECT_FALSE(filter->compute(std::make_shared<CCommand>(cache))) << c.message;
        EXPECT_TRUE(log.contains(QLatin1String(c.message))) << log.text().toStdString();
        EXPECT_FALSE(cache->hasSheet(SHEET_PANONORMALS));
    }
}

} // namespace

} // namespace kvt_filter_CFilterCreateNormalSheetTest
