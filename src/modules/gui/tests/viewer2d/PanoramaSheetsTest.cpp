// The panorama task's normals request and the panorama loader derive the
// same depth and normal sheets of a scan.
#include "viewer2d/ScanBackgroundLoader.h"

#include "PythonWith.h"
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "task/PanoTask.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace kvt_viewer2d_PanoramaSheetsTest {

using namespace qvdefs;

namespace {

class Task : public PanoTask
{
};

std::shared_ptr<ElementScan> scanA(const std::shared_ptr<zrd::ZRDx> &index)
{
    auto scan = std::make_shared<ElementScan>();
    scan->setType(TYPE_SCAN);
    scan->setZRDx(index);
    scan->setScanID(0);
    scan->setName(QStringLiteral("Scan_A"));
    int rows = 0, cols = 0;
    index->getRowColCount(0, rows, cols);
    scan->setPanoRows(rows);
    scan->setPanoCols(cols);
    return scan;
}

// The sheet over the panorama, rows in sheet order.
cv::Mat sheet(CImgCache &cache, quint64 id, int rows, int cols)
{
    cv::Mat m = cache.getRect(id, QRectF(0, 0, cols, rows), true,
                              cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
    if (!cache.isTopDown() && !m.empty()) {
        cv::flip(m, m, 0);
    }
    return m;
}

TEST(PanoramaSheetsTest, TaskNormalsEqualTheLoaders)
{
    QTemporaryDir dir;
    const QString python = kvtest::pythonWith(QStringLiteral("sys"));
    ASSERT_FALSE(python.isEmpty());
    QProcess p;
    p.start(python, {QStringLiteral(KV_GUI_ROOM_PROJECT_SCRIPT), QStringLiteral(KV_GUI_ZRDCONVERTER_BIN), dir.path(),
                     QStringLiteral("Room"), QStringLiteral("180")});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    auto index = std::make_shared<zrd::ZRDx>(dir.path() + QStringLiteral("/Room_PointCloud/Room.zrdx"));

    // The loader, as a panorama view runs it for the "Normal" layer (the view
    // has had the validity read when it opened the scan).
    auto loaderScan = scanA(index);
    auto loaderCache = CImgCacheFactory::getInstance()->createCache();
    loaderCache->setTopDown(1);
    ScanBackgroundLoader loader;
    loader.setImageCache(loaderCache);
    loader.setScan(loaderScan);
    loader.setSheets(SHEET_PANOVALID | SHEET_PANONORMALS);
    loader.start();
    ASSERT_TRUE(loader.wait(QDeadlineTimer(60000)));

    // The task, on a scan element of its own.
    auto taskScan = scanA(index);
    Task task;
    PanoTask::ScanContext context;
    ASSERT_TRUE(task.createNormals(taskScan, context));
    ASSERT_TRUE(context.imageCache);

    const int rows = int(loaderScan->getPanoRows()), cols = int(loaderScan->getPanoCols());
    ASSERT_GT(rows * cols, 0);
    const cv::Mat loaderDepth = sheet(*loaderCache, SHEET_PANODEPTH, rows, cols);
    const cv::Mat taskDepth = sheet(*context.imageCache, SHEET_PANODEPTH, rows, cols);
    ASSERT_EQ(loaderDepth.type(), CV_64FC1);
    ASSERT_EQ(loaderDepth.size(), cv::Size(cols, rows));
    EXPECT_EQ(cv::norm(loaderDepth, taskDepth, cv::NORM_INF), 0.0);

    const cv::Mat loaderNormals = sheet(*loaderCache, SHEET_PANONORMALS, rows, cols);
    const cv::Mat taskNormals = sheet(*context.imageCache, SHEET_PANONORMALS, rows, cols);
    ASSERT_EQ(loaderNormals.type(), CV_32FC3);
    ASSERT_EQ(taskNormals.type(), CV_32FC3);
    ASSERT_EQ(taskNormals.size(), loaderNormals.size());
    // The loader's tangents span 0.1 m, the task's 0.05 m: where both walks
    // reach the same neighbours (nearly everywhere on this scan) the bytes
    // are equal, elsewhere the normals of the flat faces agree to rounding.
    int differ = 0, normalsSet = 0;
    double worst = 0.0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const cv::Vec3f a = loaderNormals.at<cv::Vec3f>(y, x), b = taskNormals.at<cv::Vec3f>(y, x);
            normalsSet += a != cv::Vec3f(0, 0, 0);
            if (a == b) {
                continue;
            }
            ++differ;
            ASSERT_NE(a, cv::Vec3f(0, 0, 0)) << x << " " << y;
            ASSERT_NE(b, cv::Vec3f(0, 0, 0)) << x << " " << y;
            worst = std::max(worst, std::acos(std::min(1.0, double(a.dot(b)))) * 180.0 / M_PI);
        }
    }
    EXPECT_GT(normalsSet, rows * cols / 2);
    EXPECT_LT(differ, rows * cols / 50);
    EXPECT_LT(worst, 0.5);
}

} // namespace

} // namespace kvt_viewer2d_PanoramaSheetsTest
