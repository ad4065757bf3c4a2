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

#include <mutex>
#include <new>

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
    // The scans waiting and the runners at work, shared by the workers.
    struct Schedule {
        std::mutex mutex;
        QList<std::shared_ptr<ElementScan>> waiting;
        int started = 0;
        int running = 0;
        int done = 0;
        qint64 used = 0; // estimates of the running scans
    } schedule;
    for (const std::shared_ptr<Element> &e : qAsConst(elements)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(e);
        if (scan && !scan->getLODContainer())
            schedule.waiting.append(scan);
    }
    const qint64 budget = processmem::availablePhysicalMemory() - kReserve;
    qDebug() << "Init FreeMem: " << double(budget) / kMiB;

    const auto showProgress = [&]() {
        int done = 0, total = 0;
        {
            std::lock_guard<std::mutex> lock(schedule.mutex);
            int ticked = 0;
            for (const auto &scan : qAsConst(schedule.waiting))
                ticked += scan->isLODEnabled() ? 1 : 0;
            done = schedule.done;
            total = schedule.started + ticked;
        }
        setStatus(QCoreApplication::translate("CloudLODTask", "Scan %1 of %2").arg(done).arg(total), float(done),
                  float(total));
    };

    // Runs the scan's runner on the calling thread; a runner that cannot be
    // made or that throws fails the job, not the process.
    const auto runScan = [this](const std::shared_ptr<ElementScan> &scan) {
        std::shared_ptr<LODScanRunner> runner;
        try {
            runner = std::make_shared<LODScanRunner>();
            runner->setErrorCode(JOB_RUNS);
            runner->setScan(scan);
            CStatusAdapter::link(this, runner.get());
            // A stop that came before the link reaches the runner too.
            if (isTryStop())
                runner->setTryStop(true);
            runner->run();
        } catch (const std::bad_alloc &) {
            qWarning() << "CloudLODTask::run" << "out of memory building the level of detail of a scan";
            setErrorCode(qvdefs::STATUSERROR_MEMORY);
        } catch (const std::exception &e) {
            qWarning() << "CloudLODTask::run" << "building the level of detail of a scan failed:" << e.what();
            setErrorCode(qvdefs::STATUSERROR_UNKNOWN);
        } catch (...) {
            setErrorCode(qvdefs::STATUSERROR_UNKNOWN);
        }
        if (runner)
            CStatusAdapter::unlink(this, runner.get());
    };

    // Each worker takes the next ticked scan that fits the memory budget
    // beside the running ones (a scan over the budget once nothing else
    // runs) and runs it, until no ticked scan waits; after a stop request
    // no further scan is started, the running ones got the request and end
    // early. The workers run on threads of their own: a thread the system
    // refuses is left out and the others, at the least this one, run the
    // scans.
    const auto work = [&](int) {
        for (;;) {
            std::shared_ptr<ElementScan> scan;
            qint64 need = 0, used = 0;
            bool waiting = false;
            {
                std::lock_guard<std::mutex> lock(schedule.mutex);
                for (int i = 0; i < schedule.waiting.size() && !isTryStop(); ++i) {
                    const std::shared_ptr<ElementScan> &candidate = schedule.waiting.at(i);
                    if (!candidate->isLODEnabled())
                        continue;
                    waiting = true;
                    const qint64 estimated = estimate(*candidate);
                    if (estimated > budget - schedule.used && schedule.running > 0)
                        continue;
                    scan = candidate;
                    need = estimated;
                    used = schedule.used;
                    schedule.waiting.removeAt(i);
                    ++schedule.started;
                    ++schedule.running;
                    schedule.used += need;
                    break;
                }
            }
            if (!scan) {
                if (!waiting)
                    return;
                // A scan over the budget waits for the running ones.
                showProgress();
                SleepMs(25);
                continue;
            }
            {
                // The scan's share goes back however the run ends: the other
                // workers may wait for it.
                struct Share {
                    Schedule &schedule;
                    qint64 need;
                    ~Share()
                    {
                        std::lock_guard<std::mutex> lock(schedule.mutex);
                        --schedule.running;
                        ++schedule.done;
                        schedule.used -= need;
                    }
                } share{schedule, need};
                qDebug() << "Start Runner: " << "UseMem: " << double(need) / kMiB << "CurMem: "
                         << double(used) / kMiB << "FreeMem: " << double(budget) / kMiB << "("
                         << scan->getPanoRows() << "x" << scan->getPanoCols() << ")";
                showProgress();
                runScan(scan);
            }
            showProgress();
        }
    };
    const int workers = cv::parallelWorkerCount();
    try {
        cv::forEachJob(workers, workers, work);
    } catch (const std::bad_alloc &) {
        qWarning() << "CloudLODTask::run" << "out of memory";
        setErrorCode(qvdefs::STATUSERROR_MEMORY);
    }
    showProgress();
    cleanTask();
}
