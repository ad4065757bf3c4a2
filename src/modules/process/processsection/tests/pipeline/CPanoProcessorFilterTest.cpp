/*
 * Runs CPanoProcessor's two range filters and its writing of a finished scan, and checks the
 * results pixel by pixel. A small processor is built around an ElementScan, its image buffers are
 * filled directly, one operation runs, and the buffers or the file read back are compared with an
 * independent answer. For the filters that answer comes from a Python script fed with the raw
 * floats, or from a brute-force count written out in the test. The input scenes use fixed seeds,
 * so the same scene can be rebuilt for the filter, the reference and the later checks. The output
 * tests use the block starts to check how the image is cut into strips, and cover a stopped run
 * and a file that cannot be created.
 */
#include "pipeline/CPanoProcessor.h"

#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"
#include "block/ScanLineBlock.h"
#include "config/ConfigFileHandler.h"
#include "container/ZrdTypes.h"
#include "elements/ElementScan.h"
#include "reader/ZRDReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRectF>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace kvt_pipeline_CPanoProcessorFilterTest {

// The filters are checked against a reference written with plain loops in
// Python (data/pano_filters.py) on a 60 x 120 range buffer holding the cases
// worth seeing; the scan output is read back with the container reader.

namespace {

constexpr int R = 60, C = 120;
// Marks a pixel without a measurement. The tests find holes by comparing with it exactly, so a
// filter that empties a pixel must store this very value.
const float E = CPanoProcessor::kEmptyRange;

// The element has to be set before initNewScan(), and tests replace or fill the buffers after this
// returns. A failed start is reported with EXPECT because the fatal ASSERT macros cannot be used
// in a function that returns a value.
std::shared_ptr<CPanoProcessor> emptyPanorama(int rows = R, int cols = C, quint64 types = 0x1300000)
{
    auto scan = std::make_shared<ElementScan>();
    scan->setPanoRows(rows);
    scan->setPanoCols(cols);
    scan->setRenderTypes(types);
    scan->setScanID(42);
    auto p = std::make_shared<CPanoProcessor>();
    p->setElement(scan);
    EXPECT_TRUE(p->initNewScan());
    return p;
}

// Ranges: a smooth surface with holes and outliers in the left half, the
// named cases in the right half.
cv::Mat_<float> caseBuffer()
{
    cv::Mat_<float> rng(R, C, E);
    // The generator is local and its seed fixed, so each call returns the same buffer. Callers
    // depend on that: they call again for the reference input and to find out which pixels were
    // holes at the start.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int r = 0; r < R; ++r) {
        for (int c = 0; c < 60; ++c) {
            // Rolls 0 to 11 leave a hole and 96 to 99 make an outlier. A hole draws no noise, so
            // changing the order or number of draws changes the rest of the scene.
            const int roll = pick(gen);
            if (roll < 12) {
                continue; // hole
            }
            // Direct neighbours on the surface differ by at most 0.03 in slope plus 0.04 in noise,
            // far below the 0.5 threshold of the single point test, while the 0.8 of an outlier
            // lies above it.
            double v = 0.6 + 0.02 * r + 0.01 * c + noise(gen);
            if (roll > 95) {
                v += 0.8; // outlier
            }
            rng(r, c) = float(v);
        }
    }
    // A window count includes its own centre, hence near 1 for a point with no neighbours.
    rng(10, 80) = 1.0f;                      // lone point: near 1, far 0, stays
    rng(20, 80) = 1.0f;                      // near 1, far 2: removed
    // The two pixels at 2.0 touch each other diagonally, so each counts near 2 against far 1 and
    // stays; of the three, just the centre at 1.0 is removed.
    rng(20, 81) = 2.0f;
    rng(19, 80) = 2.0f;
    rng(30, 80) = 1.0f;                      // near 1, far 1: stays
    // 1.0, 1.5 and the threshold 0.5 are exact in binary, so no rounding blurs the case. The
    // strict comparison makes the neighbour far, and the resulting tie of 1 to 1 keeps the point.
    rng(30, 81) = 1.5f;                      // differs by exactly the threshold: far
    // With near 1 and far 2 this point would go if its window were clipped to the image. It stays
    // because the window reaches row -1.
    rng(0, 90) = 1.0f;                       // border row: never filtered
    rng(0, 91) = 3.0f;
    rng(0, 89) = 3.0f;
    for (int r = 40; r <= 44; ++r) {         // a ring of values around one hole
        for (int c = 100; c <= 104; ++c) {
            rng(r, c) = float(1.0 + 0.1 * (r - 40) + 0.05 * (c - 100));
        }
    }
    // The hole sits at the centre of a linear slope, so the 24 values around it average 1.3, the
    // value it held, while the first one in the window is 1.0.
    rng(42, 102) = E;
    return rng;
}

// Returns one row of bytes: the filtered ranges as floats, then extraBytes of further data in the
// script's own layout. On a missing interpreter or a wrong output size it records a failure and
// returns an empty matrix, so callers must test for that before casting the data.
cv::Mat runReference(const cv::Mat_<float> &rng, const QStringList &args, int extraBytes)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 with numpy missing (package python3-numpy)";
        return cv::Mat();
    }
    const QString dir = kvtest::makeTempDir(QStringLiteral("panofilter"));
    QFile in(dir + "/in.f32");
    EXPECT_TRUE(in.open(QIODevice::WriteOnly));
    // Writes the pixels as a single block without row gaps, which requires a continuous matrix.
    in.write(reinterpret_cast<const char *>(rng.data), qint64(rng.total() * sizeof(float)));
    in.close();
    QProcess p;
    p.start(python, QStringList{QStringLiteral(KV_PROCESSSECTION_TEST_DATA "/pano_filters.py"), in.fileName(),
                                QString::number(rng.rows), QString::number(rng.cols)}
                        + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const int rangeBytes = int(rng.total() * sizeof(float));
    if (out.size() != rangeBytes + extraBytes) {
        ADD_FAILURE() << "reference gave " << out.size() << " bytes";
        return cv::Mat();
    }
    // The copy gives the result its own memory, since the process output is freed on return.
    cv::Mat result(1, out.size(), CV_8U);
    std::memcpy(result.data, out.constData(), size_t(out.size()));
    return result;
}

} // namespace

TEST(CPanoProcessorFilterTest, SinglePointFilterEqualsTheReference)
{
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        auto p = emptyPanorama();
        p->setNumThreads(threads);
        p->m_range = caseBuffer();
        // patch 0.1: windows of 1 pixel at range 1, 2 at 0.5.
        const int removed = p->singlePointFilter(0.1, 0.5);
        const cv::Mat ref = runReference(caseBuffer(), {"single", "0.1", "0.5"}, 0);
        ASSERT_FALSE(ref.empty());
        // This header borrows the bytes of ref and does not own them, so ref must stay alive as
        // long as it is used.
        const cv::Mat_<float> expected(R, C, reinterpret_cast<float *>(ref.data));
        EXPECT_EQ(cv::countNonZero(p->m_range != expected), 0);
        // The reference returns no count, so the expected number is taken from the pixels it
        // changed.
        const int expectedRemoved = cv::countNonZero(caseBuffer() != expected);
        EXPECT_EQ(removed, expectedRemoved);
        EXPECT_GT(removed, 5);
        // The named cases.
        EXPECT_EQ(p->m_range(10, 80), 1.0f);
        EXPECT_EQ(p->m_range(20, 80), E);
        EXPECT_EQ(p->m_range(30, 80), 1.0f);
        EXPECT_EQ(p->m_range(0, 90), 1.0f);
    }
    // A patch size of zero switches the filter off: it reports no removals and leaves the buffer
    // as it was.
    auto off = emptyPanorama();
    off->m_range = caseBuffer();
    EXPECT_EQ(off->singlePointFilter(0.0, 0.5), 0);
    EXPECT_EQ(cv::countNonZero(off->m_range != caseBuffer()), 0);
}

// Windows up to 61 x 61 pixels: the filter gives the pixels of the plain
// window count (near < far, near: |g - f| < threshold in double), on a
// scene with a sloped surface, a step, patches of two ranges 2 thresholds
// apart (ties) or just over one threshold apart, lone outliers, holes and
// ranges that are no plain number.
TEST(CPanoProcessorFilterTest, SinglePointFilterEqualsThePlainWindowCount)
{
    const int rows = 120, cols = 160;
    const double patch = 0.47, threshold = 0.05;
    cv::Mat_<float> scene(rows, cols, E);
    cv::RNG rng(21);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int roll = rng.uniform(0, 100);
            if (roll < 10) {
                continue; // hole
            }
            double v = 0.1 + 0.6 * c / cols + 0.03 * std::sin(r / 9.0);
            if (c >= 100 && r >= 40) {
                v += 0.2; // a step
            }
            if (c >= 20 && c < 50 && r >= 30 && r < 90) {
                // Any rectangle of a full checkerboard holds its two ranges in counts that differ
                // by one at most, so near and far stay almost balanced and a single miscounted
                // pixel can flip the result.
                v = ((r + c) % 2 == 0) ? 0.2 : 0.2 + 2 * threshold; // ties
            }
            // The ranges are 0.3 and 0.3525, so they differ by 0.0525 against a threshold of 0.05.
            // A pixel at 0.3 finds about a third of such neighbours near and the rest far.
            if (c >= 55 && c < 95 && r >= 30 && r < 90) {
                // One in three near, the others just beyond the threshold.
                v = ((r + c) % 3 == 0) ? 0.3 : 0.3 + 1.05 * threshold;
            }
            // Outliers stay out of the columns of both patterned patches, so their near and far
            // proportions are disturbed by holes alone and by the special pixels set below.
            if (roll >= 97 && (c < 20 || c >= 120)) {
                v += rng.uniform(0.3, 3.0); // outlier
            }
            scene(r, c) = float(v);
        }
    }
    // Rounding to float decides here: widened to double, the stored 0.3 is about 0.05000001 away
    // and counts as far, while the stored 0.2 is about 0.049999997 away and counts as near.
    scene(60, 70) = float(0.2 + threshold); // exactly the threshold from the patch
    // A difference with NaN is NaN and fails the comparison, so this pixel is far even from
    // itself. With near 0 it is removed, and so is the infinite one below, because infinity minus
    // infinity is NaN too.
    scene(70, 30) = std::numeric_limits<float>::quiet_NaN();
    scene(75, 60) = std::numeric_limits<float>::infinity();
    scene(80, 90) = -0.3f;
    scene(50, 130) = 1e30f;

    // The plain count over every window.
    const double kh = cols / (2.0 * CV_PI), half = patch / 2.0;
    // Removals go into a copy while the counts read the untouched scene, so one removed pixel does
    // not alter the count of the next.
    cv::Mat_<float> expected = scene.clone();
    int expectedRemoved = 0, largest = 0;
    for (int o = 1; o < rows - 1; ++o) {
        for (int i = 1; i < cols - 1; ++i) {
            const float f = scene(o, i);
            if (f == E) {
                continue;
            }
            // The half width in pixels shrinks with range: 160 columns and patch 0.47 give 5.98 /
            // f, so 30 at range 0.2 and 20 at 0.3. The order of arguments matters: with NaN, min
            // passes it on and max then returns 1.0. Negative and infinite ranges also end at 1,
            // and the cap keeps the cast and o + W within int for tiny ranges.
            const int W = int(std::max(1.0, std::min(std::floor(kh * half / f + 0.5), 1e9)));
            // A window that leaves the image is skipped whole, neither clipped nor wrapped round
            // from the last column to the first. At range 0.1 the half width is 60, so its 121
            // rows never fit into 120.
            if (o - W < 0 || o + W > rows - 1 || i - W < 0 || i + W > cols - 1) {
                continue;
            }
            largest = std::max(largest, W);
            int nearCount = 0, farCount = 0;
            for (int r = o - W; r <= o + W; ++r) {
                for (int c = i - W; c <= i + W; ++c) {
                    if (scene(r, c) != E) {
                        (std::fabs(double(scene(r, c)) - double(f)) < threshold ? nearCount : farCount)++;
                    }
                }
            }
            if (nearCount < farCount) {
                expected(o, i) = E;
                ++expectedRemoved;
            }
        }
    }
    // These two guards keep the comparison meaningful: the scene must really produce wide windows
    // and a fair number of removals.
    ASSERT_GE(largest, 25);
    ASSERT_GT(expectedRemoved, 20);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        auto p = emptyPanorama(rows, cols);
        p->setNumThreads(threads);
        p->m_range = scene.clone();
        EXPECT_EQ(p->singlePointFilter(patch, threshold), expectedRemoved);
        EXPECT_EQ(std::memcmp(p->m_range.data, expected.data, expected.total() * sizeof(float)), 0);
    }
}

// The 0 returned by the filter is not a count of filled pixels, as more than 20 are required to be
// filled further down.
TEST(CPanoProcessorFilterTest, FillPointFilterEqualsTheReference)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        auto p = emptyPanorama();
        p->setNumThreads(threads);
        p->m_range = caseBuffer();
        EXPECT_EQ(p->fillPointFilter(0.1), 0);
        const cv::Mat ref = runReference(caseBuffer(), {"fill", "0.1"}, R * C * 3 * int(sizeof(double)));
        ASSERT_FALSE(ref.empty());
        const cv::Mat_<float> expected(R, C, reinterpret_cast<float *>(ref.data));
        // The script appends three doubles per pixel after the ranges, so the coordinates start at
        // byte 60 * 120 * 4 = 28800.
        const cv::Mat_<cv::Vec3d> xyz(R, C, reinterpret_cast<cv::Vec3d *>(ref.data + R * C * sizeof(float)));
        int filled = 0;
        for (int r = 0; r < R; ++r) {
            for (int c = 0; c < C; ++c) {
                const float got = p->m_range(r, c);
                const float want = expected(r, c);
                // Holes must agree exactly: if just one side is empty the equality check fails.
                // Filled and measured ranges are compared with a relative tolerance instead.
                if (want == E || got == E) {
                    EXPECT_EQ(got, want) << r << " " << c;
                    continue;
                }
                EXPECT_NEAR(got, want, 1e-5f * want) << r << " " << c;
                // Coordinates are checked just where the input was empty, because this test sets
                // no coordinates for the measured pixels.
                if (caseBuffer()(r, c) == E) {
                    ++filled;
                    EXPECT_NEAR(p->m_X(r, c), xyz(r, c)[0], 1e-5);
                    EXPECT_NEAR(p->m_Y(r, c), xyz(r, c)[1], 1e-5);
                    EXPECT_NEAR(p->m_Z(r, c), xyz(r, c)[2], 1e-5);
                }
            }
        }
        EXPECT_GT(filled, 20);
        // The hole inside the 5 x 5 patch takes the mean of its whole
        // window (E = 2 at range ~1.3), not the first value found.
        double sum = 0;
        int n = 0;
        for (int r = 40; r <= 44; ++r) {
            for (int c = 100; c <= 104; ++c) {
                if (!(r == 42 && c == 102)) {
                    sum += double(float(1.0 + 0.1 * (r - 40) + 0.05 * (c - 100)));
                    ++n;
                }
            }
        }
        EXPECT_NEAR(p->m_range(42, 102), sum / n, 1e-5);
        // Far from every point (beyond K = 1 ring) holes stay empty.
        EXPECT_EQ(p->m_range(50, 90), E);
    }
}

TEST(CPanoProcessorOutputTest, StripWidths)
{
    struct Case
    {
        int rows, cols, width, strips, last;
    } cases[] = {
        {4000, 8000, 250, 32, 250},
        {4000, 8100, 253, 33, 4},
        {70000, 100, 16, 7, 4},
        {10, 50, 50, 1, 50},
    };
    for (const Case &c : cases) {
        const int w = CPanoProcessor::stripWidth(c.rows, c.cols);
        EXPECT_EQ(w, c.width) << c.rows << "x" << c.cols;
        // Rounded up division, with the last strip taking what remains: 8100 columns at 253 give
        // 32 full strips and one of 4. The width is no strict pixel limit, as 70000 rows by 16
        // columns is 1,120,000 pixels.
        EXPECT_EQ((c.cols + w - 1) / w, c.strips);
        EXPECT_EQ(c.cols - (c.strips - 1) * w, c.last);
    }
}

TEST(CPanoProcessorOutputTest, WritesTheImagesInStripsThatReadBackEqual)
{
    // 1100 x 1001: more than 1,048,576 pixels, so strips of 500 (the last
    // of one column).
    const int rows = 1100, cols = 1001;
    for (bool points : {true, false}) {
        SCOPED_TRACE(points);
        auto p = emptyPanorama(rows, cols, points ? 0x1300000 : 0x300000);
        auto scan = std::dynamic_pointer_cast<ElementScan>(p->getElement());
        const QString file = kvtest::makeTempDir(QStringLiteral("panoout")) + "/virtual.zrd";
        scan->setOutputFile(file);
        scan->setSinglePointPatchSize(0.0); // filters off: the images stay
        scan->setFillPatchSize(0.0);
        cv::RNG rng(3);
        rng.fill(p->m_gray, cv::RNG::UNIFORM, 0, 256);
        rng.fill(p->m_color, cv::RNG::UNIFORM, 0, 256);
        if (points) {
            for (int r = 0; r < rows; r += 3) {
                for (int c = r % 7; c < cols; c += 5) {
                    // A range other than the empty value is what makes a pixel valid in the file.
                    // The coordinates are plain functions of row and column, unrelated to the
                    // range, since just their round trip is tested.
                    p->m_range(r, c) = float(1 + (r + c) % 10);
                    p->m_X(r, c) = 0.25 * c;
                    p->m_Y(r, c) = -0.5 * r;
                    p->m_Z(r, c) = 1.0;
                }
            }
        }
        ASSERT_TRUE(p->finalizeCurrentScan());
        // A finished scan has 0x800000 added to the types it came with, whether or not it has
        // points.
        EXPECT_EQ(scan->getRenderTypes(), points ? 0x1B00000u : 0xB00000u);

        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(file));
        std::vector<int> starts;
        int sr = 0, sc = 0;
        // Blocks are asked for by number until there are no more. A start row of 0 in each shows
        // that the image is divided by columns alone.
        for (int n = 0; reader.getBlockPosition(zrd::LAYER_VALID, n, sr, sc); ++n) {
            EXPECT_EQ(sr, 0);
            starts.push_back(sc);
        }
        EXPECT_EQ(starts, (std::vector<int>{0, 500, 1000}));
        EXPECT_EQ(reader.hasLayerType(zrd::LAYER_X), points);
        reader.setDataTypes({zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_REFL, zrd::LAYER_COLOR});
        // The rectangle takes columns as its width and covers all three strips, so the read also
        // checks that they are joined at the right columns.
        const auto all = reader.getZRDBlock(QRectF(0, 0, cols, rows));
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(cv::countNonZero(all->refl != p->m_gray), 0);
        EXPECT_EQ(cv::norm(all->color.reshape(1), p->m_color.reshape(1), cv::NORM_INF), 0.0);
        // An OpenCV comparison yields 255 for true, and dividing by 255 gives the 0 and 1 of the
        // stored layer. Without points the layer still exists but is all zero.
        const cv::Mat expectedValid = points ? cv::Mat(p->m_range != E) / 255 : cv::Mat(cv::Mat::zeros(rows, cols, CV_8U));
        EXPECT_EQ(cv::countNonZero(all->valid != expectedValid), 0);
        if (points) {
            // Coordinates are stored with the container's quantisation.
            const cv::Mat validMask = p->m_range != E;
            for (const auto &pair : {std::make_pair(all->X, p->m_X), std::make_pair(all->Y, p->m_Y),
                                     std::make_pair(all->Z, p->m_Z)}) {
                EXPECT_LE(cv::norm(pair.first, pair.second, cv::NORM_INF, validMask), 0.0006);
            }
        }
    }
}

// A stop counts as success: the call returns true and the types are updated, though no file
// remains. A file that cannot be created returns false and leaves the types unchanged.
TEST(CPanoProcessorOutputTest, AStopRemovesTheFileAndAnUncreatableFileFails)
{
    {
        auto p = emptyPanorama(20, 40);
        auto scan = std::dynamic_pointer_cast<ElementScan>(p->getElement());
        const QString file = kvtest::makeTempDir(QStringLiteral("panostop")) + "/virtual.zrd";
        scan->setOutputFile(file);
        p->setTryStop(true);
        EXPECT_TRUE(p->finalizeCurrentScan());
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(scan->getRenderTypes(), 0x1B00000u);
    }
    {
        auto p = emptyPanorama(20, 40);
        auto scan = std::dynamic_pointer_cast<ElementScan>(p->getElement());
        scan->setOutputFile(kvtest::makeTempDir(QStringLiteral("panofail")) + "/missing/folder/virtual.zrd");
        // The capture must exist before the call, or the message would be missed.
        kvtest::LogCapture log;
        EXPECT_FALSE(p->finalizeCurrentScan());
        EXPECT_TRUE(log.contains(QStringLiteral("Can not create ZRDFile: ")));
        EXPECT_EQ(scan->getRenderTypes(), 0x1300000u);
    }
}

} // namespace kvt_pipeline_CPanoProcessorFilterTest
