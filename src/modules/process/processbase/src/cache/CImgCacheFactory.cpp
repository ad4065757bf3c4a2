#include "cache/CImgCacheFactory.h"

#include "cache/CImgCache.h"

#include <QMutexLocker>

std::shared_ptr<CImgCacheFactory> CImgCacheFactory::getInstance()
{
    static std::shared_ptr<CImgCacheFactory> instance(new CImgCacheFactory);
    return instance;
}

CImgCacheFactory::CImgCacheFactory() : QObject(nullptr) {}

CImgCacheFactory::~CImgCacheFactory() = default;

std::shared_ptr<CImgCache> CImgCacheFactory::createCache()
{
    auto cache = std::make_shared<CImgCache>();
    {
        QMutexLocker lock(&m_mutex);
        m_caches.append(cache);
    }
    cleanUp();
    return cache;
}

int CImgCacheFactory::cacheCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_caches.size();
}

void CImgCacheFactory::cleanUp()
{
    // Caches are destroyed after the mutex is released: a destructor clears
    // tiles and deletes files, and must not hold up other threads' requests.
    QList<std::shared_ptr<CImgCache>> dropped;
    {
        QMutexLocker lock(&m_mutex);
        for (int i = m_caches.size() - 1; i >= 0; --i) {
            if (m_caches.at(i).use_count() == 1) {
                dropped.append(m_caches.takeAt(i));
            }
        }
    }
}
