#include "task/CloudLODTask.h"

#include "defs/ElementTypes.h"

#include "elements/Element.h"
#include "elements/ElementScan.h"
#include "lod/LODScanRunner.h"
#include "memory/AvailableMemory.h"
#include "parallel/ParallelRun.h"
#include "task/ProjectElementProvider.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>

namespace {

constexpr qint64 kReserve = 2147483648ll; // 2 GiB left to the rest of the system
constexpr double kMiB = 1048576.0;

qint64 estimate(const ElementScan &scan)
{
    return scan.getPanoRows() * scan.getPanoCols() * 30;
}

} // namespace

std::shared_ptr<CloudLODTask> CloudLODTask::instance()
{
    return singleton<CloudLODTask>();
}

void CloudLODTask::run()
{
    setErrorCode(STATUSERROR_NONE);
    setTryStop(false);
    const std::shared_ptr<Element> element = getElement();
    if (!element || element->getType() != qvdefs::TYPE_3DVIEW) {
        qDebug() << " Unknown Element";
        cleanTask();
        return;
    }
    const QString plus(47, QLatin1Char('+'));
    qDebug() << plus;
    qDebug() << "Convert in CloudLODTask";
    qDebug() << plus << "\n";

    QList<std::shared_ptr<Element>> elements;
    if (!ProjectElementProvider::getElementsOfType(qvdefs::TYPE_SCAN, elements)) {
        // Without the project model nothing can be processed; the job must
        // not pass as done.
        qWarning() << "CloudLODTask::run" << " No project model to take the scans from";
        setErrorCode(qvdefs::STATUSERROR_NOTSUPPORTED);
        cleanTask();
        return;
    }
    QList<std::shared_ptr<ElementScan>> candidates;
    for (const std::shared_ptr<Element> &e : qAsConst(elements)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(e);
        if (scan && !scan->getLODContainer())
            candidates.append(scan);
    }

    QList<std::shared_ptr<LODScanRunner>> runners;
    {
        QThreadPool pool;
        pool.setMaxThreadCount(cv::parallelWorkerCount());
        const qint64 budget = processmem::availablePhysicalMemory() - kReserve;
        qDebug() << "Init FreeMem: " << double(budget) / kMiB;

        for (;;) {
            int ticked = 0;
            for (const auto &scan : qAsConst(candidates))
                ticked += scan->isLODEnabled() ? 1 : 0;
            const int done = runners.size() - pool.activeThreadCount();
            const int total = runners.size() + ticked;
            setStatus(QCoreApplication::translate("CloudLODTask", "Scan %1 of %2").arg(done).arg(total), float(done),
                      float(total));
            do {
                SleepMs(25);
            } while (pool.activeThreadCount() >= pool.maxThreadCount());

            // After a stop request no further scan is started; the running
            // ones got the request and end early.
            if (!isTryStop()) {
                for (int i = 0; i < candidates.size();) {
                    const std::shared_ptr<ElementScan> scan = candidates.at(i);
                    if (!scan->isLODEnabled()) {
                        ++i;
                        continue;
                    }
                    const qint64 need = estimate(*scan);
                    qint64 used = 0;
                    for (const auto &runner : qAsConst(runners)) {
                        if (runner->getErrorCode() == JOB_RUNS && runner->getScan())
                            used += estimate(*runner->getScan());
                    }
                    if (need > budget - used && pool.activeThreadCount() > 0) {
                        ++i;
                        continue;
                    }
                    auto runner = std::make_shared<LODScanRunner>();
                    runner->setErrorCode(JOB_RUNS);
                    runner->setAutoDelete(false);
                    runner->setScan(scan);
                    CStatusAdapter::link(this, runner.get());
                    pool.start(runner.get(), 1);
                    runners.append(runner);
                    candidates.removeAt(i);
                    qDebug() << "Start Runner: " << "UseMem: " << double(need) / kMiB << "CurMem: "
                             << double(used) / kMiB << "FreeMem: " << double(budget) / kMiB << "("
                             << scan->getPanoRows() << "x" << scan->getPanoCols() << ")";
                    if (pool.activeThreadCount() >= pool.maxThreadCount())
                        break;
                }
            }
            // A ticked scan left waiting for the budget is started once the
            // running ones are done, so the loop ends only when none waits.
            bool waiting = false;
            if (!isTryStop()) {
                for (const auto &scan : qAsConst(candidates))
                    waiting = waiting || scan->isLODEnabled();
            }
            if (pool.activeThreadCount() == 0 && !waiting)
                break;
        }
        pool.waitForDone();
    }
    for (const auto &runner : qAsConst(runners))
        CStatusAdapter::unlink(this, runner.get());
    runners.clear();
    cleanTask();
}
