#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

#include <memory>

class CImgCache;

// Process-wide owner of every image cache. Users get a new cache from
// createCache() and hold it while they use it; the factory keeps one more
// reference and drops, in cleanUp(), the caches nobody else holds (which
// destroys them with their swap files).
class CImgCacheFactory : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<CImgCacheFactory> getInstance();
    ~CImgCacheFactory() override;

    std::shared_ptr<CImgCache> createCache();
    // Number of caches the factory holds.
    int cacheCount() const;

public slots:
    void cleanUp();

private:
    CImgCacheFactory();

    mutable QMutex m_mutex; // guards m_caches
    QList<std::shared_ptr<CImgCache>> m_caches;
};
