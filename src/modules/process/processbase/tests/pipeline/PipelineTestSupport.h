#pragma once

// Pieces shared by the dataflow tests: an in-process scan source, a virtual
// scan element and a component that records what reaches it.

#include "block/ScanLineBlock.h"
#include "elements/ElementScan.h"
#include "pipeline/CBase.h"
#include "pipeline/CCommand.h"
#include "pipeline/CCommandScanData.h"
#include "reader/ScanSource.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <functional>
#include <memory>

namespace pipelinetest {

// A scan source whose scans are described by the test. Each scan delivers
// `blocks` blocks of one row of `cols` samples; block k covers row k and
// carries k in X. Every call the provider relies on is written to `calls`.
class TestSource : public ScanSource
{
public:
    struct Scan
    {
        cv::Mat motion = cv::Mat::eye(4, 4, CV_64F); // empty: no pose
        int openCode = 0;
        int blocks = 2;
        int cols = 4;
        int memoryErrorAt = -1; // block whose read reports a memory error
        bool emptyX = false;    // the first block comes without points
    };

    QMap<int, Scan> scans;
    QStringList calls;
    // Called before block k of a scan is read.
    std::function<void(int scan, int k)> beforeRead;

    void setManager(std::shared_ptr<ScanReaderPlugInManager>) override {}
    bool isReader() override { return true; }
    void start() override {}
    QStringList getExtensions() override { return {QStringLiteral("tst")}; }
    QString getName() override { return QStringLiteral("test"); }
    int getType() override { return 9; }
    bool isAvailable(int) override { return true; }
    int getScanCount() override { return scans.size(); }
    QString getScanName(int scan) override { return QStringLiteral("S%1").arg(scan); }
    QString getScanInfo(int scan) override { return QStringLiteral("info %1").arg(scan); }
    void getScanSize(int scan, int &rows, int &cols) override
    {
        rows = scans.value(scan).blocks;
        cols = scans.value(scan).cols;
    }
    void getScanMotion(int scan, cv::Mat &motion) override { motion = scans.value(scan).motion.clone(); }
    double getMinRange(int) override { return 0.25; }
    int openScan(int scan) override
    {
        record(QStringLiteral("open %1").arg(scan));
        next[scan] = 0;
        return scans.value(scan).openCode;
    }
    void endRead() override { record(QStringLiteral("endRead")); }
    void closeScan(int scan) override { record(QStringLiteral("close %1").arg(scan)); }
    int readBlock(int scan, std::shared_ptr<zrd::ScanLineBlock> &block) override
    {
        const Scan s = scans.value(scan);
        const int k = next[scan]++;
        if (beforeRead) {
            beforeRead(scan, k);
        }
        if (k >= s.blocks) {
            block.reset();
            return READ_END;
        }
        block->startRow = block->endRow = k;
        block->startCol = 0;
        block->endCol = s.cols - 1;
        if (!s.emptyX) {
            block->X = cv::Mat_<double>(1, s.cols, double(k));
            block->Y = cv::Mat_<double>(1, s.cols, double(scan));
            block->Z = cv::Mat_<double>(1, s.cols, 1.0);
            block->valid = cv::Mat_<uchar>(1, s.cols, uchar(1));
        }
        return k == s.memoryErrorAt ? 0x4000 : 0;
    }

private:
    void record(const QString &call)
    {
        QMutexLocker lock(&mutex);
        calls << call;
    }
    QMutex mutex;
    QMap<int, int> next;
};

// A virtual scan at a position, made of the listed scans.
inline std::shared_ptr<ElementScan> virtualScan(const QList<qint64> &used, cv::Vec3d at = {0, 0, 0},
                                                double rangeMax = 100.0)
{
    auto scan = std::make_shared<ElementScan>();
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 3) = at[0];
    pose(1, 3) = at[1];
    pose(2, 3) = at[2];
    scan->setMotion(pose);
    scan->getUsedScans() = used;
    scan->setRangeMax(rangeMax);
    return scan;
}

inline cv::Mat poseAt(double x, double y, double z)
{
    cv::Mat pose = cv::Mat::eye(4, 4, CV_64F);
    pose.at<double>(0, 3) = x;
    pose.at<double>(1, 3) = y;
    pose.at<double>(2, 3) = z;
    return pose;
}

// Takes every command it is given; keeps the blocks of scan-data commands.
class BlockSink : public CBase
{
public:
    BlockSink() : CBase(1) {}
    bool compute(std::shared_ptr<CCommand> command) override
    {
        QMutexLocker lock(&m_mutex);
        if (auto data = std::dynamic_pointer_cast<CCommandScanData>(command)) {
            blocks.append(data->block);
        } else {
            ++others;
        }
        return true;
    }
    QList<std::shared_ptr<zrd::ScanLineBlock>> blocks;
    int others = 0;
};

} // namespace pipelinetest
