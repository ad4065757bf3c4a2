/*
 * Keeps points in growing columns beside a compact set of sub-cell keys. A key splits into a tile,
 * found by hashing and linear probing, and one of 512 bits in that tile's eight words. Appending
 * consults or updates the set first, then extends the columns. A failed allocation in the buffer
 * sets a lasting flag.
 */
#include "lod/DynamicPointBuffer.h"

#include "memory/AvailableMemory.h"

#include <QDebug>

#include <cmath>
#include <new>

// Doubles the slots from 16, keeping the power of two that the mask needs. Stored places stay
// valid because bits is untouched.
void CellKeySet::grow()
{
    std::vector<std::uint64_t> old;
    std::vector<std::uint32_t> oldPlaces;
    old.swap(tiles);
    oldPlaces.swap(places);
    const size_t size = old.empty() ? 16 : old.size() * 2;
    tiles.assign(size, kEmpty);
    places.assign(size, kNone);
    const size_t mask = size - 1;
    for (size_t k = 0; k < old.size(); ++k) {
        if (old[k] == kEmpty)
            continue;
        size_t i = slot(old[k], mask);
        while (tiles[i] != kEmpty)
            i = (i + 1) & mask;
        tiles[i] = old[k];
        places[i] = oldPlaces[k];
    }
}

// The tile must be absent: no duplicate check is made. Half the slots stay free, which ends every
// probe; with 16 slots, the ninth tile gives 18 > 16 and grows the table first.
std::uint32_t CellKeySet::addTile(std::uint64_t tile)
{
    const size_t count = bits.size() / 8;
    if ((count + 1) * 2 > tiles.size())
        grow();
    bits.resize(bits.size() + 8, 0);
    const size_t mask = tiles.size() - 1;
    size_t i = slot(tile, mask);
    while (tiles[i] != kEmpty)
        i = (i + 1) & mask;
    tiles[i] = tile;
    places[i] = std::uint32_t(count);
    return std::uint32_t(count);
}

bool CellKeySet::insert(qint64 key)
{
    const std::uint64_t k = std::uint64_t(key);
    const std::uint64_t tile = k & kTileKey;
    // contains() may have remembered this same tile as absent, so an equal lastTile does not prove
    // it has a place.
    if (tile != lastTile || lastAt == kNone) {
        std::uint32_t at = findTile(tile);
        if (at == kNone)
            at = addTile(tile);
        lastTile = tile;
        lastAt = at;
    }
    const unsigned b = bitOf(k);
    // Low index bits 1, 2 and 3 give b = 64 + 16 + 3 = 83: word 1, bit 19.
    std::uint64_t &word = bits[size_t(lastAt) * 8 + (b >> 6)];
    const std::uint64_t bit = std::uint64_t(1) << (b & 63u);
    if (word & bit)
        return false;
    word |= bit;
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
        // In insert mode a key already present does not stop the point.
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
        // The columns may now differ in length, so append refuses from here on.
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
    // Packed keys use bits 0 to 62, so none equals -1. The sub-cell is not claimed here.
    return m_keys.contains(k) ? -1 : k;
}
