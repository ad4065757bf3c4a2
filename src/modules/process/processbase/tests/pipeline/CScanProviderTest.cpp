/*
 * Runs a scan provider against an in-process source and checks which blocks it sends, in which
 * order, and how it treats scans that fail. A rig connects source, provider and recording sink; a
 * test describes the scans, lets the provider thread run to its end and then compares the blocks
 * received with the calls the source recorded. Failures are injected through the scan
 * descriptions, and a stop through a callback made before each read.
 */
#include "pipeline/CScanProvider.h"

#include "PipelineTestSupport.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace kvt_pipeline_CScanProviderTest {

using namespace pipelinetest;

namespace {

struct Rig
{
    std::shared_ptr<TestSource> source = std::make_shared<TestSource>();
    std::shared_ptr<CScanProvider> provider = std::make_shared<CScanProvider>();
    std::shared_ptr<BlockSink> sink = std::make_shared<BlockSink>();

    explicit Rig(std::shared_ptr<ElementScan> element)
    {
        provider->setElement(element);
        provider->setScanSource(source);
        provider->addOutput(sink);
    }
    void run()
    {
        provider->start();
        // wait() returns after the thread has ended, which is why the tests can read the sink's
        // blocks and the source's calls without a lock.
        provider->wait();
    }
    // (scan id, first row) of every block received; -1 rows for blocks
    // without points.
    QList<QPair<qint64, int>> received() const
    {
        QList<QPair<qint64, int>> out;
        for (const auto &b : sink->blocks) {
            out.append({b->scanId, b->X.empty() ? -1 : b->startRow});
        }
        return out;
    }
};

} // namespace

TEST(CScanProviderTest, OptimalOrderSortsByDistanceKeepingTies)
{
    // Virtual scan at (10, 0, 0): scan 7 has no pose, 5 and 2 lie 5 away,
    // 9 lies 1 away.
    Rig rig(virtualScan({7, 5, 2, 9}, {10, 0, 0}));
    rig.source->scans[7].motion = cv::Mat();
    rig.source->scans[5].motion = poseAt(13, 4, 0);
    rig.source->scans[2].motion = poseAt(10, 0, 5);
    rig.source->scans[9].motion = poseAt(11, 0, 0);
    kvtest::LogCapture log;
    // Offsets from the virtual scan are (3, 4, 0) for scan 5 and (0, 0, 5) for scan 2, both of
    // length 5. The tie comes out as 2 before 5, the reverse of their places in the used list, and
    // scan 7 is left out for want of a pose.
    EXPECT_EQ(rig.provider->optimalOrder(), (QList<qint64>{9, 2, 5}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("For Scan: (9, 2, 5)"))) << log.text().toStdString();

    Rig empty(virtualScan({}));
    EXPECT_TRUE(empty.provider->optimalOrder().isEmpty());
}

TEST(CScanProviderTest, RangeZeroSendsOneEmptyBlockOnly)
{
    Rig rig(virtualScan({1, 2}, {0, 0, 0}, 0.0));
    // Indexing the map inserts a scan with default values. Both scans could thus be read, and the
    // empty call list below shows that neither was opened.
    rig.source->scans[1];
    rig.source->scans[2];
    rig.run();
    ASSERT_EQ(rig.sink->blocks.size(), 1);
    const auto &b = *rig.sink->blocks.first();
    EXPECT_EQ(b.scanId, 0);
    EXPECT_EQ(b.scanRows, 1);
    EXPECT_EQ(b.scanCols, 1);
    for (const cv::Mat &m : {cv::Mat(b.X), cv::Mat(b.Y), cv::Mat(b.Z), cv::Mat(b.refl), cv::Mat(b.valid)}) {
        EXPECT_EQ(m.size(), cv::Size(1, 1));
        EXPECT_EQ(cv::countNonZero(m), 0);
    }
    EXPECT_EQ(b.color.size(), cv::Size(1, 1));
    EXPECT_TRUE(rig.source->calls.isEmpty());
}

TEST(CScanProviderTest, ScansThatDoNotOpenSendOneFlaggedBlockAndTheNextFollows)
{
    Rig rig(virtualScan({1, 2, 3, 4}));
    for (int id = 1; id <= 4; ++id) {
        // Distances 1 to 4 from the origin make the reading order equal to the order of the ids.
        rig.source->scans[id].motion = poseAt(id, 0, 0);
    }
    rig.source->scans[1].openCode = ScanSource::OPEN_SCAN_SKIP;
    rig.source->scans[2].openCode = ScanSource::OPEN_SCAN_NO_MEMORY;
    // This scan opens normally and fails only when its first block arrives without points, so
    // unlike the two before it, it has to be ended and closed.
    rig.source->scans[3].emptyX = true;
    kvtest::LogCapture log;
    rig.run();

    // Scans 1 and 2 each leave one block without points, scan 3 leaves none, and scan 4 delivers
    // its default two rows.
    EXPECT_EQ(rig.received(), (QList<QPair<qint64, int>>{{1, -1}, {2, -1}, {4, 0}, {4, 1}}));
    EXPECT_TRUE(rig.sink->blocks[0]->lastBlock);
    EXPECT_TRUE(rig.sink->blocks[1]->lastBlock);
    EXPECT_FALSE(rig.sink->blocks[2]->lastBlock);
    EXPECT_EQ(rig.sink->blocks[0]->scanName, QStringLiteral("S1"));
    // A scan whose first block has no points is still ended, in this order.
    EXPECT_EQ(rig.source->calls, (QStringList{"open 1", "open 2", "open 3", "endRead", "close 3", "open 4",
                                              "endRead", "close 4"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Read error to open scan 1 Code: 1024")));
    EXPECT_TRUE(log.contains(QStringLiteral("Mem error to open scan 2 Code: 32768")));
    EXPECT_TRUE(log.contains(QStringLiteral("Scan 4 of 4 (S4 - 2x4) loaded")));
    // Scans that do not open are logged but leave the error code at 0.
    EXPECT_EQ(rig.provider->getErrorCode(), 0u);

    QString text;
    float progress = 0;
    float maximum = 0;
    rig.provider->getStatus(text, progress, maximum);
    EXPECT_EQ(text, QStringLiteral("Scan 4 of 4"));
    // Failed scans count as progress too, so the status reaches 4 of 4 although one scan was
    // delivered.
    EXPECT_EQ(progress, 4.0f);
    EXPECT_EQ(maximum, 4.0f);
}

TEST(CScanProviderTest, MemoryErrorIsReportedAndReadingGoesOn)
{
    Rig rig(virtualScan({3, 8}, {0, 0, 0}, 40.0));
    rig.source->scans[3].blocks = 3;
    // The source fills block 1 as usual and returns 0x4000 with it; the block is still passed on,
    // and the code reaches both the provider and its master.
    rig.source->scans[3].memoryErrorAt = 1;
    rig.source->scans[8].motion = poseAt(5, 0, 0);
    CStatusAdapter task;
    CStatusAdapter::link(&task, rig.provider.get());
    rig.run();
    CStatusAdapter::unlink(rig.provider.get());

    EXPECT_EQ(rig.received(), (QList<QPair<qint64, int>>{{3, 0}, {3, 1}, {3, 2}, {8, 0}, {8, 1}}));
    EXPECT_EQ(rig.provider->getErrorCode() & 0x4000u, 0x4000u);
    EXPECT_EQ(task.getErrorCode() & 0x4000u, 0x4000u);

    const auto &b = *rig.sink->blocks[1];
    // The largest range comes from the virtual scan element, the smallest from the source, and the
    // 3 x 4 size from the scan description.
    EXPECT_EQ(b.maxRange, 40.0);
    EXPECT_EQ(b.minRange, 0.25);
    EXPECT_EQ(b.sourceType, 9);
    EXPECT_EQ(b.scanInfo, QStringLiteral("info 3"));
    EXPECT_TRUE(b.organised);
    EXPECT_EQ(b.scanRows, 3);
    EXPECT_EQ(b.scanCols, 4);
    // The comparison gives a mask that is nonzero where elements differ, so a count of 0 means the
    // pose is exactly the identity.
    EXPECT_EQ(cv::countNonZero(cv::Mat(b.motion) != cv::Mat::eye(4, 4, CV_64F)), 0);
}

TEST(CScanProviderTest, TryStopBeforeABlockEndsTheScan)
{
    Rig rig(virtualScan({1, 2}));
    rig.source->scans[1].blocks = 5;
    rig.source->scans[2].motion = poseAt(3, 0, 0);
    CScanProvider *provider = rig.provider.get();
    // The raw pointer keeps the source's callback from owning the provider, which itself holds the
    // source. The stop is set while block 1 is being read; the source still returns that block,
    // but the provider does not send it.
    rig.source->beforeRead = [provider](int, int k) {
        if (k == 1) {
            provider->setTryStop(true);
        }
    };
    rig.run();
    EXPECT_EQ(rig.received(), (QList<QPair<qint64, int>>{{1, 0}}));
    // Even after a stop the open scan is ended and closed, and scan 2 is never opened.
    EXPECT_EQ(rig.source->calls, (QStringList{"open 1", "endRead", "close 1"}));
}

} // namespace kvt_pipeline_CScanProviderTest
