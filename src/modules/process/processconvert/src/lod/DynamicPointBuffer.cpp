#include "lod/DynamicPointBuffer.h"

#include "memory/AvailableMemory.h"

#include <QDebug>

#include <cmath>
#include <new>

void CellKeySet::grow()
{
    std::vector<std::uint64_t> old;
    old.swap(table);
    table.assign(old.empty() ? 64 : old.size() * 2, kEmpty);
    const size_t mask = table.size() - 1;
    for (std::uint64_t k : old) {
        if (k == kEmpty)
            continue;
        size_t i = slot(k, mask);
        while (table[i] != kEmpty)
            i = (i + 1) & mask;
        table[i] = k;
    }
}

bool CellKeySet::insert(qint64 key)
{
    if ((count + 1) * 2 > table.size())
        grow();
    const std::uint64_t k = std::uint64_t(key);
    const size_t mask = table.size() - 1;
    size_t i = slot(k, mask);
    while (table[i] != kEmpty) {
        if (table[i] == k)
            return false;
        i = (i + 1) & mask;
    }
    table[i] = k;
    ++count;
    return true;
}

DynamicPointBuffer::DynamicPointBuffer(double cellSize, bool hasReflectance, bool hasColor)
    : m_hasReflectance(hasReflectance), m_hasColor(hasColor), m_cellSize(cellSize)
{
    const size_t n = size_t(m_growStep);
    try {
        m_x.reserve(n);
        m_y.reserve(n);
        m_z.reserve(n);
        if (m_hasReflectance)
            m_reflectance.reserve(n);
        if (m_hasColor)
            m_color.reserve(3 * n);
    } catch (const std::bad_alloc &) {
        m_failed = true;
        qWarning() << "Can Not init DYNBUFFER: " << m_growStep;
        qDebug() << "FreeMem: " << double(processmem::availablePhysicalMemory()) / 1048576.0 << "MB";
    }
}

bool DynamicPointBuffer::append(const double *x, const double *y, const double *z, const uchar *reflectance,
                                const uchar *color, bool insert, qint64 key)
{
    if (m_failed)
        return false;
    try {
        if (insert)
            m_keys.insert(key);
        else if (m_keys.contains(key))
            return false;
        m_x.push_back(*x);
        m_y.push_back(*y);
        m_z.push_back(*z);
        if (m_hasReflectance)
            m_reflectance.push_back(reflectance ? *reflectance : 0);
        if (m_hasColor) {
            for (int i = 0; i < 3; ++i)
                m_color.push_back(color ? color[i] : 0);
        }
    } catch (const std::bad_alloc &) {
        m_failed = true;
        qWarning() << "Can Not grow DYNBUFFER: " << pointCount();
        return false;
    }
    return true;
}

DynamicLODPointBuffer::DynamicLODPointBuffer(double cellSize, bool hasReflectance, bool hasColor)
    : DynamicPointBuffer(cellSize, hasReflectance, hasColor), cellScale(256.0 / cellSize)
{
}

qint64 DynamicLODPointBuffer::freeCellKey(double x, double y, double z) const
{
    const qint64 k = cellKey(x, y, z, cellScale);
    return m_keys.contains(k) ? -1 : k;
}
