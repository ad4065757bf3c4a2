/*
 * Writes small scan projects into temporary folders, reads them back through a panorama task and
 * compares every pixel with a value computed from scan number, row and column. The render types
 * are set on the scan; createPanoViews turns them into a map of images keyed by sheet type, while
 * getPano returns the raw layers as a list indexed by layer. Each temporary folder has to outlive
 * the reads, because the task opens the container only when it is asked for images. The last tests
 * leave the plain read path: they feed hand-made layers to the depth and point helpers, and follow
 * a normals request into its image cache.
 */
#include "task/PanoTask.h"

#include "task/PanoTestScans.h"

#include "LogCapture.h"
#include "cache/CImgCache.h"
#include "container/ZrdTypes.h"
#include "defs/SheetTypes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace kvt_task_PanoTaskChannelsTest {

namespace {

using panotest::IndexedScan;
using panotest::TestTask;

// The same values serve as bits to be combined in setRenderTypes and as single keys of the
// returned map.
constexpr quint64 kRefl = qvdefs::SHEET_PANOREFLECTION, kColor = qvdefs::SHEET_PANOCOLOR,
                  kDepth = qvdefs::SHEET_PANODEPTH, kValid = qvdefs::SHEET_PANOVALID,
                  kPoints = qvdefs::SHEET_PANOPOINTS, kNormals = qvdefs::SHEET_PANONORMALS;

// The height is exactly half the width, so the panorama gets no padding and (r, c) means the same
// pixel in scan and image. 80 columns do not divide evenly by 30, so a 20 column rest remains in
// each strip.
scanfixture::ScanSpec smallSpec()
{
    scanfixture::ScanSpec s;
    s.rows = 40;
    s.cols = 80;
    s.blockRows = 20;
    s.blockCols = 30;
    return s;
}

// QMap returns its keys in ascending order, so the lists compared with this must be written in
// ascending order too.
QList<quint64> keysOf(const QMap<quint64, cv::Mat> &map)
{
    return map.keys();
}

} // namespace

// The panorama is C / 2 rows high at least: a scan of fewer rows is padded
// with zero rows below, one of more rows keeps them and says so.
TEST(PanoTaskChannelsTest, PanoramaHeightIsHalfTheWidthAtLeast)
{
    // Expected height is the larger of rows and cols / 2: 8000 / 2 = 4000 pads 1000 rows, 800 / 2
    // = 400 is less than 500 and warns, and 80 / 2 = 40 equals the rows, so it neither pads nor
    // warns.
    struct Case {
        int rows, cols, expectedRows;
        bool warns;
    } cases[] = {{1000, 8000, 4000, false}, {500, 800, 500, true}, {40, 80, 40, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rows);
        QTemporaryDir dir;
        scanfixture::ScanSpec s;
        s.rows = k.rows;
        s.cols = k.cols;
        // Two strips in each case. The column limit splits 8000 columns into four blocks and keeps
        // a block from being wider than a narrow scan.
        s.blockRows = k.rows / 2;
        s.blockCols = std::min(2000, k.cols);
        s.color = false;
        s.points = false;
        const auto scans = panotest::makeProject(dir.path(), {IndexedScan{s}});
        ASSERT_EQ(scans.size(), 1);
        TestTask task;
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        const QList<cv::Mat> pano = task.getPano(scans.first(), {zrd::LAYER_REFL});
        // The list has a slot for each of the nine layers, requested or not, which is why it can
        // be indexed by the layer constant.
        ASSERT_EQ(pano.size(), 9);
        const cv::Mat refl = pano.at(zrd::LAYER_REFL);
        ASSERT_EQ(refl.rows, k.expectedRows);
        ASSERT_EQ(refl.cols, k.cols);
        ASSERT_EQ(refl.type(), CV_8UC1);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(pano.at(i).empty(), i != zrd::LAYER_REFL) << i;
        }
        // Every scanned pixel read, every padded row zero.
        cv::Mat expected(k.rows, k.cols, CV_8UC1);
        for (int r = 0; r < k.rows; ++r) {
            for (int c = 0; c < k.cols; ++c) {
                expected.at<uchar>(r, c) = panotest::reflOf(1, r, c);
            }
        }
        // Comparing two matrices gives a mask that is nonzero where they differ, so a count of 0
        // means equal. Both sides need the same size and type, which the assertions above ensure.
        EXPECT_EQ(cv::countNonZero(refl.rowRange(0, k.rows) != expected), 0);
        if (k.expectedRows > k.rows) {
            EXPECT_EQ(cv::countNonZero(refl.rowRange(k.rows, k.expectedRows)), 0);
        }
        // The first number is half the width and the second the scan's rows, e.g. "400 < 500 c:
        // 800". Comparing with k.warns also fails when the warning appears in a case that must
        // stay silent.
        EXPECT_EQ(log.contains(QStringLiteral("WARNING: nrows<rows: %1 < %2 c: %3")
                                   .arg(k.cols / 2)
                                   .arg(k.rows)
                                   .arg(k.cols)),
                  k.warns)
            << log.text().toStdString();
    }
}

// The render types decide the channels of the map; the values are the
// container's (points zeroed where invalid, depth their distance).
TEST(PanoTaskChannelsTest, RenderTypesChooseTheChannels)
{
    QTemporaryDir dir;
    const scanfixture::ScanSpec s = smallSpec();
    const auto scans = panotest::makeProject(dir.path(), {IndexedScan{s}});
    ASSERT_EQ(scans.size(), 1);
    // Points and depth bring the validity channel along unasked; reflectance and colour do not.
    struct Case {
        quint64 types;
        QList<quint64> keys;
    } cases[] = {
        {kRefl | kColor, {kRefl, kColor}},
        {kPoints, {kValid, kPoints}},
        {kDepth, {kDepth, kValid}},
        {kValid, {kValid}},
        {kRefl | kDepth | kPoints, {kRefl, kDepth, kValid, kPoints}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.types);
        scans.first()->setRenderTypes(k.types);
        TestTask task;
        // No overlap angle, so no columns are cropped and the loops below can address the full
        // width.
        task.setOverlapAngle(0.0);
        const QMap<quint64, cv::Mat> views = task.createPanoViews(scans.first());
        EXPECT_EQ(keysOf(views), k.keys);
        for (int r = 0; r < s.rows; ++r) {
            for (int c = 0; c < s.cols; ++c) {
                const bool valid = !s.invalid(r, c);
                const cv::Vec3d p = scanfixture::spherePoint(s, r, c);
                if (views.contains(kRefl)) {
                    ASSERT_EQ(views[kRefl].at<uchar>(r, c), panotest::reflOf(1, r, c));
                }
                if (views.contains(kColor)) {
                    ASSERT_EQ(views[kColor].at<cv::Vec3b>(r, c), panotest::colorOf(1, r, c));
                }
                if (views.contains(kValid)) {
                    ASSERT_EQ(views[kValid].at<uchar>(r, c) != 0, valid);
                }
                if (views.contains(kPoints)) {
                    const cv::Vec3d got = views[kPoints].at<cv::Vec3d>(r, c);
                    // An invalid pixel is compared with the zero vector, not with the position the
                    // fixture computes for it.
                    ASSERT_LT(cv::norm(got - (valid ? p : cv::Vec3d())), 1e-3) << r << " " << c;
                }
                if (views.contains(kDepth)) {
                    // The fixture puts its points on a sphere, so every valid pixel has the same
                    // depth.
                    ASSERT_NEAR(views[kDepth].at<double>(r, c), valid ? s.range : 0.0, 1e-3);
                }
            }
        }
    }
}

// Both flips turn every channel by 180 degrees, before depth and points are
// derived.
TEST(PanoTaskChannelsTest, BothFlipsTurnEveryChannel)
{
    QTemporaryDir dir;
    const auto scans = panotest::makeProject(dir.path(), {IndexedScan{smallSpec()}});
    ASSERT_EQ(scans.size(), 1);
    scans.first()->setRenderTypes(kRefl | kColor | kPoints | kDepth);
    TestTask plain;
    plain.setOverlapAngle(0.0);
    const auto straight = plain.createPanoViews(scans.first());
    TestTask flipping;
    flipping.setOverlapAngle(0.0);
    flipping.setFlipHorizontal(true);
    flipping.setFlipVertical(true);
    // Capturing starts after the straight run, so the flip messages checked below can only come
    // from the flipping task.
    kvtest::LogCapture log;
    const auto turned = flipping.createPanoViews(scans.first());
    ASSERT_EQ(keysOf(turned), keysOf(straight));
    for (const quint64 key : straight.keys()) {
        SCOPED_TRACE(key);
        cv::Mat rotated;
        // Mirroring in both directions equals half a turn: pixel (0, 0) of the 40 x 80 image lands
        // on (39, 79). The point coordinates themselves are not mirrored, they only move with
        // their pixel.
        cv::rotate(straight[key], rotated, cv::ROTATE_180);
        ASSERT_EQ(turned[key].size(), rotated.size());
        cv::Mat diff;
        cv::absdiff(turned[key], rotated, diff);
        // countNonZero takes a single channel, so colour and points are first reshaped to one.
        // Flipping only moves pixels, hence no tolerance.
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Flip Panorama Vertically")));
    EXPECT_TRUE(log.contains(QStringLiteral("Flip Panorama Horizontally")));
}

// A cell without a block skips only its own row: the other rows of the
// strip are read, and blocks of different widths in one strip leave no
// column out.
TEST(PanoTaskChannelsTest, MissingAndUnevenBlocksLeaveEveryOtherRowRead)
{
    QTemporaryDir dir;
    scanfixture::ScanSpec s = smallSpec();
    IndexedScan hole{s};
    // The first block of the first strip is missing.
    hole.skip = [](int r, int c) { return r == 0 && c == 0; };
    const auto scans = panotest::makeProject(dir.path(), {hole});
    ASSERT_EQ(scans.size(), 1);
    TestTask task;
    const QList<cv::Mat> pano = task.getPano(scans.first(), {zrd::LAYER_REFL});
    const cv::Mat refl = pano.at(zrd::LAYER_REFL);
    ASSERT_EQ(refl.size(), cv::Size(80, 40));
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 80; ++c) {
            // The area of the skipped 20 x 30 block. It must stay zero while columns 30 to 79 of
            // the same rows are filled.
            const bool missing = r < 20 && c < 30;
            ASSERT_EQ(refl.at<uchar>(r, c), missing ? 0 : panotest::reflOf(1, r, c)) << r << " " << c;
        }
    }

    // Uneven blocks: the upper rows in strips of 20, the lower ones of 50.
    QTemporaryDir uneven;
    const QString path = uneven.path() + QStringLiteral("/scan_1.zrd");
    // Called for the project file that the scan below needs; the container it writes is then
    // replaced by the uneven one at the same path.
    ASSERT_FALSE(panotest::makeProject(uneven.path(), {IndexedScan{s}}).isEmpty());
    zrd::ZRDWriter w(2.0f, 9);
    ASSERT_TRUE(w.createNewZRDFile(path, false));
    // Rectangles are x, y, width, height, whereas makeBlock takes row before column. The upper
    // strip splits into 20 + 60 columns and the lower into 50 + 30, so both cover all 80 but share
    // no inner border.
    for (const auto &rect : {cv::Rect(0, 0, 20, 20), cv::Rect(20, 0, 60, 20), cv::Rect(0, 20, 50, 20),
                             cv::Rect(50, 20, 30, 20)}) {
        auto b = scanfixture::makeBlock(s, rect.y, rect.x, rect.height, rect.width);
        for (int i = 0; i < rect.height; ++i) {
            for (int j = 0; j < rect.width; ++j) {
                // The value depends on the position in the whole scan, not in the block, so a
                // block placed at the wrong column shows up.
                b->refl(i, j) = panotest::reflOf(1, rect.y + i, rect.x + j);
            }
        }
        ASSERT_GE(w.writeScanLineBlock(b), 0);
    }
    // The container must be closed before the task reads it.
    ASSERT_TRUE(w.close());
    auto scan = std::make_shared<ElementScan>();
    scan->setZRDx(std::make_shared<zrd::ZRDx>(uneven.path() + QStringLiteral("/project.zrdx")));
    scan->setScanID(1);
    const cv::Mat all = task.getPano(scan, {zrd::LAYER_REFL}).at(zrd::LAYER_REFL);
    ASSERT_EQ(all.size(), cv::Size(80, 40));
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(all.at<uchar>(r, c), panotest::reflOf(1, r, c)) << r << " " << c;
        }
    }
}

TEST(PanoTaskChannelsTest, UnreadableContainerAndStopGiveNoChannels)
{
    QTemporaryDir dir;
    const auto scans = panotest::makeProject(dir.path(), {IndexedScan{smallSpec()}});
    ASSERT_EQ(scans.size(), 1);
    scans.first()->setRenderTypes(kRefl | kDepth);
    {
        TestTask task;
        // A stop set beforehand gives a map without any keys, unlike the failed read below, which
        // still has an entry for depth.
        task.setTryStop(true);
        EXPECT_TRUE(task.createPanoViews(scans.first()).isEmpty());
    }
    QFile file(dir.path() + QStringLiteral("/scan_1.zrd"));
    // Opening for writing only truncates the container, so the project still refers to a file that
    // exists but cannot be parsed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a container");
    file.close();
    TestTask task;
    kvtest::LogCapture log;
    const auto views = task.createPanoViews(scans.first());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to read ZRD file: ")));
    // Depth asked for: present but empty; nothing from the container.
    EXPECT_EQ(keysOf(views), QList<quint64>{kDepth});
    // On a const map a missing key also yields an empty image, so the key comparison above is what
    // proves the entry exists.
    EXPECT_TRUE(views[kDepth].empty());
}

TEST(PanoTaskChannelsTest, DepthAndPointsOfValidPixelsOnly)
{
    // Builds a nine-layer list of 1 x 1 images as the helpers expect it: x, y and z in slots 1 to
    // 3, validity in slot 8. Without a mask slot 8 stays an empty image.
    auto list = [](double x, double y, double z, uchar mask, bool withMask) {
        QList<cv::Mat> pano;
        for (int i = 0; i < 9; ++i) {
            pano.append(cv::Mat());
        }
        pano[1] = cv::Mat_<double>(1, 1, x);
        pano[2] = cv::Mat_<double>(1, 1, y);
        pano[3] = cv::Mat_<double>(1, 1, z);
        if (withMask) {
            pano[8] = cv::Mat_<uchar>(1, 1, mask);
        }
        return pano;
    };
    // Depth is the distance from the origin: the root of 3 * 3 + 4 * 4 + 0 is 5.
    auto a = list(3, 4, 0, 1, true);
    EXPECT_DOUBLE_EQ(PanoTask::createDepthImage(a).at<double>(0, 0), 5.0);
    EXPECT_EQ(PanoTask::createPointsImage(a).at<cv::Vec3d>(0, 0), cv::Vec3d(3, 4, 0));
    auto b = list(3, 4, 0, 0, true);
    EXPECT_DOUBLE_EQ(PanoTask::createDepthImage(b).at<double>(0, 0), 0.0);
    EXPECT_EQ(PanoTask::createPointsImage(b).at<cv::Vec3d>(0, 0), cv::Vec3d(0, 0, 0));
    // A missing mask is not taken as "all valid": both helpers return an empty image and log which
    // of x, y, z and mask were present.
    auto c = list(3, 4, 0, 1, false);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_TRUE(PanoTask::createDepthImage(c).empty());
    EXPECT_TRUE(PanoTask::createPointsImage(c).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("PanoTask::createDepthImage true true true false")));
    EXPECT_TRUE(log.contains(QStringLiteral("PanoTask::createPointsImage true true true false")));
}

// Normals come from the scan's import into an image cache of its own; until
// the sheet filters exist, only the validity comes back.
TEST(PanoTaskChannelsTest, NormalsImportTheScanIntoTheirOwnCache)
{
    QTemporaryDir dir;
    const auto scans = panotest::makeProject(dir.path(), {IndexedScan{smallSpec()}});
    ASSERT_EQ(scans.size(), 1);
    // Reflectance and colour are requested as well, yet a request with normals returns neither of
    // them.
    scans.first()->setRenderTypes(kNormals | kRefl | kColor);
    TestTask task;
    PanoTask::ScanContext context;
    // This form puts the cache into the caller's context and leaves the task's own cache unset.
    const auto views = task.createPanoViews(scans.first(), context);
    ASSERT_TRUE(context.imageCache);
    EXPECT_FALSE(task.getImageCache()) << "a worker's cache stays with its scan";
    EXPECT_FALSE(views.contains(kRefl));
    EXPECT_FALSE(views.contains(kColor));
    ASSERT_TRUE(views.contains(kValid));
    EXPECT_EQ(views[kValid].rows, 40);
    EXPECT_EQ(views[kValid].cols, 80);
    // The depth and normal sheets are computed in that cache.
    ASSERT_TRUE(views.contains(kNormals));
    EXPECT_EQ(views[kNormals].type(), CV_32FC3);
    EXPECT_EQ(views[kNormals].size(), views[kValid].size());
    // Depth was not requested; its sheet is in the cache because the normals are computed from it.
    EXPECT_TRUE(context.imageCache->hasSheet(kDepth));

    // A scan whose container cannot be imported.
    QFile::remove(dir.path() + QStringLiteral("/scan_1.zrd"));
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // Without a context the cache goes into the task. It was unset until here, so finding it
    // afterwards shows that it is stored even when the import fails.
    EXPECT_FALSE(task.createNormals(scans.first()));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to import Scan: scan_1")));
    EXPECT_TRUE(task.getImageCache()) << "the single-scan form keeps the new cache in the task";
}

} // namespace kvt_task_PanoTaskChannelsTest
