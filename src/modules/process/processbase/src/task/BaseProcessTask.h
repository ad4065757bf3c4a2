#pragma once

#include <QList>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

class ScanSource;

// Base of the processing tasks: a thread that works on an element with a
// scan source. Every task class exists once per process (its instance());
// the singletons register here so that the project manager can reach all
// of them at once.
class BaseProcessTask : public QThread
{
    Q_OBJECT
public:
    ~BaseProcessTask() override;

    // Calls start() of the held scan source and drops it; nothing without one.
    virtual void releaseScanSource();

    void setScanSource(std::shared_ptr<ScanSource> source);
    std::shared_ptr<ScanSource> getScanSource() const;

    // Asks a running task to stop at its next check.
    void setTryStop(bool on);
    bool isTryStop() const;

    // Every task singleton created so far, in creation order.
    static QList<std::shared_ptr<BaseProcessTask>> allTasks();

protected:
    BaseProcessTask();
    static void registerTask(const std::shared_ptr<BaseProcessTask> &task);

private:
    mutable QMutex sourceMutex;
    std::shared_ptr<ScanSource> scanSource;
    std::atomic<bool> tryStop{false};
};
