#include "cache/PyramideImageCache.h"

#include "util/Timing.h"

#include <QMutexLocker>

std::shared_ptr<PyramideImageCache> PyramideImageCache::getInstance()
{
    static std::shared_ptr<PyramideImageCache> cache(new PyramideImageCache);
    return cache;
}

PyramideImageCache::PyramideImageCache() = default;

PyramideImageCache::~PyramideImageCache()
{
    clear();
}

void PyramideImageCache::clear()
{
    while (isRunning()) {
        requestInterruption();
        quit();
        SleepMs(1);
    }
    QMutexLocker lock(&mutex);
    pool.clear();
    pool.waitForDone();
}
