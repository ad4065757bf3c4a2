#pragma once

#include "pipeline/CBase.h"
#include "status/CStatusAdapter.h"

#include <QList>
#include <QMutex>
#include <QThread>

#include <memory>

class ScanSource;
namespace zrd {
class ScanLineBlock;
}

// Source of the virtual-panorama dataflow: on its own thread it opens the
// scans the virtual scan (its element) is made of, nearest first, reads them
// block by block through the scan source and sends every block downstream as
// a scan-data command. A scan that cannot be opened still sends one empty
// block with the open-failure flag (lastBlock), so downstream sees every scan.
//
// Progress ("Scan k of n") and error codes go through the status adapter,
// which the driver links below its task; try-stop arrives the same way and
// is tested before each scan and each block.
class CScanProvider : public CBase, public CStatusAdapter, public QThread
{
public:
    // Result codes of readScan besides the scan source's own.
    enum : int {
        READ_NO_MORE = 0x2000,
        READ_MEMORY_ERROR = 0x4000,
    };

    CScanProvider();
    ~CScanProvider() override;

    void setScanSource(std::shared_ptr<ScanSource> source);
    std::shared_ptr<ScanSource> getScanSource() const { return m_scanSource; }
    qint64 getCurrentScanId() const { return m_currentScanId.load(); }

    // The provider takes no input: logs the command's kind.
    bool compute(std::shared_ptr<CCommand> command) override;

    // The used scans that have a pose, by distance of their position from
    // the virtual scan's position; equal distances by scan id.
    QList<qint64> optimalOrder();
    // Reads the next block of the current scan into a new block. Returns
    // READ_NO_MORE at the end of the scan (or for a block without points),
    // READ_MEMORY_ERROR (also set as error code) when the source ran out of
    // memory, otherwise the source's code. row and col are not changed.
    int readScan(int &row, int &col, std::shared_ptr<zrd::ScanLineBlock> &block);
    // Waits (1 ms steps) until every output can take a command, then sends
    // the block as a scan-data command. False when a stop request ended the
    // wait and the block was dropped.
    bool submitBlock(std::shared_ptr<zrd::ScanLineBlock> block);

protected:
    void run() override;

private:
    bool stopRequested() const { return isTryStop() || isInterruptionRequested(); }

    std::shared_ptr<ScanSource> m_scanSource;
    std::atomic<qint64> m_currentScanId{-1};
};
