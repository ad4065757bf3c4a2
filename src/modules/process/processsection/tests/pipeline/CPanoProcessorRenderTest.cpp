/*
 * Draws small synthetic point blocks through CPanoProcessor::renderBlock and compares the
 * resulting range, coordinate, grey and colour layers with pixels worked out independently. A
 * virtual scan from panoScan fixes the panorama's size, pose, range and layers, and processor()
 * hands it over and runs initNewScan before the first block is drawn. Points start as spherical
 * angles, become a one-row block in blockOf, and are looked up again through expectedRow and
 * expectedCol. drawnPixels treats a pixel as drawn when its range differs from kEmptyRange. The
 * last test feeds the renderer through the threaded pipeline and uses direct drawing as its
 * reference.
 */
#include "pipeline/CPanoProcessor.h"

#include "pipeline/CMain.h"
#include "pipeline/CScanProvider.h"
#include "pipeline/CSplitter.h"

#include "pipeline/PipelineTestSupport.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "block/ScanLineBlock.h"
#include "elements/ElementScan.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <set>

namespace kvt_pipeline_CPanoProcessorRenderTest {

// Expected pixels are computed here from the points' spherical angles in the
// virtual scan's frame with plain double arithmetic: row floor(theta R / pi
// + 1/2), column C - 1 - floor(phi C / 2 pi + 1/2) modulo C.

namespace {

// These are flags to be combined with |. The cases below pin what happens when one is left out:
// without kGray the grey layer stays zero, without kPoints the range layer is not even allocated
// and no point is drawn.
constexpr quint64 kGray = 0x100000, kColor = 0x200000, kPoints = 0x1000000;
// Both pixel steps are 2 degrees (180 / 90 and 360 / 180). Both counts are even, so the equator
// falls on row 45 and phi = pi on column 89.
constexpr int R = 90, C = 180;

// The pose maps the scan's own frame to the world, so the renderer has to apply its inverse to
// world points. A point size of 0 makes a point cover one pixel.
std::shared_ptr<ElementScan> panoScan(quint64 types = kGray | kColor | kPoints, double pointSize = 0.0,
                                      cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4))
{
    auto scan = std::make_shared<ElementScan>();
    scan->setPanoRows(R);
    scan->setPanoCols(C);
    scan->setRenderTypes(types);
    scan->setPointSize(pointSize);
    // The effective lower limit is not this 0: the renderer logs 0.05 as the start of its range,
    // and a point at 0.04 is not drawn.
    scan->setRangeMin(0.0);
    scan->setRangeMax(50.0);
    scan->setMotion(pose);
    return scan;
}

// The element must be set first because initNewScan reads the panorama's size and layers from it.
// An EXPECT is used since ASSERT macros cannot return from a function with a result, so after a
// failure the caller still gets the processor.
std::shared_ptr<CPanoProcessor> processor(std::shared_ptr<ElementScan> scan)
{
    auto p = std::make_shared<CPanoProcessor>();
    p->setElement(scan);
    EXPECT_TRUE(p->initNewScan());
    return p;
}

struct Pt
{
    // Angles are in radians: phi turns from +x towards +y, theta runs down from +z, so theta = pi
    // / 2 is the horizon.
    double r, phi, theta;
    uchar refl = 100;
};

cv::Vec3d cartesian(const Pt &p)
{
    return {p.r * std::sin(p.theta) * std::cos(p.phi), p.r * std::sin(p.theta) * std::sin(p.phi),
            p.r * std::cos(p.theta)};
}

// One row of points, in the frame given by motion.
std::shared_ptr<zrd::ScanLineBlock> blockOf(const std::vector<Pt> &pts, bool withRefl = true,
                                            const cv::Mat_<double> &toWorld = cv::Mat_<double>::eye(4, 4))
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    const int n = int(pts.size());
    b->X.create(1, n);
    b->Y.create(1, n);
    b->Z.create(1, n);
    b->refl.create(1, n);
    for (int k = 0; k < n; ++k) {
        const cv::Vec3d c = cartesian(pts[size_t(k)]);
        // The fourth coordinate 1 lets the translation take part. With the turned pose used below,
        // the local point (5, 0, 0) becomes (0, 5, 0) + (1, 2, 3) = (1, 7, 3). The transform is
        // applied to the coordinates here and the block's motion is left unset.
        const cv::Mat_<double> w = toWorld * (cv::Mat_<double>(4, 1) << c[0], c[1], c[2], 1.0);
        b->X(0, k) = w(0);
        b->Y(0, k) = w(1);
        b->Z(0, k) = w(2);
        b->refl(0, k) = pts[size_t(k)].refl;
    }
    // An empty matrix, not one filled with zeros, is how a block says that it carries no
    // reflectance.
    if (!withRefl) {
        b->refl.release();
    }
    // The end indices are inclusive, so a single row is 0 to 0 and n points are columns 0 to n -
    // 1.
    b->startRow = b->endRow = 0;
    b->startCol = 0;
    b->endCol = n - 1;
    return b;
}

int expectedRow(double theta)
{
    // For theta = 1.0 this is floor(28.65 + 0.5) = 29. The result is not clamped: close to pi it
    // reaches R, which is no row of the image.
    return int(std::floor(theta * R / CV_PI + 0.5));
}

int expectedCol(double phi)
{
    const int c0 = int(std::floor(phi * C / (2 * CV_PI) + 0.5));
    // Columns run against phi: phi = 1.0 gives c0 = 29 and column 150. The remainder of a negative
    // number is negative in C++, so C is added before the second modulo; c0 = 180 gives -1 and
    // ends at 179.
    return ((C - 1 - c0) % C + C) % C;
}

// Pixels come in row order as (column, row), since cv::Point takes x first. A range layer that was
// never allocated has no rows and yields an empty list.
std::vector<cv::Point> drawnPixels(const CPanoProcessor &p)
{
    std::vector<cv::Point> out;
    for (int r = 0; r < p.m_range.rows; ++r) {
        for (int c = 0; c < p.m_range.cols; ++c) {
            if (p.m_range(r, c) != CPanoProcessor::kEmptyRange) {
                out.emplace_back(c, r);
            }
        }
    }
    return out;
}

} // namespace

TEST(CPanoProcessorRenderTest, TheEmptyRangeHasItsStoredBitPattern)
{
    // Containers written earlier mark empty pixels with these bits.
    quint32 bits = 0;
    // Copying the bytes reads the bit pattern without converting the value. As an IEEE single the
    // pattern is 1.8 * 2^127, about 3.06e38: finite, beyond any range drawn here, and, unlike a
    // NaN, equal to itself, which drawnPixels relies on.
    std::memcpy(&bits, &CPanoProcessor::kEmptyRange, sizeof bits);
    EXPECT_EQ(bits, 0x7F666666u);
}

TEST(CPanoProcessorRenderTest, PointsLandInTheirEquirectangularPixel)
{
    // A point 0.4 columns short of 2 pi gives floor(179.6 + 0.5) = 180, one step too far, and must
    // wrap to column 179, the same column as phi = 0.
    const double colStep = 2 * CV_PI / C;
    // A point 0.2 rows short of pi gives floor(89.8 + 0.5) = 90 = R. It is expected to be dropped,
    // not moved up into row 89.
    const double rowStep = CV_PI / R;
    struct Case
    {
        const char *what;
        Pt p;
        bool drawn;
        int row, col; // -1: from the angles
    } cases[] = {
        {"phi 0", {5.0, 0.0, CV_PI / 2}, true, R / 2, C - 1},
        {"phi just below 2 pi", {5.0, 2 * CV_PI - 0.4 * colStep, CV_PI / 2}, true, R / 2, C - 1},
        {"phi pi", {5.0, CV_PI, CV_PI / 2}, true, R / 2, C / 2 - 1},
        {"general", {7.25, 1.234, 0.987}, true, -1, -1},
        {"general 2", {3.5, 4.5, 2.1}, true, -1, -1},
        {"theta near pi", {5.0, 1.0, CV_PI - 0.2 * rowStep}, false, 0, 0},
        {"nearer than 0.05", {0.04, 1.0, 1.0}, false, 0, 0},
        {"at 0.05", {0.0501, 1.0, 1.0}, true, -1, -1},
        {"exactly rmax", {50.0, 0.0, CV_PI / 2}, true, R / 2, C - 1},
        {"beyond rmax", {50.001, 1.0, 1.0}, false, 0, 0},
    };
    // The virtual scan at (1, 2, 3), turned by 90 degrees about z: the points
    // are given in its frame and moved into the world for the block.
    cv::Mat_<double> pose = (cv::Mat_<double>(4, 4) << 0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // rmax is compared exactly: that case is not moved by the pose, whose
        // round trip could change r in the last bit.
        const bool exact = c.p.r == 50.0;
        const cv::Mat_<double> frame = exact ? cv::Mat_<double>::eye(4, 4) : pose;
        // The same frame goes to the scan and to the block, so the two transforms cancel and the
        // layers must hold the point's local coordinates again. A renderer that skipped the
        // inverse, or applied the pose twice, would fail here.
        auto p = processor(panoScan(kGray | kColor | kPoints, 0.0, frame));
        p->renderBlock(blockOf({c.p}, true, frame));
        const std::vector<cv::Point> drawn = drawnPixels(*p);
        if (!c.drawn) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        const int row = c.row >= 0 ? c.row : expectedRow(c.p.theta);
        const int col = c.col >= 0 ? c.col : expectedCol(c.p.phi);
        // This has to stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0], cv::Point(col, row));
        // The range gets a wider tolerance than the coordinates, enough for single precision
        // rounding: near 50, neighbouring floats are about 3.8e-6 apart.
        EXPECT_NEAR(p->m_range(row, col), c.p.r, 1e-5);
        const cv::Vec3d local = cartesian(c.p);
        EXPECT_NEAR(p->m_X(row, col), local[0], 1e-9);
        EXPECT_NEAR(p->m_Y(row, col), local[1], 1e-9);
        EXPECT_NEAR(p->m_Z(row, col), local[2], 1e-9);
        EXPECT_EQ(p->m_gray(row, col), 100);
        // The block has no colour, so the reflectance is repeated in the three colour channels.
        EXPECT_EQ(p->m_color(row, col), cv::Vec3b(100, 100, 100));
    }
}

// Being nearer is not enough, the gain must exceed a margin that grows with the point size. At
// size 0 a gain of 0.0005 is ignored and 0.002 replaces; at size 0.02 a gain of 0.005 is ignored
// and 0.02 replaces.
TEST(CPanoProcessorRenderTest, DepthTestKeepsTheNearestPoint)
{
    struct Case
    {
        double pointSize;
        double second;
        bool replaces;
    } cases[] = {
        {0.0, 5.0, false},    {0.0, 4.9995, false}, {0.0, 4.998, true}, {0.0, 6.0, false},
        {0.02, 5.0, false},   {0.02, 4.995, false}, {0.02, 4.98, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pointSize << " " << c.second);
        auto p = processor(panoScan(kGray | kColor | kPoints, c.pointSize));
        // The two reflectances tell which point the pixel kept. Even at size 0.02 a point at 5.0
        // spans only 0.004 radians against 0.035 for a pixel, so both points compete for one
        // pixel.
        Pt first{5.0, 1.0, 1.0, 10};
        Pt second{c.second, 1.0, 1.0, 200};
        // Two calls are used on purpose: the depth test has to hold across blocks, through the
        // range layer that the first call left behind.
        p->renderBlock(blockOf({first}));
        p->renderBlock(blockOf({second}));
        const int row = expectedRow(1.0);
        const int col = expectedCol(1.0);
        EXPECT_EQ(p->m_gray(row, col), c.replaces ? 200 : 10);
    }
}

TEST(CPanoProcessorRenderTest, SizedPointsCoverTheirAngularSizeButNotTheEdgeRows)
{
    const double s = 0.3;
    const double r = 2.0;
    // Centre rows: inside, 0 and R - 1.
    for (double theta : {1.3, 0.01, CV_PI - 0.03}) {
        SCOPED_TRACE(theta);
        auto p = processor(panoScan(kGray | kColor | kPoints, s));
        p->renderBlock(blockOf({{r, 2.0, theta}}));
        // The rows and columns the point's half size a = s / 2 / r spans.
        const double a = s / 2 / r;
        std::set<std::pair<int, int>> expected;
        for (int k = int(std::floor((theta - a) * R / CV_PI + 0.5)); k <= int(std::floor((theta + a) * R / CV_PI + 0.5));
             ++k) {
            if (k <= 0 || k >= R - 1) {
                continue;
            }
            // Columns narrow towards the poles, so the same size covers more of them. In row 1 the
            // half width is 0.075 / sin(2 degrees) = 2.149 radians, which gives columns 60 to 183,
            // the last four wrapping to 0 to 3. Skipping row 0 above also avoids dividing by
            // sin(0).
            const double b = a / std::sin(k * CV_PI / R);
            const int j0 = C - 1 - int(std::floor((2.0 + b) * C / (2 * CV_PI) + 0.5));
            const int j1 = C - 1 - int(std::floor((2.0 - b) * C / (2 * CV_PI) + 0.5));
            for (int j = j0; j <= j1; ++j) {
                expected.insert({k, (j % C + C) % C});
            }
        }
        std::set<std::pair<int, int>> drawn;
        for (const cv::Point &q : drawnPixels(*p)) {
            drawn.insert({q.y, q.x});
        }
        EXPECT_EQ(drawn, expected);
        // Two empty sets would compare equal, so the comparison alone would accept a renderer that
        // draws nothing.
        EXPECT_FALSE(drawn.empty());
        for (const auto &px : drawn) {
            EXPECT_GT(px.first, 0);
            EXPECT_LT(px.first, R - 1);
        }
    }
}

TEST(CPanoProcessorRenderTest, ColourAndGreyFollowTheBlocksChannels)
{
    const int row = expectedRow(1.0);
    const int col = expectedCol(1.0);
    {
        SCOPED_TRACE("colour without reflectance: grey is the mean of the point's colour");
        auto p = processor(panoScan());
        auto b = blockOf({{4.0, 1.0, 1.0}}, false);
        // The mean is 91 / 3 = 30.33, hence 30. The usual weighted conversion of blue, green and
        // red to grey would give 31, so the values tell the two rules apart.
        b->color = cv::Mat_<cv::Vec3b>(1, 1, cv::Vec3b(10, 20, 61));
        p->renderBlock(b);
        EXPECT_EQ(p->m_color(row, col), cv::Vec3b(10, 20, 61));
        EXPECT_EQ(p->m_gray(row, col), 30);
    }
    {
        SCOPED_TRACE("neither: grey levels of the distance on a log scale from 0.5 to 100");
        for (double r : {10.0, 0.3, 49.0}) {
            auto p = processor(panoScan());
            p->renderBlock(blockOf({{r, 1.0, 1.0}}, false));
            const double L = std::log2(r + 1.0);
            // For r = 10 this is (3.459 - 0.585) / (6.658 - 0.585) * 255 = 120.7, so 121. r = 0.3
            // lies below the scale's start and must clamp to 0 instead of wrapping in a byte.
            const double level = (L - std::log2(1.5)) / (std::log2(101.0) - std::log2(1.5)) * 255.0;
            const int expected = level < 0 ? 0 : int(std::lround(level));
            EXPECT_NEAR(p->m_gray(row, col), expected, 2) << r;
            EXPECT_EQ(p->m_color(row, col), cv::Vec3b(p->m_gray(row, col), p->m_gray(row, col), p->m_gray(row, col)));
        }
    }
    {
        SCOPED_TRACE("invalid samples are skipped; no validity draws all");
        auto p = processor(panoScan());
        auto b = blockOf({{4.0, 1.0, 1.0}, {4.0, 2.0, 1.0}});
        // Zero marks the first sample as invalid. Both points share theta, so only the column, 122
        // for phi = 2.0, shows that the right one was kept.
        b->valid = (cv::Mat_<uchar>(1, 2) << 0, 1);
        p->renderBlock(b);
        ASSERT_EQ(drawnPixels(*p).size(), 1u);
        EXPECT_EQ(drawnPixels(*p)[0], cv::Point(expectedCol(2.0), row));
    }
    {
        SCOPED_TRACE("only the layers of the render types change");
        auto p = processor(panoScan(kColor | kPoints));
        p->renderBlock(blockOf({{4.0, 1.0, 1.0}}));
        EXPECT_EQ(cv::countNonZero(p->m_gray), 0);
        EXPECT_EQ(p->m_color(row, col), cv::Vec3b(100, 100, 100));
    }
    {
        SCOPED_TRACE("without the points bit nothing is drawn");
        auto p = processor(panoScan(kGray | kColor));
        EXPECT_TRUE(p->m_range.empty());
        p->renderBlock(blockOf({{4.0, 1.0, 1.0}}));
        // The range layer does not exist here, so drawnPixels would be empty whatever happened;
        // the grey and colour layers are checked instead.
        EXPECT_EQ(cv::countNonZero(p->m_gray), 0);
        // countNonZero takes single-channel matrices only, hence the reshape of the three-channel
        // layer.
        EXPECT_EQ(cv::countNonZero(p->m_color.reshape(1)), 0);
    }
    {
        SCOPED_TRACE("a stop request leaves the images and still logs the block's line");
        auto p = processor(panoScan());
        p->setTryStop(true);
        p->renderBlock(blockOf({{4.0, 1.0, 1.0}}));
        EXPECT_TRUE(drawnPixels(*p).empty());
    }
}

TEST(CPanoProcessorRenderTest, RenderLogsItsLine)
{
    auto p = processor(panoScan());
    kvtest::LogCapture log;
    p->renderBlock(blockOf({{4.0, 1.0, 1.0}}));
    EXPECT_TRUE(log.contains(QStringLiteral("PanoRender: 0.05 -> 50 R|C|P: 1 1 1"))) << log.text().toStdString();
}

TEST(CPanoProcessorRenderTest, InitNewScanTakesTheBackgroundImage)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("pano"));
    QImage image(20, 10, QImage::Format_RGB888);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Each pixel gets its own colour within a byte (red up to 190, green up to 180), so
            // swapped axes or channels show. PNG keeps the values exactly, which the equality
            // checks below need.
            image.setPixel(x, y, qRgb(x * 10, y * 20, 50));
        }
    }
    ASSERT_TRUE(image.save(dir + "/bg.png"));
    {
        SCOPED_TRACE("without points the panorama takes the image's size");
        auto scan = panoScan(kGray | kColor);
        scan->setBackgroundImage(dir + "/bg.png");
        auto p = processor(scan);
        // initNewScan writes the image's size back into the element, replacing the 90 x 180 set by
        // panoScan.
        EXPECT_EQ(scan->getPanoRows(), 10);
        EXPECT_EQ(scan->getPanoCols(), 20);
        ASSERT_EQ(p->m_color.size(), cv::Size(20, 10));
        // Colour layers hold blue, green, red.
        EXPECT_EQ(p->m_color(3, 7), cv::Vec3b(50, 60, 70));
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        EXPECT_EQ(p->m_gray(3, 7), qGray(grey.pixel(7, 3)));
        EXPECT_TRUE(p->m_X.empty());
    }
    {
        SCOPED_TRACE("with points it is scaled to the panorama");
        auto scan = panoScan();
        scan->setBackgroundImage(dir + "/bg.png");
        auto p = processor(scan);
        EXPECT_EQ(p->m_color.size(), cv::Size(C, R));
        EXPECT_EQ(p->m_range.size(), cv::Size(C, R));
        // The background fills the colour only. Its pixels still count as empty in range, so any
        // point in range can be drawn over them.
        EXPECT_EQ(p->m_range(0, 0), CPanoProcessor::kEmptyRange);
    }
    {
        SCOPED_TRACE("a missing image starts black");
        auto scan = panoScan();
        scan->setBackgroundImage(dir + "/none.png");
        auto p = processor(scan);
        EXPECT_EQ(cv::countNonZero(p->m_color.reshape(1)), 0);
    }
    {
        SCOPED_TRACE("a failure is logged and stops the run");
        auto scan = panoScan();
        scan->setPanoRows(0);
        scan->setName(QStringLiteral("Hall 7"));
        auto p = std::make_shared<CPanoProcessor>();
        p->setElement(scan);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify | kvtest::LogCapture::SkipDebug);
        EXPECT_FALSE(p->initNewScan());
        // The stop request is what later blocks see: renderBlock leaves the images alone once it
        // is set.
        EXPECT_TRUE(p->isTryStop());
        EXPECT_TRUE(log.contains(QStringLiteral("CPanoProcessor::initNewScan We got an Error")));
        // The warning says why and names the scan.
        EXPECT_TRUE(log.contains(QStringLiteral("(no panorama size) for the scan Hall 7")))
            << log.text().toStdString();
    }
}

// The whole dataflow: provider -> CMain -> CSplitter -> renderer. Every
// block queued in the splitter is drawn before the driver ends the stream,
// also when it arrives as the renderer's thread finishes; the result equals
// drawing the same blocks directly.
TEST(CPanoProcessorRenderTest, StreamedBlocksAreAllDrawn)
{
    using namespace pipelinetest;
    // The race between the last block and the ending thread depends on timing, so the run is
    // repeated, with 1 to 7 blocks in the first scan.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        auto source = std::make_shared<TestSource>();
        source->scans[1].blocks = 1 + round % 7;
        source->scans[1].cols = 3;
        source->scans[2].blocks = 2;
        // The second scan is shifted by 0.5, so a motion lost or mixed up between scans changes
        // the picture.
        source->scans[2].motion = pipelinetest::poseAt(0.5, 0, 0);
        auto element = panoScan();
        element->getUsedScans() = {1, 2};
        auto provider = std::make_shared<CScanProvider>();
        provider->setScanSource(source);
        provider->setElement(element);
        auto main = std::make_shared<CMain>();
        auto splitter = std::make_shared<CSplitter>();
        auto pano = std::make_shared<CPanoProcessor>();
        pano->setElement(element);
        // The layers must exist before process() sets the stream going.
        ASSERT_TRUE(pano->initNewScan());
        provider->addOutput(main);
        main->addOutput(splitter);
        splitter->addOutput(pano);
        ASSERT_TRUE(main->process());
        provider->wait();
        pano->wait();
        EXPECT_EQ(splitter->getQueueSize(), 0);

        // The same blocks drawn directly.
        auto direct = std::make_shared<TestSource>();
        // A second source with the same scan settings is read from its start; the first one has
        // already been consumed by the pipeline.
        direct->scans = source->scans;
        auto reference = processor(element);
        // The order matters: because of the depth margin, the later of two almost equally near
        // points loses, so the reference draws the scans in the order in which the element lists
        // them.
        for (int id : {1, 2}) {
            direct->openScan(id);
            for (;;) {
                auto b = std::make_shared<zrd::ScanLineBlock>();
                cv::Mat m;
                direct->getScanMotion(id, m);
                if (direct->readBlock(id, b) == ScanSource::READ_END || !b) {
                    break;
                }
                // Without the pipeline the test itself has to put the scan's motion into the
                // block, in double precision.
                m.convertTo(b->motion, CV_64F);
                reference->renderBlock(b);
            }
        }
        // The comparison is exact and includes the empty pixels, so one block drawn too few is
        // enough to fail if it changed any range.
        EXPECT_EQ(cv::countNonZero(pano->m_range != reference->m_range), 0);
        EXPECT_GT(drawnPixels(*pano).size(), 0u);
    }
}

} // namespace kvt_pipeline_CPanoProcessorRenderTest
