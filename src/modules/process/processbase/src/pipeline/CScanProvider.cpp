/*
 * Turns the used scans of a virtual scan into a stream of blocks. run takes the order from
 * optimalOrder, opens one scan at a time and alternates readScan and submitBlock until the scan
 * ends or a stop is requested. m_currentScanId carries the scan from run to readScan, so it must
 * be set before a block is read. The element and the scan source are read without a lock and
 * belong in place before the thread starts.
 */
#include "pipeline/CScanProvider.h"

#include "block/ScanLineBlock.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "memory/AvailableMemory.h"
#include "pipeline/CCommand.h"
#include "pipeline/CCommandScanData.h"
#include "reader/ScanSource.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Providers feeding one dispatcher check its room and queue as one step;
// otherwise two of them could both see the last free place and overfill it.
QMutex &submitMutex()
{
    // One mutex serves all providers in the process, including those that feed different
    // dispatchers.
    static QMutex mutex;
    return mutex;
}

// The translation of a 4x4 (at least 3x4) pose; false when it has none.
bool translationOf(const cv::Mat &pose, cv::Vec3d &t)
{
    // On failure t keeps its old value; optimalOrder relies on this for its default position.
    if (pose.empty() || pose.rows < 3 || pose.cols < 4 || pose.channels() != 1) {
        return false;
    }
    cv::Mat_<double> m;
    pose.convertTo(m, CV_64F);
    t = cv::Vec3d(m(0, 3), m(1, 3), m(2, 3));
    return true;
}

} // namespace

CScanProvider::CScanProvider() : CBase(TypeScanProvider) {}

CScanProvider::~CScanProvider()
{
    // The request must come before the wait, or the wait would last until every scan is read. run
    // uses members of this object, so the thread has to end before they are destroyed.
    requestInterruption();
    wait();
}

void CScanProvider::setScanSource(std::shared_ptr<ScanSource> source)
{
    m_scanSource = std::move(source);
}

bool CScanProvider::compute(std::shared_ptr<CCommand> command)
{
    qDebug() << "CScanProvider::compute"
             << "CMD Type: " << (command ? command->getKind() : -1);
    return true;
}

QList<qint64> CScanProvider::optimalOrder()
{
    TicTocHelper timer(QStringLiteral("Optimal Order"));
    auto processable = std::dynamic_pointer_cast<ElementProcessable>(getElement());
    if (!processable || !m_scanSource) {
        return QList<qint64>();
    }
    const QList<qint64> ids = processable->getUsedScans();
    if (ids.isEmpty()) {
        return ids;
    }
    // The origin stays the reference point when the element is no ElementScan or its pose has no
    // translation.
    cv::Vec3d p0(0.0, 0.0, 0.0);
    if (auto scan = std::dynamic_pointer_cast<ElementScan>(getElement())) {
        translationOf(scan->getMotion(), p0);
    }
    // (distance, id): sorting the pairs keeps every id and orders equal
    // distances by id.
    std::vector<std::pair<double, qint64>> byDistance;
    byDistance.reserve(size_t(ids.size()));
    for (qint64 id : ids) {
        // A new matrix for each scan keeps the previous scan's pose from being taken for this one.
        cv::Mat motion;
        m_scanSource->getScanMotion(int(id), motion);
        cv::Vec3d pk;
        if (!translationOf(motion, pk)) {
            continue; // a scan without a pose is not read
        }
        byDistance.emplace_back(cv::norm(pk - p0), id);
    }
    // With p0 at the origin, scan 7 at (3,4,0), scan 2 at (0,5,0) and scan 9 at (1,0,0) have
    // distances 5, 5 and 1, so the order is 9, 2, 7.
    std::sort(byDistance.begin(), byDistance.end());
    QList<qint64> result;
    QStringList written;
    for (const auto &entry : byDistance) {
        result.append(entry.second);
        written << QString::number(entry.second);
    }
    qDebug().noquote() << QStringLiteral("For Scan: (") + written.join(QStringLiteral(", ")) + QLatin1Char(')');
    return result;
}

int CScanProvider::readScan(int &row, int &col, std::shared_ptr<zrd::ScanLineBlock> &block)
{
    Q_UNUSED(row)
    Q_UNUSED(col)
    const int id = int(m_currentScanId.load());
    auto processable = std::dynamic_pointer_cast<ElementProcessable>(getElement());

    auto fill = [this, id](zrd::ScanLineBlock &b) {
        b.scanId = id;
        m_scanSource->getScanSize(id, b.scanRows, b.scanCols);
        cv::Mat motion;
        m_scanSource->getScanMotion(id, motion);
        // An empty motion leaves the block's motion as it is, whereas an empty scan matrix clears
        // the block's one.
        if (!motion.empty()) {
            motion.convertTo(b.motion, CV_64F);
        }
        cv::Mat matrix;
        m_scanSource->getScanMatrix(id, matrix);
        if (!matrix.empty()) {
            matrix.convertTo(b.scanMatrix, CV_64F);
        } else {
            b.scanMatrix.release();
        }
    };

    block = std::make_shared<zrd::ScanLineBlock>();
    fill(*block);
    const int code = m_scanSource->readBlock(id, block);
    // Without a block the code decides between a memory error and the plain end of the scan. In
    // both cases the null block is what makes run leave its read loop.
    if (!block) {
        if (code == ScanSource::READ_NO_MEMORY) {
            qWarning() << " Mem-ERROR: get readXYZDataFromScan";
            setErrorCode(READ_MEMORY_ERROR);
            return READ_MEMORY_ERROR;
        }
        return READ_NO_MORE;
    }
    block->organised = m_scanSource->isAvailable(id);
    block->sourceType = m_scanSource->getType();
    block->scanName = m_scanSource->getScanName(id);
    block->scanInfo = m_scanSource->getScanInfo(id);
    // Filled again after the read, so that id, size and scan matrix come from these queries
    // whatever readBlock left in the block.
    fill(*block);
    if (processable) {
        // The element's range can only lower the block's: 50 with a limit of 30 becomes 30, while
        // 20 stays 20.
        block->maxRange = std::min(block->maxRange, processable->getRangeMax());
    }
    block->minRange = m_scanSource->getMinRange(id);
    if (!block->organised) {
        cv::Mat low;
        cv::Mat high;
        m_scanSource->getScanBounds(id, low, high);
        if (!high.empty()) {
            cv::Mat_<double> h;
            high.convertTo(h, CV_64F);
            block->boundValue = h(0);
        }
    }
    if (block->X.empty()) {
        return READ_NO_MORE;
    }
    if (code == READ_MEMORY_ERROR) {
        qWarning() << " Mem-ERROR: get readXYZDataFromScan";
        setErrorCode(READ_MEMORY_ERROR);
        return READ_MEMORY_ERROR;
    }
    return code;
}

bool CScanProvider::submitBlock(std::shared_ptr<zrd::ScanLineBlock> block)
{
    QMutexLocker lock(&submitMutex());
    // Room is tested again after each sleep, because another provider may have taken the free
    // place while the mutex was released. A stop request is looked at only while there is no room;
    // a block that fits at once is still sent.
    while (!outputsCanAccept()) {
        if (stopRequested()) {
            return false;
        }
        lock.unlock();
        SleepMs(1);
        lock.relock();
    }
    auto command = std::make_shared<CCommandScanData>();
    command->block = std::move(block);
    // Sent with the mutex still held: at 15 of 16 places this block becomes the sixteenth, and the
    // next provider then finds the queue full.
    send(command);
    return true;
}

void CScanProvider::run()
{
    const QList<qint64> order = optimalOrder();
    auto processable = std::dynamic_pointer_cast<ElementProcessable>(getElement());
    // A range of zero opens no scan, yet downstream still gets one 1x1 block. This branch comes
    // before the test for a scan source and so works without one.
    if (processable && processable->getRangeMax() == 0.0) {
        qDebug() << "MaxRange==0, clean Scan List and send empty SLB";
        auto block = std::make_shared<zrd::ScanLineBlock>();
        block->scanName.clear();
        block->organised = true;
        block->scanId = 0;
        block->scanRows = 1;
        block->scanCols = 1;
        block->X = cv::Mat_<double>::zeros(1, 1);
        block->Y = cv::Mat_<double>::zeros(1, 1);
        block->Z = cv::Mat_<double>::zeros(1, 1);
        block->refl = cv::Mat_<uchar>::zeros(1, 1);
        block->color = cv::Mat_<cv::Vec3b>(1, 1, cv::Vec3b(0, 0, 0));
        block->valid = cv::Mat_<uchar>::zeros(1, 1);
        submitBlock(block);
        setStatus(QStringLiteral("0"), 0.0f, 0.0f);
        return;
    }
    setStatus(QStringLiteral("0"), 0.0f, float(order.size()));
    if (!m_scanSource) {
        return;
    }
    for (int k = 0; k < order.size() && !stopRequested(); ++k) {
        const qint64 id64 = order.at(k);
        const int id = int(id64);
        m_currentScanId = id64;
        QString text;
        float progress = 0.0f;
        float maximum = 0.0f;
        // Progress is read back and raised by one before the scan is opened, so scans that fail to
        // open count too. k starts at 0: three scans are shown as "Scan 1 of 3" to "Scan 3 of 3".
        getStatus(text, progress, maximum);
        setStatus(QCoreApplication::translate("CScanProvider", "Scan %1 of %2").arg(k + 1).arg(order.size()),
                  progress + 1.0f, -1.0f);

        // This block is sent only when opening fails; after a successful open just its name is
        // used, for the timer text.
        auto block = std::make_shared<zrd::ScanLineBlock>();
        block->scanName = m_scanSource->getScanName(id);
        block->scanId = id64;
        block->scanRows = 1;
        block->scanCols = 1;
        std::unique_ptr<TicTocHelper> timer = std::make_unique<TicTocHelper>(QString());
        const int code = m_scanSource->openScan(id);
        if (code == ScanSource::OPEN_SCAN_NO_MEMORY) {
            timer->setText(QStringLiteral("Mem error to open scan %1 Code: %2").arg(id64).arg(code));
            block->lastBlock = true;
            submitBlock(block);
            timer.reset();
            continue;
        }
        // Both failure branches skip endRead and closeScan, which are called only for a scan that
        // was opened. Any other code goes on to reading.
        if (code == ScanSource::OPEN_SCAN_SKIP) {
            timer->setText(QStringLiteral("Read error to open scan %1 Code: %2").arg(id64).arg(code));
            block->lastBlock = true;
            submitBlock(block);
            timer.reset();
            continue;
        }
        int rows = 0;
        int cols = 0;
        m_scanSource->getScanSize(id, rows, cols);
        timer->setText(QStringLiteral("Scan %1 of %2 (%3 - %4x%5) loaded")
                           .arg(id64)
                           .arg(m_scanSource->getScanCount())
                           .arg(block->scanName)
                           .arg(rows)
                           .arg(cols));
        // Ends the loading timer before the next one is created; assigning directly would
        // construct the new timer while the old one still existed.
        timer.reset();
        timer = std::make_unique<TicTocHelper>(QStringLiteral("Scan processed (free mem %1 MB)")
                                                   .arg(processmem::availablePhysicalMemory() / 1048576));
        int row = 0;
        int col = 0;
        while (!stopRequested()) {
            std::shared_ptr<zrd::ScanLineBlock> next;
            const int result = readScan(row, col, next);
            // A block the source could not read for lack of memory ends its
            // scan; the error stays set for the task.
            if (result == READ_NO_MORE || !next || stopRequested()) {
                // Leaves only the read loop, so that the opened scan is still closed below; the
                // outer loop then tests for a stop itself.
                break;
            }
            if (!submitBlock(next)) {
                break;
            }
        }
        m_scanSource->endRead();
        m_scanSource->closeScan(id);
        timer.reset();
    }
}
