#pragma once

#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <memory>

// Process-wide cache of image pyramids (coarser levels of large images for
// zoomed-out views), built by its own thread with a pool of workers.
class PyramideImageCache : public QThread
{
    Q_OBJECT
public:
    static std::shared_ptr<PyramideImageCache> getInstance();
    ~PyramideImageCache() override;

    // Stops the cache thread, drops queued work, waits for running work and
    // empties the cache.
    void clear();

private:
    PyramideImageCache();

    QMutex mutex; // guards the pool's queue and the cached images
    QThreadPool pool;
};
