#include "elements/MemChangeAdapter.h"

#include <QMutexLocker>

MemChangeAdapter::MemChangeAdapter(qint64 limit)
{
    QMutexLocker lock(&m_mutex);
    m_memoryLimit = limit;
}

void MemChangeAdapter::addMemChange(qint64 delta)
{
    QMutexLocker lock(&m_mutex);
    m_memoryUsed += delta;
}

qint64 MemChangeAdapter::getMemoryUsed() const
{
    QMutexLocker lock(&m_mutex);
    return m_memoryUsed;
}

qint64 MemChangeAdapter::getMemoryLimit() const
{
    QMutexLocker lock(&m_mutex);
    return m_memoryLimit;
}

void MemChangeAdapter::setMemoryLimit(qint64 limit)
{
    QMutexLocker lock(&m_mutex);
    m_memoryLimit = limit;
}
