#pragma once

#include <QMutex>
#include <QtGlobal>

// Memory account of an image cache: bytes held in memory and the budget,
// reported from any thread by the cache's tiles. It only keeps the account;
// the cache decides when to free memory.
class MemChangeAdapter
{
public:
    explicit MemChangeAdapter(qint64 limit);
    virtual ~MemChangeAdapter() = default;

    virtual int getAdapterValue() const { return m_adapterValue; }
    virtual void setAdapterValue(int value) { m_adapterValue = value; }

    // Positive when data enters memory, negative when it leaves; not clamped.
    void addMemChange(qint64 delta);
    qint64 getMemoryUsed() const;
    qint64 getMemoryLimit() const;
    void setMemoryLimit(qint64 limit);

private:
    int m_adapterValue = 0;
    qint64 m_memoryLimit = 0;
    qint64 m_memoryUsed = 0;
    // Guards m_memoryLimit and m_memoryUsed, one read or write at a time.
    mutable QMutex m_mutex;
};
