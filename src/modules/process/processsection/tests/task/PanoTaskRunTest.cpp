#include "task/PanoTask.h"

#include "task/PanoTestScans.h"

#include "LogCapture.h"
#include "defs/SheetTypes.h"
#include "elements/ElementTransform.h"
#include "io/ImageFiles.h"
#include "memory/AvailableMemory.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace kvt_task_PanoTaskRunTest {

namespace {

using panotest::IndexedScan;
using panotest::TestTask;

constexpr quint64 kRefl = qvdefs::SHEET_PANOREFLECTION, kColor = qvdefs::SHEET_PANOCOLOR,
                  kValid = qvdefs::SHEET_PANOVALID, kPoints = qvdefs::SHEET_PANOPOINTS;
constexpr qint64 kGiB = 1024ll * 1024 * 1024;

// Puts the system's memory figure back at the end of a test.
struct MemoryOverride {
    explicit MemoryOverride(qint64 bytes) { processmem::setAvailableMemoryOverride(bytes); }
    ~MemoryOverride() { processmem::setAvailableMemoryOverride(-1); }
};

std::shared_ptr<ElementScan> sized(qint64 rows, qint64 cols, quint64 types, int status = ElementScan::REG_REGISTERED)
{
    auto scan = std::make_shared<ElementScan>();
    scan->setPanoRows(rows);
    scan->setPanoCols(cols);
    scan->setRenderTypes(types);
    scan->setRegStatus(status);
    return scan;
}

scanfixture::ScanSpec runSpec()
{
    scanfixture::ScanSpec s;
    s.rows = 20;
    s.cols = 40;
    s.blockRows = 10;
    s.blockCols = 20;
    return s;
}

std::shared_ptr<Element> groupOf(const QList<std::shared_ptr<ElementScan>> &scans)
{
    auto group = std::make_shared<ElementTransform>();
    for (const auto &scan : scans) {
        group->addChild(scan);
    }
    return group;
}

} // namespace

// Two panoramas of the largest scan must fit into the free memory per
// worker; the bytes per pixel follow the channels asked for.
TEST(PanoTaskRunTest, WorkersFitIntoMemory)
{
    struct Case {
        int scans;
        quint64 types;
        int status;
        int threads;
        qint64 memory;
        int workers;
    } cases[] = {
        {10, kRefl | kColor, ElementScan::REG_REGISTERED, 8, 16 * kGiB, 8},
        // 4 + 1 + 3 x 8 + 3 x 8 bytes: 1.568 GB per panorama.
        {10, kRefl | kColor | kPoints, ElementScan::REG_REGISTERED, 8, 16 * kGiB, 5},
        // Virtual scans to render: the renderer's 32 bytes per pixel.
        {10, kRefl, ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED, 16, 16 * kGiB, 8},
        {10, kRefl | kColor, ElementScan::REG_REGISTERED, 8, 255999999, 1},
        {3, kRefl | kColor, ElementScan::REG_REGISTERED, 8, 16 * kGiB, 3},
        {10, kRefl | kColor, ElementScan::REG_REGISTERED, 2, 16 * kGiB, 2},
        {10, kRefl | kColor, ElementScan::REG_REGISTERED, 8, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.scans << " scans, types " << k.types << ", " << k.memory << " bytes");
        QList<std::shared_ptr<ElementScan>> scans;
        for (int i = 0; i < k.scans; ++i) {
            // The largest scan decides.
            scans.append(i == 4 ? sized(4000, 8000, k.types, k.status) : sized(1000, 2000, k.types, k.status));
        }
        EXPECT_EQ(PanoTask::workerCount(scans, k.threads, k.memory), k.workers);
    }
}

// An all-scans run with injected memory: ten scans on eight workers, each
// saved under its own path with its own channels (never another scan's).
TEST(PanoTaskRunTest, AllScansOfAGroupRunInParallelWithoutMixing)
{
    QTemporaryDir dir;
    QList<IndexedScan> specs;
    for (int i = 0; i < 10; ++i) {
        specs.append(IndexedScan{runSpec()});
    }
    const auto scans = panotest::makeProject(dir.path(), specs);
    ASSERT_EQ(scans.size(), 10);
    QStringList outputs;
    for (const auto &scan : scans) {
        scan->setRenderTypes(kRefl | kColor);
        outputs << dir.path() + QStringLiteral("/%1.png").arg(scan->getName());
    }
    MemoryOverride memory(16 * kGiB);
    TestTask task;
    task.setNumThreads(8);
    task.setOutputFiles(outputs);
    task.setElement(groupOf(scans));
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    task.start();
    task.wait();
    EXPECT_TRUE(log.contains(QStringLiteral("PanoTask: 10 scans on 8 workers")));
    EXPECT_EQ(task.getErrorCode(), qvdefs::STATUSERROR_NONE);
    EXPECT_TRUE(task.getPanoViews().isEmpty()) << "worker results stay with their workers";
    EXPECT_FALSE(task.getElement());
    QString text;
    float progress = 0, maximum = 0;
    task.getStatus(text, progress, maximum);
    EXPECT_EQ(text, QStringLiteral("Panorama 10 of 10"));
    EXPECT_EQ(progress, 10.0f);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        cv::Mat saved;
        ASSERT_TRUE(cv::imreadUni(outputs.at(i), saved));
        ASSERT_EQ(saved.size(), cv::Size(40, 20));
        ASSERT_EQ(saved.type(), CV_8UC3);
        for (int r = 0; r < 20; ++r) {
            for (int c = 0; c < 40; ++c) {
                // The colour channel holds blue first; the picture file and
                // its reader hold red first.
                const cv::Vec3b bgr = panotest::colorOf(i + 1, r, c);
                ASSERT_EQ(saved.at<cv::Vec3b>(r, c), cv::Vec3b(bgr[2], bgr[1], bgr[0])) << r << " " << c;
            }
        }
    }
}

TEST(PanoTaskRunTest, OneScanKeepsItsChannels)
{
    QTemporaryDir dir;
    const auto scans = panotest::makeProject(dir.path(), {IndexedScan{runSpec()}, IndexedScan{runSpec()}});
    ASSERT_EQ(scans.size(), 2);
    auto scan = scans.at(1);
    // A virtual scan that has its container is read like any other.
    scan->setRegStatus(ElementScan::REG_VIRTUAL);
    scan->setRenderTypes(kRefl | kPoints);
    TestTask task;
    task.setOverlapAngle(0.0);
    const QString out = dir.path() + QStringLiteral("/one.png");
    task.setOutputFiles({out});
    task.setElement(scan);
    task.start();
    task.wait();
    const auto views = task.getPanoViews();
    QList<quint64> filled;
    for (auto it = views.begin(); it != views.end(); ++it) {
        if (!it.value().empty()) {
            filled.append(it.key());
        }
    }
    // Saving looked for colour too and left an empty entry for it.
    EXPECT_EQ(filled, (QList<quint64>{kRefl, kValid, kPoints}));
    EXPECT_EQ(views.value(kRefl).at<uchar>(3, 7), panotest::reflOf(2, 3, 7));
    QString text;
    float progress = 0, maximum = 0;
    task.getStatus(text, progress, maximum);
    EXPECT_EQ(text, QStringLiteral("Panorama 1 of 1"));
    EXPECT_TRUE(QFileInfo::exists(out));

    // One path for three scans: nothing saved.
    QTemporaryDir three;
    const auto group =
        panotest::makeProject(three.path(), {IndexedScan{runSpec()}, IndexedScan{runSpec()}, IndexedScan{runSpec()}});
    for (const auto &s : group) {
        s->setRenderTypes(kRefl);
    }
    const QString single = three.path() + QStringLiteral("/single.png");
    task.setOutputFiles({single});
    task.setElement(groupOf(group));
    task.start();
    task.wait();
    EXPECT_FALSE(QFileInfo::exists(single));

    // No element: nothing runs, the status keeps its reset values.
    task.start();
    task.wait();
    EXPECT_EQ(task.getErrorCode(), qvdefs::STATUSERROR_NONE);
}

// A stop during an all-scans run: no further scan starts and the run ends
// with code 16.
TEST(PanoTaskRunTest, StopEndsTheRunInterrupted)
{
    QTemporaryDir dir;
    QList<IndexedScan> specs;
    for (int i = 0; i < 4; ++i) {
        specs.append(IndexedScan{runSpec()});
    }
    const auto scans = panotest::makeProject(dir.path(), specs);
    ASSERT_EQ(scans.size(), 4);
    QStringList outputs;
    for (const auto &scan : scans) {
        scan->setRenderTypes(kRefl);
        outputs << dir.path() + QStringLiteral("/%1.png").arg(scan->getName());
    }
    TestTask task;
    task.setNumThreads(1);
    task.setOutputFiles(outputs);
    task.setElement(groupOf(scans));
    task.afterWrite = [&task] { task.setTryStop(true); };
    task.start();
    task.wait();
    EXPECT_EQ(task.getErrorCode(), qvdefs::JOB_INTERRUPTED);
    EXPECT_TRUE(QFileInfo::exists(outputs.at(0)));
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(QFileInfo::exists(outputs.at(i))) << i;
    }
    EXPECT_FALSE(task.isTryStop());
}

} // namespace kvt_task_PanoTaskRunTest
