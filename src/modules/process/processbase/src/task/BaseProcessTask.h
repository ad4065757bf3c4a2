#pragma once

#include "status/CStatusAdapter.h"

#include <QList>
#include <QThread>

#include <atomic>

#include <memory>

class CImgCache;
class Element;
class ScanSource;
class ScanSourceProperties;

// Base of the processing tasks: a thread that works on one element of the
// project, with a status adapter, possibly a scan source (a reader plug-in
// instance) and an image cache. Each task class exists once per process
// (its instance()). The job thread sets the members before it starts the
// thread and does not change them while it runs; every run ends with
// cleanTask(), so a task holds no element, cache or adapter link between
// jobs, while its scan source and thread count survive.
class BaseProcessTask : public QThread, public CStatusAdapter
{
    Q_OBJECT
public:
    // Asks a running thread to stop and waits for it before the members go.
    ~BaseProcessTask() override;

    // Calls start() of the held scan source (the plug-in's hook before
    // release) and drops it; nothing without one.
    virtual void releaseScanSource();
    // Selects the reader plug-in by the suffix of the element's first input
    // file, hands it the properties and starts it. False (with a log line)
    // without element, input files or plug-in; the task then holds no scan
    // source.
    virtual bool initScanSource(std::shared_ptr<ScanSourceProperties> properties);
    // Common end of every run: records an interruption (16), drops image
    // cache (and lets the factory free unheld caches), further reference and
    // element, detaches the adapter and clears try-stop.
    virtual void cleanTask();

    virtual std::shared_ptr<Element> getElement() const;
    virtual void setElement(std::shared_ptr<Element> element);
    virtual std::shared_ptr<ScanSource> getScanSource() const;
    virtual void setScanSource(std::shared_ptr<ScanSource> source);
    virtual std::shared_ptr<CImgCache> getImageCache() const;
    virtual void setImageCache(std::shared_ptr<CImgCache> cache);
    virtual int getNumThreads() const;
    virtual void setNumThreads(int threads);

    // Whether this task's runs compute nothing for their element, because
    // its products are made elsewhere (it has run runShell).
    bool ranShell() const { return m_ranShell; }

    // Every task singleton created so far, in creation order (the project
    // manager asks them all to stop).
    static QList<std::shared_ptr<BaseProcessTask>> allTasks();

protected:
    BaseProcessTask();
    static void registerTask(const std::shared_ptr<BaseProcessTask> &task);

    // The process-wide task of class T, created on the first call (also when
    // two threads make it at once) and kept until program exit.
    template <class T>
    static std::shared_ptr<T> singleton()
    {
        static const std::shared_ptr<T> task = [] {
            std::shared_ptr<T> created(new T);
            registerTask(created);
            return created;
        }();
        return task;
    }

    // The run of a task whose products are made elsewhere: a fresh status
    // (64, no stop request), then the common clean-up.
    void runShell();

    // Free for a task class's own use; released by cleanTask().
    std::shared_ptr<void> m_further;

private:
    std::shared_ptr<Element> m_element;
    std::shared_ptr<ScanSource> m_scanSource;
    std::shared_ptr<CImgCache> m_imageCache;
    int m_numThreads = 1;
    std::atomic<bool> m_ranShell{false};
};
