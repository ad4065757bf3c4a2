#include "task/FeatureFindTask.h"

#include "FeatureScanFixture.h"

#include "block/ScanLineBlock.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementTargetFeature.h"
#include "reader/ZRDReader.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

namespace kvt_task_FeatureFindTaskPickTest {

namespace {

using Mat = cv::Mat_<double>;
using featurefixture::Scene;
using scanfixture::ScanSpec;

// An 80 x 60 scan of a sphere of 10 m around the origin (the container
// fixture's), valid everywhere but in rows and columns 20 to 29.
ScanSpec smallSpec()
{
    ScanSpec s;
    s.color = false;
    s.invalid = [](int r, int c) { return r >= 20 && r < 30 && c >= 20 && c < 30; };
    return s;
}

void expectPoint(const cv::Mat &p, const ScanSpec &s, int row, int col)
{
    ASSERT_EQ(p.rows, 4);
    ASSERT_EQ(p.cols, 1);
    const cv::Vec3d q = s.point ? s.point(row, col) : scanfixture::spherePoint(s, row, col);
    for (int i = 0; i < 3; ++i) {
        // The container stores coordinates in steps of 1 mm.
        EXPECT_NEAR(p.at<double>(i), q[i], 0.0006) << "row " << row << " column " << col;
    }
    EXPECT_EQ(p.at<double>(3), 1.0);
}

std::shared_ptr<ElementTargetFeature> clickTarget(double x, double y, bool autoFit)
{
    auto target = std::dynamic_pointer_cast<ElementTargetFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_TARGET));
    target->setProjectRect(QRectF(x, y, 1, 1));
    target->setAutoFit(autoFit);
    return target;
}

// A 1440 x 720 scan whose points all lie at the range; reflectance a
// chequerboard crossing in the middle of pixel (360, 700). Blocks near it
// only.
Scene shellScene(double range)
{
    Scene scene;
    auto &s = scene.spec;
    s.rows = 720;
    s.cols = 1440;
    s.blockRows = 60;
    s.blockCols = 60;
    s.color = false;
    s.invalid = [](int, int) { return false; };
    const auto spec = s;
    s.point = [spec, range](int r, int c) { return featurefixture::rayOf(spec, r, c) * range; };
    // Each pixel's share of the bright quarters, the crossing at the centre
    // of pixel (360, 700).
    scene.refl = [](int r, int c) {
        const double fx = std::min(1.0, std::max(0.0, c + 1 - 700.5));
        const double fy = std::min(1.0, std::max(0.0, r + 1 - 360.5));
        return uchar(std::lround(20 + 210 * (fx * (1 - fy) + (1 - fx) * fy)));
    };
    scene.writeBlock = [](int r, int c) { return (r >= 300 && r < 420) && (c < 60 || (c >= 660 && c < 780)); };
    return scene;
}

} // namespace

// Single pixels come from the scan file: the pixel covering the position,
// columns taken around the seam; invalid pixels and unreadable files give
// nothing.
TEST(FeatureFindPickTest, SinglePoints)
{
    const ScanSpec s = smallSpec();
    const QString dir = kvtest::makeTempDir();
    auto scan = scanfixture::makeScan(dir, s);
    ASSERT_TRUE(scan);
    const auto task = FeatureFindTask::instance();
    const struct {
        QPointF at;
        int row, col; // -1: no point
    } cases[] = {
        {{5.5, 3.2}, 3, 5}, {{79.99, 59.99}, 59, 79}, {{-0.5, 10.0}, 10, 79},
        {{80.2, 10.0}, 10, 0}, {{25.0, 25.0}, -1, -1}, {{5.0, 60.0}, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.at.x()).arg(c.at.y()).toStdString());
        const cv::Mat p = task->getFast3dPoint(c.at, scan);
        if (c.row < 0) {
            EXPECT_TRUE(p.empty());
        } else {
            expectPoint(p, s, c.row, c.col);
        }
    }
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/scan.zrd")));
    EXPECT_TRUE(task->getFast3dPoint(QPointF(5.5, 3.2), scan).empty());
    EXPECT_TRUE(task->getFast3dPointPolygon(QPolygonF(QRectF(1, 1, 4, 4)), scan).empty());
}

// The points of a polygon, row by row: a rectangle gives its pixels (the
// pixels of its right and bottom edge lie outside), one over invalid pixels
// gives 4 x 0, and one across the seam its pixels from both ends.
TEST(FeatureFindPickTest, PolygonPoints)
{
    const ScanSpec s = smallSpec();
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), s);
    ASSERT_TRUE(scan);
    const auto task = FeatureFindTask::instance();

    const cv::Mat none = task->getFast3dPointPolygon(QPolygonF(QRectF(21, 21, 5, 5)), scan);
    EXPECT_EQ(none.rows, 4);
    EXPECT_EQ(none.cols, 0);

    const struct {
        QRectF rect;
        std::vector<int> cols;
    } cases[] = {
        {QRectF(50, 20, 4, 3), {50, 51, 52, 53}},
        {QRectF(-3, 10, 6, 4), {77, 78, 79, 0, 1, 2}},
        {QRectF(78, 40, 4, 2), {78, 79, 0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cols.front());
        const cv::Mat pts = task->getFast3dPointPolygon(QPolygonF(c.rect), scan);
        const int rows = int(c.rect.height());
        ASSERT_EQ(pts.rows, 4);
        ASSERT_EQ(pts.cols, rows * int(c.cols.size()));
        int k = 0;
        for (int r = 0; r < rows; ++r) {
            for (int col : c.cols) {
                expectPoint(pts.col(k++), s, int(c.rect.top()) + r, col);
            }
        }
    }

    // A triangle keeps the pixels inside it only.
    const QPolygonF triangle({QPointF(40, 40), QPointF(50, 40), QPointF(40, 50)});
    const cv::Mat tri = task->getFast3dPointPolygon(triangle, scan);
    EXPECT_GT(tri.cols, 40);
    EXPECT_LT(tri.cols, 70);
}

// The sub-pixel position of a point between two pixel directions: the
// offset towards the right neighbour lies in (0, 1) and is the fraction of
// the way; on the block's border no offset is added; in a block joined
// across the seam the column is given modulo the column count.
TEST(FeatureFindPickTest, SubPixelPosition)
{
    const ScanSpec s = smallSpec();
    const QString dir = kvtest::makeTempDir();
    ASSERT_TRUE(scanfixture::makeScan(dir, s));
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(dir + QStringLiteral("/scan.zrd")));
    reader.setDataTypes({1, 2, 3, 8});
    const auto task = FeatureFindTask::instance();
    const auto pointAt = [&s](double row, double col) {
        const cv::Vec3d d = featurefixture::rayOf(s, row, col) * s.range;
        return Mat((Mat(4, 1) << d[0], d[1], d[2], 1.0));
    };
    const struct {
        QRectF block;
        double row, col;         // where the point looks
        double wantRow, wantCol; // expected result
    } cases[] = {
        {QRectF(30, 40, 20, 10), 45.0, 40.3, 45.0, 40.3},
        {QRectF(30, 40, 20, 10), 44.0, 35.0 - 0.25, 44.0, 34.75},
        {QRectF(30, 40, 20, 10), 40.0, 41.4, 40.0, 41.0}, // first row: the border
        {QRectF(-5, 40, 10, 10), 45.0, 79.3, 45.0, 79.3},
        {QRectF(-5, 40, 10, 10), 45.0, 1.6, 45.0, 1.6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.col);
        const auto block = FeatureFindTask::readWrapped(reader, c.block, s.cols);
        ASSERT_TRUE(block);
        const Mat uv = task->findUVPrecise(block, pointAt(c.row, c.col));
        ASSERT_EQ(uv.rows, 3);
        // Within the 1 mm steps of the stored coordinates.
        EXPECT_NEAR(uv(0), c.wantCol, 2e-3);
        EXPECT_NEAR(uv(1), c.wantRow, 2e-3);
        EXPECT_EQ(uv(2), 1.0);
    }
}

// The target window is sized for 4 cm at the clicked point's distance and
// bounded by the grid's first row and column; without auto-fit the clicked
// point stays.
TEST(FeatureFindPickTest, TargetWindow)
{
    const struct {
        const char *what;
        double range;
        QPointF click;
        QRectF window;
    } cases[] = {
        {"far: 1 x 1", 10.0, QPointF(702, 358), QRectF(702, 358, 1, 1)},
        {"near: half 10, left edge at 0", 0.87, QPointF(3, 358), QRectF(0, 348, 21, 21)},
        {"very near: at most 41 x 41", 0.1, QPointF(700, 360), QRectF(680, 340, 41, 41)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Scene scene = shellScene(c.range);
        auto scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), scene);
        ASSERT_TRUE(scan);
        auto target = clickTarget(c.click.x(), c.click.y(), false);
        kvtest::LogCapture log;
        ASSERT_TRUE(FeatureFindTask::instance()->getFast3dTarget(scan, target));
        EXPECT_EQ(target->getProjectRect(), c.window);
        EXPECT_TRUE(log.contains(QStringLiteral("No AutoFit for Target activated")));
        expectPoint(target->getPosition(), scene.spec, int(c.click.y()), int(c.click.x()));
    }
}

// With auto-fit the target moves to the chequerboard's crossing: its
// window centred within a pixel of it, its point the chosen pixel's.
TEST(FeatureFindPickTest, TargetOnTheCrossing)
{
    const Scene scene = shellScene(1.5);
    auto scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), scene);
    ASSERT_TRUE(scan);
    for (const QPointF click : {QPointF(702, 358), QPointF(697, 362), QPointF(700, 360)}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(click.x()).arg(click.y()).toStdString());
        auto target = clickTarget(click.x(), click.y(), true);
        ASSERT_TRUE(FeatureFindTask::instance()->getFast3dTarget(scan, target));
        const QRectF rect = target->getProjectRect();
        EXPECT_EQ(rect.width(), 13.0);
        EXPECT_LE(std::abs(rect.center().x() - 700.5), 1.0);
        EXPECT_LE(std::abs(rect.center().y() - 360.5), 1.0);
        expectPoint(target->getPosition(), scene.spec, int(std::floor(rect.center().y())),
                    int(std::floor(rect.center().x())));
    }
}

// Failures: an index without reflectance, an invalid clicked pixel.
TEST(FeatureFindPickTest, TargetRefusals)
{
    ScanSpec s = smallSpec();
    s.refl = false;
    auto noRefl = scanfixture::makeScan(kvtest::makeTempDir(), s);
    ASSERT_TRUE(noRefl);
    auto target = clickTarget(5, 5, true);
    EXPECT_FALSE(FeatureFindTask::instance()->getFast3dTarget(noRefl, target));
    EXPECT_EQ(target->getProjectRect(), QRectF(4, 4, 3, 3));

    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), smallSpec());
    target = clickTarget(25, 25, true);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_FALSE(FeatureFindTask::instance()->getFast3dTarget(scan, target));
    EXPECT_TRUE(log.contains(QStringLiteral("Position not Valid:")));
}

// Without points the plane is fitted to the scan pixels inside its outline.
TEST(FeatureFindPickTest, PlaneFromItsOutline)
{
    Scene scene;
    auto &s = scene.spec;
    s.rows = 180;
    s.cols = 360;
    s.blockRows = 60;
    s.blockCols = 60;
    s.color = false;
    s.invalid = [](int, int) { return false; };
    const auto spec = s;
    // A floor 1.5 m below the scanner, walls at 10 m elsewhere.
    s.point = [spec](int r, int c) {
        const cv::Vec3d d = featurefixture::rayOf(spec, r, c);
        return d * (d[2] < -0.2 ? -1.5 / d[2] : 10.0);
    };
    auto scan = featurefixture::makeSceneScan(kvtest::makeTempDir(), scene);
    ASSERT_TRUE(scan);
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_PLANE));
    scan->addChild(plane);
    plane->setPolygon(QPolygonF(QRectF(100, 130, 20, 10)));
    ASSERT_TRUE(FeatureFindTask::instance()->fitPlane(plane, Mat(), 0.001, 5));
    const Mat p = plane->getPosition();
    EXPECT_NEAR(p(0), 0.0, 1e-9);
    EXPECT_NEAR(p(1), 0.0, 1e-9);
    EXPECT_NEAR(p(2), -1.0, 1e-9);
    EXPECT_NEAR(p(3), -1.5, 1e-9);

    // An outline over no valid pixel: nothing to fit.
    plane->setPolygon(QPolygonF(QRectF(100, 130, 20, 10).translated(0, 100)));
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_FALSE(FeatureFindTask::instance()->fitPlane(plane, Mat(), 0.001, 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Extract Points < 3:")));
    scan->removeChild(plane);
}

} // namespace kvt_task_FeatureFindTaskPickTest
