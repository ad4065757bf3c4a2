#pragma once

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class CImgCache;
class ElementScan;

// A thread that brings the sheets of one scan into that scan's image cache:
// it reads what the scan's container holds (reflectance, colour, valid mask,
// points) in one import, derives the computed sheets, skips every sheet the
// cache already holds, and then signals finished(). One loader per panorama
// view; the view sets the members while the thread is idle and starts it
// again for every request. The cache is the loader's alone while the thread
// runs: viewers read it only while isRunning() is false.
class ScanBackgroundLoader : public QThread
{
    Q_OBJECT

public:
    // What one run does for a request: the sheets it imports, the sheets it
    // computes, and its log lines in order.
    struct RunPlan {
        quint64 load = 0;
        quint64 compute = 0;
        QStringList log;
    };

    ScanBackgroundLoader();
    // Asks a running import to stop and waits for the thread to end.
    ~ScanBackgroundLoader() override;

    virtual std::shared_ptr<CImgCache> getImageCache() const;
    virtual void setImageCache(std::shared_ptr<CImgCache> cache);
    virtual std::shared_ptr<ElementScan> getScan() const;
    virtual void setScan(std::shared_ptr<ElementScan> scan);
    // Takes a scan other than the current one, with a new image cache from
    // the factory whose rows count from the top as panorama rows do; the
    // factory then frees the caches nobody holds. False for the current scan.
    bool switchToScan(const std::shared_ptr<ElementScan> &scan);
    virtual quint64 getSheets() const;
    virtual void setSheets(quint64 sheets);

    // The decision of a run for the requested sheet bits, `has` telling
    // which sheets the cache holds at the start.
    static RunPlan planRun(quint64 requested, const std::function<bool(quint64)> &has);

    // Runs are numbered from 1 as they begin. A viewer that starts the
    // thread only once the previous run has ended awaits run
    // getRunCount() + 1, and tells its finished() from a late one of an
    // earlier run by getSignalledRun(), the number of the last run that
    // emitted finished().
    quint64 getRunCount() const { return runCount.load(); }
    quint64 getSignalledRun() const { return signalledRun.load(); }

signals:
    // Emitted from the loader thread as the last action of a run; connect it
    // queued. (The loader's own signal, not the thread's end.)
    void finished();

protected:
    void run() override;
    // The import of the sheets to read; the cache's own scan import.
    virtual bool importSheets(const std::shared_ptr<CImgCache> &cache, const std::shared_ptr<ElementScan> &scan,
                              quint64 sheets);

private:
    void computeSheets(const std::shared_ptr<CImgCache> &cache, const std::shared_ptr<ElementScan> &scan,
                       quint64 compute);
    void signalFinished(quint64 run);

    mutable QMutex memberMutex; // guards the three members below
    std::shared_ptr<CImgCache> imageCache;
    std::shared_ptr<ElementScan> scan;
    quint64 sheets = 0;
    std::atomic<quint64> runCount{0};
    std::atomic<quint64> signalledRun{0};
};
