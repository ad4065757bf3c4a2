/*
 * Holds what a processing run works on and supplies the common start and end of such a run. A job
 * fills in element, scan source, cache and thread count, then starts the thread; the run ends in
 * cleanTask(), which records a pending stop, drops the per-job members and cuts the adapter links.
 * Tasks also enter a mutex-guarded list of weak pointers, from which allTasks() builds its
 * snapshot.
 */
#include "task/BaseProcessTask.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "parallel/ParallelRun.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {

QMutex &registryMutex()
{
    static QMutex m;
    return m;
}

// Callers hold registryMutex(). The weak entries do not keep a task alive.
QList<std::weak_ptr<BaseProcessTask>> &registry()
{
    static QList<std::weak_ptr<BaseProcessTask>> tasks;
    return tasks;
}

} // namespace

// One usable processor is left over, but at least one thread remains: 8 give 7, 1 gives 1.
BaseProcessTask::BaseProcessTask()
    : QThread(nullptr), m_numThreads(std::max(1, cv::usableProcessorCount() - 1))
{
}

BaseProcessTask::~BaseProcessTask()
{
    // Destroying a running QThread aborts the process.
    if (isRunning()) {
        setTryStop(true);
        wait();
    }
    m_further.reset();
    m_imageCache.reset();
    m_scanSource.reset();
    m_element.reset();
}

void BaseProcessTask::releaseScanSource()
{
    if (m_scanSource) {
        m_scanSource->start();
        m_scanSource.reset();
    }
}

bool BaseProcessTask::initScanSource(std::shared_ptr<ScanSourceProperties> properties)
{
    auto processable = std::dynamic_pointer_cast<ElementProcessable>(m_element);
    // Dropped before the checks, so a failure below leaves no source from an earlier job.
    m_scanSource.reset();
    if (!processable) {
        qWarning() << "BaseProcessTask::initScanSource" << " Element is not processable";
        return false;
    }
    const QStringList files = processable->getInputFiles();
    if (files.isEmpty()) {
        qWarning() << " No Scan Source input file";
        return false;
    }
    // Only the part after the last dot counts, in lower case: "a.b.XYZ" gives "xyz".
    const QString suffix = QFileInfo(files.first()).suffix().toLower();
    m_scanSource = ScanReaderPlugInManager::getInstance()->getScanSource(suffix);
    if (!m_scanSource) {
        qWarning().noquote() << QStringLiteral("No ScanSource found for (") + suffix + QStringLiteral(")");
        return false;
    }
    m_scanSource->setProperties(std::move(properties));
    m_scanSource->start();
    return true;
}

void BaseProcessTask::cleanTask()
{
    if (isTryStop()) {
        qDebug() << "BaseProcessTask::cleanTask" << " Interrupt Task";
        // Must precede unlink(), or the masters would not receive the code.
        setErrorCode(JOB_INTERRUPTED);
    }
    // The task's own reference goes first, so that it does not keep the cache in use during
    // cleanUp().
    m_imageCache.reset();
    CImgCacheFactory::getInstance()->cleanUp();
    m_further.reset();
    m_element.reset();
    CStatusAdapter::unlink(this, nullptr);
    // Comes after unlink(), so the cleared request is not forwarded to the former slaves.
    setTryStop(false);
}

void BaseProcessTask::runShell()
{
    m_ranShell = true;
    setErrorCode(STATUSERROR_NONE);
    // Clears an old stop request, which cleanTask() would otherwise record as an interruption.
    setTryStop(false);
    cleanTask();
}

std::shared_ptr<Element> BaseProcessTask::getElement() const
{
    return m_element;
}

void BaseProcessTask::setElement(std::shared_ptr<Element> element)
{
    m_element = std::move(element);
}

std::shared_ptr<ScanSource> BaseProcessTask::getScanSource() const
{
    return m_scanSource;
}

void BaseProcessTask::setScanSource(std::shared_ptr<ScanSource> source)
{
    m_scanSource = std::move(source);
}

std::shared_ptr<CImgCache> BaseProcessTask::getImageCache() const
{
    return m_imageCache;
}

void BaseProcessTask::setImageCache(std::shared_ptr<CImgCache> cache)
{
    m_imageCache = std::move(cache);
}

int BaseProcessTask::getNumThreads() const
{
    return m_numThreads;
}

void BaseProcessTask::setNumThreads(int threads)
{
    m_numThreads = threads;
}

void BaseProcessTask::registerTask(const std::shared_ptr<BaseProcessTask> &task)
{
    QMutexLocker lock(&registryMutex());
    registry().append(task);
}

QList<std::shared_ptr<BaseProcessTask>> BaseProcessTask::allTasks()
{
    QMutexLocker lock(&registryMutex());
    QList<std::shared_ptr<BaseProcessTask>> result;
    for (const auto &weak : registry()) {
        // Locking skips destroyed tasks and keeps the others alive while the caller holds the
        // list.
        if (auto task = weak.lock()) {
            result.append(task);
        }
    }
    return result;
}
