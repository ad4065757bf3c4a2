#include "task/PanoTask.h"

#include "task/PanoTestScans.h"

#include "LogCapture.h"
#include "MemoryFaults.h"
#include "PythonWith.h"
#include "container/ZrdTypes.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "index/ZRDx.h"
#include "pipeline/PipelineTestSupport.h"
#include "zrdx/ZRDxSource.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <optional>

namespace kvt_task_PanoTaskVirtualTest {

namespace {

using panotest::TestTask;

constexpr quint64 kRefl = qvdefs::SHEET_PANOREFLECTION, kColor = qvdefs::SHEET_PANOCOLOR,
                  kPoints = qvdefs::SHEET_PANOPOINTS;

// The room of the project script: walls, floor and ceiling of a box with a
// pillar and a table (x0, x1, y0, y1, z0, z1).
using Box = std::array<double, 6>;
const Box kRoom{-5.0, 5.0, -3.0, 3.0, 0.0, 3.0};
const Box kPillar{1.5, 2.1, -0.3, 0.3, 0.0, 3.0};
const Box kTable{-3.0, -1.5, 1.0, 2.0, 0.0, 0.75};

std::optional<double> hitBox(const cv::Vec3d &o, const cv::Vec3d &d, const Box &box)
{
    std::optional<double> best;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(d[axis]) < 1e-12) {
            continue;
        }
        for (const double plane : {box[size_t(2 * axis)], box[size_t(2 * axis + 1)]}) {
            const double t = (plane - o[axis]) / d[axis];
            if (t <= 1e-6) {
                continue;
            }
            const cv::Vec3d p = o + t * d;
            bool inside = true;
            for (int i = 0; i < 3; ++i) {
                if (i != axis && (p[i] < box[size_t(2 * i)] - 1e-6 || p[i] > box[size_t(2 * i + 1)] + 1e-6)) {
                    inside = false;
                }
            }
            if (inside && (!best || t < *best)) {
                best = t;
            }
        }
    }
    return best;
}

// Distance from o along the unit direction d to the first surface.
double rayDistance(const cv::Vec3d &o, const cv::Vec3d &d)
{
    double t = hitBox(o, d, kRoom).value_or(1e9);
    for (const Box &box : {kPillar, kTable}) {
        if (const auto h = hitBox(o, d, box)) {
            t = std::min(t, *h);
        }
    }
    return t;
}

struct RoomProject {
    QTemporaryDir dir;
    QString index;
    bool made = false;

    RoomProject()
    {
        const QString python = kvtest::pythonWith(QStringLiteral("sys"));
        if (python.isEmpty()) {
            return;
        }
        const QString out = panotest::run(python, {QStringLiteral(KV_ROOM_PROJECT_SCRIPT),
                                                   QStringLiteral(KV_ZRDCONVERTER_BIN), dir.path(),
                                                   QStringLiteral("Room"), QStringLiteral("180")});
        index = dir.path() + QStringLiteral("/Room_PointCloud/Room.zrdx");
        made = !out.isEmpty() && QFileInfo::exists(index);
    }
};

std::shared_ptr<ElementScan> virtualScan(const std::shared_ptr<zrd::ZRDx> &index, const cv::Vec3d &position,
                                         quint64 types)
{
    auto scan = std::make_shared<ElementScan>();
    scan->setType(qvdefs::TYPE_SCAN);
    scan->setZRDx(index);
    scan->setScanID(3);
    scan->setName(QStringLiteral("Room_V_3"));
    scan->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    scan->getUsedScans() = {0, 1, 2};
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    for (int i = 0; i < 3; ++i) {
        pose(i, 3) = position[i];
    }
    scan->setMotion(pose);
    scan->setPanoRows(90);
    scan->setPanoCols(180);
    scan->setRenderTypes(types);
    scan->setRangeMin(0.0);
    scan->setRangeMax(50.0);
    // Splats that close the surfaces between the source scans' points.
    scan->setPointSize(0.15);
    scan->setInputFiles({index->getFilePath()});
    scan->setOutputFile(QFileInfo(index->getFilePath()).absolutePath() + QStringLiteral("/Room_V_3.zrd"));
    return scan;
}

} // namespace

// A virtual scan inside the room, rendered from the three scans of the
// project: the ranges of its container are the room's distances along each
// pixel's ray, the scan index lists it and its preview is written.
TEST(PanoTaskVirtualTest, RendersTheRoomFromItsScans)
{
    RoomProject room;
    ASSERT_TRUE(room.made) << "room project not made (python3, scan converter)";
    auto index = std::make_shared<zrd::ZRDx>(room.index);
    const cv::Vec3d position(0.0, 0.5, 1.2);
    // The source scans carry reflectance only.
    auto scan = virtualScan(index, position, kRefl | kPoints);
    TestTask task;
    task.setScanSource(std::make_shared<ZRDxSource>());
    task.setElement(scan);
    task.start();
    task.wait();
    ASSERT_EQ(task.getErrorCode(), qvdefs::STATUSERROR_NONE);
    EXPECT_TRUE(task.getPanoViews().isEmpty());
    EXPECT_EQ(scan->getRangeMax(), 50.0);
    ASSERT_TRUE(QFileInfo::exists(scan->getOutputFile()));
    EXPECT_TRUE(index->isVirtual(3));
    const QString preview = index->getPreview(3, true);
    EXPECT_EQ(panotest::run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"), preview}),
              QStringLiteral("1000x500"));
    // The preview shows the rendered reflectance, not an empty colour image.
    EXPECT_GT(panotest::run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[mean]"), preview})
                  .toDouble(),
              1000.0);

    // Read back like any scan of the index.
    scan->setRegStatus(ElementScan::REG_VIRTUAL);
    const QList<cv::Mat> pano = task.getPano(scan, {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID});
    const cv::Mat_<double> X = pano.at(1), Y = pano.at(2), Z = pano.at(3);
    const cv::Mat_<uchar> valid = pano.at(8);
    ASSERT_EQ(X.rows, 90);
    ASSERT_EQ(X.cols, 180);
    // The room's distances along the point's ray and the rays up to n point
    // spacings (2 degrees, the source scans' step) beside it.
    auto encloses = [&position](const cv::Vec3d &p, int n) {
        const double range = cv::norm(p);
        const double theta = std::acos(p[2] / range), phi = std::atan2(p[1], p[0]);
        const double step = 2.0 * CV_PI / 180.0;
        double low = 1e9, high = 0.0;
        for (int i = -n; i <= n; ++i) {
            for (int j = -n; j <= n; ++j) {
                const double t = theta + i * step, f = phi + j * step;
                const cv::Vec3d d(std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t));
                const double e = rayDistance(position, d);
                low = std::min(low, e);
                high = std::max(high, e);
            }
        }
        return range >= low - 0.01 && range <= high + 0.01;
    };
    int points = 0, withinOne = 0, withinThree = 0;
    for (int r = 0; r < X.rows; ++r) {
        for (int c = 0; c < X.cols; ++c) {
            if (!valid(r, c)) {
                continue;
            }
            const cv::Vec3d p(X(r, c), Y(r, c), Z(r, c));
            ++points;
            withinOne += encloses(p, 1) ? 1 : 0;
            withinThree += encloses(p, 3) ? 1 : 0;
        }
    }
    EXPECT_GT(points, 90 * 180 * 85 / 100) << "the room surrounds the scan";
    // Drawn points lie where the pixel's ray meets the room, give or take
    // the source scans' spacing at edges; the hole filler's means on steep
    // surfaces (ceiling, floor) stay within three spacings.
    EXPECT_GE(withinOne, points * 94 / 100) << withinOne << " of " << points;
    EXPECT_GE(withinThree, points * 99 / 100) << withinThree << " of " << points;
}

TEST(PanoTaskVirtualTest, InputChecksFailBeforeAnythingChanges)
{
    QTemporaryDir dir;
    const auto scans = panotest::makeProject(dir.path(), {panotest::IndexedScan{}});
    ASSERT_EQ(scans.size(), 1);
    auto index = scans.first()->getZRDx();
    auto scan = virtualScan(index, cv::Vec3d(0, 0, 0), kRefl);
    // An old container of the scan that a failed check must leave.
    scan->setScanID(1);
    const QString old = dir.path() + QStringLiteral("/scan_1.zrd");
    ASSERT_TRUE(QFileInfo::exists(old));

    TestTask noSource;
    EXPECT_FALSE(noSource.createVirtualPano(scan));
    EXPECT_EQ(noSource.getErrorCode(), qvdefs::STATUSERROR_FETCH);

    TestTask refused;
    auto source = std::make_shared<pipelinetest::TestSource>();
    refused.setScanSource(source); // its openFiles answers 0
    EXPECT_FALSE(refused.createVirtualPano(scan));
    EXPECT_EQ(refused.getErrorCode(), qvdefs::STATUSERROR_FETCH);

    TestTask missingPhoto;
    missingPhoto.setScanSource(std::make_shared<ZRDxSource>());
    scan->setInputFiles({index->getFilePath()});
    scan->setBackgroundImage(dir.path() + QStringLiteral("/no_photo.jpg"));
    EXPECT_FALSE(missingPhoto.createVirtualPano(scan));
    EXPECT_EQ(missingPhoto.getErrorCode(), qvdefs::STATUSERROR_INPUTERROR);
    EXPECT_TRUE(QFileInfo::exists(old));
    EXPECT_EQ(scan->getRangeMax(), 50.0);
}

// Memory that runs out while the project's scans are decoded: the
// rendering fails saying so (the scans read so far would make a panorama
// with holes), and the panorama rendered before stays, its container and
// its index entry as they were, until a rendering succeeds.
TEST(PanoTaskVirtualTest, ScansThatRunOutOfMemoryFailTheRendering)
{
    RoomProject room;
    ASSERT_TRUE(room.made) << "room project not made (python3, scan converter)";
    auto index = std::make_shared<zrd::ZRDx>(room.index);
    auto scan = virtualScan(index, cv::Vec3d(0, 0.5, 1.2), kRefl | kPoints);
    TestTask first;
    first.setScanSource(std::make_shared<ZRDxSource>());
    ASSERT_TRUE(first.createVirtualPano(scan));
    const QString container = index->getScanFilePath(3);
    ASSERT_TRUE(QFileInfo::exists(container));
    QFile file(container);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rendered = file.readAll();
    file.close();

    // A few renderings in a row, each with readers and decoding rounds of its
    // own, so that a thread the fault misses shows within one run of the test.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        TestTask task;
        task.setScanSource(std::make_shared<ZRDxSource>());
        const long before = kvtest::ThreadMemoryFault::failures();
        bool done = true;
        {
            // The containers' decoding threads only, and only their
            // matrices: the readers' own threads keep the memory for their
            // event loops, so no reader falls back to decoding on the thread
            // that asks for a block, which the fault does not reach, and
            // every block runs out of memory whichever thread takes it and
            // however the threads are scheduled.
            const kvtest::ThreadMemoryFault fault({"zrd::RectLinear", "zrd decoding"},
                                                  kvtest::ThreadMemoryFault::MatrixAllocation);
            done = task.createVirtualPano(scan);
        }
        EXPECT_GT(kvtest::ThreadMemoryFault::failures(), before);
        EXPECT_FALSE(done);
        EXPECT_EQ(task.getErrorCode(), qvdefs::STATUSERROR_MEMORY);
        EXPECT_EQ(index->getScanFilePath(3), container);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == rendered);
        file.close();
        EXPECT_EQ(scan->getRangeMax(), 50.0);
    }

    // Rendered again under another name: the old container goes once the
    // new one is written.
    const QString renamed = QFileInfo(container).absolutePath() + QStringLiteral("/Room_V_again.zrd");
    scan->setOutputFile(renamed);
    TestTask again;
    again.setScanSource(std::make_shared<ZRDxSource>());
    EXPECT_TRUE(again.createVirtualPano(scan));
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(QFileInfo(index->getScanFilePath(3)).absoluteFilePath(), QFileInfo(renamed).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(container));
}

// Colour only over a photo: no scan points are read (range limit 0 while
// rendering, put back afterwards); the colour layer is the photo, blue first
// as in every scan's colour layer, its left column first, and the preview
// shows it red first. The stop of a second rendering leaves no entry.
TEST(PanoTaskVirtualTest, ColourOnlyAndStop)
{
    RoomProject room;
    ASSERT_TRUE(room.made) << "room project not made (python3, scan converter)";
    auto index = std::make_shared<zrd::ZRDx>(room.index);
    auto scan = virtualScan(index, cv::Vec3d(0, 0.5, 1.2), kColor);
    // Left half red, right half blue.
    QImage photo(180, 90, QImage::Format_RGB32);
    photo.fill(QColor(0, 0, 255));
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 90; ++x) {
            photo.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    const QString photoPath = room.dir.path() + QStringLiteral("/photo.png");
    ASSERT_TRUE(photo.save(photoPath));
    scan->setBackgroundImage(photoPath);
    TestTask task;
    task.setScanSource(std::make_shared<ZRDxSource>());
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_TRUE(task.createVirtualPano(scan));
    EXPECT_TRUE(log.contains(QStringLiteral("Render VPANO R|C|P: false true false")));
    EXPECT_TRUE(log.contains(QStringLiteral("MaxRange: 0")));
    EXPECT_EQ(scan->getRangeMax(), 50.0);
    EXPECT_TRUE(index->isVirtual(3));
    // The task's adapter is linked to nothing afterwards.
    EXPECT_TRUE(task.getSlaves().isEmpty());
    scan->setRegStatus(ElementScan::REG_VIRTUAL);
    const cv::Mat_<cv::Vec3b> colour = task.getPano(scan, {zrd::LAYER_COLOR}).at(zrd::LAYER_COLOR);
    ASSERT_EQ(colour.size(), cv::Size(180, 90));
    EXPECT_EQ(colour(45, 10), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(colour(45, 170), cv::Vec3b(255, 0, 0));
    const QImage preview(index->getPreview(3, true));
    ASSERT_EQ(preview.size(), QSize(1000, 500));
    EXPECT_EQ(QColor(preview.pixel(100, 250)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(preview.pixel(900, 250)), QColor(0, 0, 255));

    auto stopped = virtualScan(index, cv::Vec3d(0, 0.5, 1.2), kRefl | kPoints);
    stopped->setScanID(4);
    stopped->setName(QStringLiteral("Room_V_4"));
    stopped->setOutputFile(QFileInfo(index->getFilePath()).absolutePath() + QStringLiteral("/Room_V_4.zrd"));
    task.setTryStop(true);
    EXPECT_TRUE(task.createVirtualPano(stopped));
    EXPECT_TRUE(index->getScanElement(4).firstChildElement(QStringLiteral("FilePath")).isNull());
    EXPECT_FALSE(QFileInfo::exists(stopped->getOutputFile()));
    EXPECT_TRUE(task.getSlaves().isEmpty());
}

// Reflectance and colour without a photo come from the scans' points, also
// when the points were not asked for: the room's scans carry reflectance
// only, so the colour layer is that reflectance in grey, never black.
TEST(PanoTaskVirtualTest, ColourWithoutPhotoIsRenderedFromThePoints)
{
    RoomProject room;
    ASSERT_TRUE(room.made) << "room project not made (python3, scan converter)";
    auto index = std::make_shared<zrd::ZRDx>(room.index);
    auto scan = virtualScan(index, cv::Vec3d(0, 0.5, 1.2), kColor);
    TestTask task;
    task.setScanSource(std::make_shared<ZRDxSource>());
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_TRUE(task.createVirtualPano(scan));
    EXPECT_TRUE(log.contains(QStringLiteral("Render VPANO R|C|P: false true true")));
    EXPECT_EQ(scan->getRangeMax(), 50.0);
    scan->setRegStatus(ElementScan::REG_VIRTUAL);
    const QList<cv::Mat> pano = task.getPano(scan, {zrd::LAYER_COLOR, zrd::LAYER_VALID});
    const cv::Mat_<cv::Vec3b> colour = pano.at(zrd::LAYER_COLOR);
    const cv::Mat_<uchar> valid = pano.at(zrd::LAYER_VALID);
    ASSERT_EQ(colour.size(), cv::Size(180, 90));
    ASSERT_EQ(valid.size(), colour.size());
    int drawn = 0, grey = 0;
    for (int r = 0; r < colour.rows; ++r) {
        for (int c = 0; c < colour.cols; ++c) {
            const cv::Vec3b &p = colour(r, c);
            if (valid(r, c) && p != cv::Vec3b(0, 0, 0)) {
                ++drawn;
                grey += (p[0] == p[1] && p[1] == p[2]) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(drawn, 90 * 180 * 80 / 100);
    EXPECT_EQ(grey, drawn);
}

} // namespace kvt_task_PanoTaskVirtualTest
