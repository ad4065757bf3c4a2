#include "task/BaseProcessTask.h"

#include "reader/ScanSource.h"

#include <QMutexLocker>

namespace {

QMutex &registryMutex()
{
    static QMutex m;
    return m;
}

QList<std::weak_ptr<BaseProcessTask>> &registry()
{
    static QList<std::weak_ptr<BaseProcessTask>> tasks;
    return tasks;
}

} // namespace

BaseProcessTask::BaseProcessTask() = default;

BaseProcessTask::~BaseProcessTask()
{
    setTryStop(true);
    wait();
}

void BaseProcessTask::releaseScanSource()
{
    std::shared_ptr<ScanSource> source;
    {
        QMutexLocker lock(&sourceMutex);
        source.swap(scanSource);
    }
    if (source) {
        source->start();
    }
}

void BaseProcessTask::setScanSource(std::shared_ptr<ScanSource> source)
{
    QMutexLocker lock(&sourceMutex);
    scanSource = std::move(source);
}

std::shared_ptr<ScanSource> BaseProcessTask::getScanSource() const
{
    QMutexLocker lock(&sourceMutex);
    return scanSource;
}

void BaseProcessTask::setTryStop(bool on)
{
    tryStop = on;
}

bool BaseProcessTask::isTryStop() const
{
    return tryStop;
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
        if (auto task = weak.lock()) {
            result.append(task);
        }
    }
    return result;
}
