// The panorama task: its lifetime and its run over one scan or all scans of
// an element.
#include "task/PanoTask.h"

#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "memory/AvailableMemory.h"
#include "parallel/ParallelRun.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

namespace {

QString progressText(int done, int count)
{
    return QStringLiteral("Panorama %1 of %2").arg(done).arg(count);
}

} // namespace

std::shared_ptr<PanoTask> PanoTask::instance()
{
    return singleton<PanoTask>();
}

PanoTask::PanoTask() = default;

PanoTask::~PanoTask()
{
    // The thread must end before the members it uses go.
    if (isRunning()) {
        // run() tests the stop flag between scans, so the request has to come before wait();
        // otherwise an all-scans run would be waited for to its end.
        setTryStop(true);
        wait();
    }
    m_outputFiles.clear();
    m_panoViews.clear();
}

bool PanoTask::isVirtualToRender(const ElementScan &scan) const
{
    // Both bits must be set together. A scan with just one of them is read from its container like
    // any other scan.
    const int both = ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED;
    return (scan.getRegStatus() & both) == both;
}

qint64 PanoTask::bytesPerPixel(const ElementScan &scan)
{
    const int both = ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED;
    // The same test as in isVirtualToRender, repeated because this method is static. Such a scan
    // counts 1 + 3 + 24 + 4 = 32 bytes, whatever its render types.
    if ((scan.getRegStatus() & both) == both) {
        // The renderer's grey, colour, X, Y, Z and range images.
        return 1 + 3 + 3 * 8 + 4;
    }
    const quint64 types = scan.getRenderTypes();
    qint64 bytes = 0;
    if (types & qvdefs::SHEET_PANONORMALS) {
        // Points and validity imported, depth and normals computed.
        return 3 * 8 + 1 + 8 + 3 * 8;
    }
    if (types & qvdefs::SHEET_PANOREFLECTION) {
        bytes += 1;
    }
    if (types & qvdefs::SHEET_PANOCOLOR) {
        bytes += 3;
    }
    if (types & (qvdefs::SHEET_PANODEPTH | qvdefs::SHEET_PANOVALID | qvdefs::SHEET_PANOPOINTS)) {
        bytes += 1;
    }
    // X, Y and Z are counted once even when depth and points are both asked for. Depth alone gives
    // 1 + 24 + 8 = 33 bytes, depth with points 1 + 24 + 8 + 24 = 57.
    if (types & (qvdefs::SHEET_PANODEPTH | qvdefs::SHEET_PANOPOINTS)) {
        bytes += 3 * 8; // X, Y, Z as read
    }
    if (types & qvdefs::SHEET_PANODEPTH) {
        bytes += 8;
    }
    if (types & qvdefs::SHEET_PANOPOINTS) {
        bytes += 3 * 8;
    }
    return std::max<qint64>(1, bytes);
}

int PanoTask::workerCount(const QList<std::shared_ptr<ElementScan>> &scans, int threads, qint64 availableMemory)
{
    qint64 largest = 0;
    for (const auto &scan : scans) {
        if (!scan) {
            continue;
        }
        const qint64 cols = std::max<qint64>(0, scan->getPanoCols());
        // The same row rule as getPano: 10000 columns by 4000 rows count as 10000 by 5000.
        const qint64 rows = std::max<qint64>(cols / 2, scan->getPanoRows());
        largest = std::max(largest, bytesPerPixel(*scan) * rows * cols);
    }
    qint64 workers = std::min<qint64>(scans.size(), threads);
    // Skipped when no scan has columns, which also avoids a division by zero. Example: 32 bytes on
    // 10000 by 5000 pixels are 1.6 GB, doubled 3.2 GB, so 10 GB of free memory allow 3 workers,
    // even for 8 scans and 4 threads.
    if (largest > 0) {
        workers = std::min(workers, std::max<qint64>(0, availableMemory) / (2 * largest));
    }
    return int(std::max<qint64>(1, workers));
}

void PanoTask::run()
{
    // The task object is reused, so error code, stop request and views of the previous run must go
    // first; a stop flag left set would end this run before its first scan.
    setErrorCode(STATUSERROR_NONE);
    setTryStop(false);
    m_panoViews.clear();
    const std::shared_ptr<Element> element = getElement();
    if (!element) {
        return;
    }
    const auto scan = std::dynamic_pointer_cast<ElementScan>(element);
    // An element of scan type that fails the cast stays in this branch: it is reported as one
    // panorama, nothing is computed and its children are not searched.
    if (element->getType() == qvdefs::TYPE_SCAN || scan) {
        setStatus(progressText(1, 1), 1, 1);
        if (scan) {
            if (isVirtualToRender(*scan)) {
                createVirtualPano(scan);
            } else {
                m_panoViews = createPanoViews(scan);
            }
            if (m_outputFiles.size() == 1 && !isTryStop()) {
                savePano(m_outputFiles.first(), m_panoViews);
            }
        }
    } else {
        QList<std::shared_ptr<ElementScan>> scans;
        for (const auto &child : element->getChildren(qvdefs::TYPE_SCAN, false)) {
            // Children that fail the cast are dropped here, so the positions in this list, not
            // those among the children, are what the output files are matched to.
            if (auto scan = std::dynamic_pointer_cast<ElementScan>(child)) {
                scans.append(scan);
            }
        }
        const int count = scans.size();
        setStatus(progressText(1, count), 1, count);
        if (count > 0) {
            const int workers =
                workerCount(scans, getNumThreads(), processmem::availablePhysicalMemory());
            qDebug().noquote() << QStringLiteral("PanoTask: %1 scans on %2 workers").arg(count).arg(workers);
            QMutex mutex;
            int done = 0;
            // Each worker steps through the list by the stride from its own start: with 3 workers
            // and 8 scans, start 1 takes scans 1, 4 and 7. The return ends that worker alone; the
            // others stop at their own check of the flag.
            cv::parallelRun(workers, [&](int stride, int start) {
                for (int i = start; i < count; i += stride) {
                    if (isTryStop() || !runScan(scans.at(i), i, count, mutex, done)) {
                        return;
                    }
                }
            });
        }
    }
    cleanTask();
}

bool PanoTask::runScan(const std::shared_ptr<ElementScan> &scan, int index, int count, QMutex &mutex, int &done)
{
    QMap<quint64, cv::Mat> views;
    if (isVirtualToRender(*scan)) {
        createVirtualPano(scan);
    } else {
        ScanContext context;
        views = createPanoViews(scan, context);
    }
    if (isTryStop()) {
        return false;
    }
    // Files and scans are paired by position, so a file list of another length saves nothing.
    if (m_outputFiles.size() == count) {
        savePano(m_outputFiles.at(index), views);
    }
    {
        // Scans finish out of order, so progress shows how many are done, not the index. Setting
        // the status under the same lock keeps it from running backwards.
        QMutexLocker lock(&mutex);
        ++done;
        setStatus(progressText(done, count), float(done), float(count));
    }
    return !isTryStop();
}
