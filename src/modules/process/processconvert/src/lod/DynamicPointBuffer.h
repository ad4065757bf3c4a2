#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// A set of non-negative 64-bit keys: the occupied sub-cells of a
// level-of-detail block (tens of millions of them for a big scan, so kept
// compact), each key the sub-cell's x, y and z indices packed in 21 bits.
// The keys are held by tiles of 8 x 8 x 8 sub-cells, one bit per sub-cell,
// found through an open-addressing table of tile keys: the points of a scan
// line meet neighbouring sub-cells one after the other, so most look-ups
// find the tile of the one before, without a search through the table.
// Used by one thread (a look-up remembers its tile).
class CellKeySet
{
public:
    // False when the key was there already. Throws std::bad_alloc when the
    // table cannot grow.
    bool insert(qint64 key);
    bool contains(qint64 key) const
    {
        const std::uint64_t k = std::uint64_t(key);
        const std::uint64_t tile = k & kTileKey;
        if (tile != lastTile) {
            lastTile = tile;
            lastAt = findTile(tile);
        }
        if (lastAt == kNone)
            return false;
        const unsigned b = bitOf(k);
        return (bits[size_t(lastAt) * 8 + (b >> 6)] >> (b & 63u)) & 1u;
    }
    size_t size() const { return count; }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    // A key without the low three bits of each index: its tile.
    static constexpr std::uint64_t kTileKey = ~((std::uint64_t(7) << 42) | (std::uint64_t(7) << 21) | 7u);

    // The key's bit among the 512 of its tile.
    static unsigned bitOf(std::uint64_t k)
    {
        return unsigned((((k >> 42) & 7u) << 6) | (((k >> 21) & 7u) << 3) | (k & 7u));
    }
    // The tile's place in bits (8 words a tile), kNone when it has none.
    std::uint32_t findTile(std::uint64_t tile) const
    {
        if (tiles.empty())
            return kNone;
        const size_t mask = tiles.size() - 1;
        size_t i = slot(tile, mask);
        while (tiles[i] != kEmpty) {
            if (tiles[i] == tile)
                return places[i];
            i = (i + 1) & mask;
        }
        return kNone;
    }
    std::uint32_t addTile(std::uint64_t tile);
    void grow();
    static size_t slot(std::uint64_t key, size_t mask)
    {
        // A multiplicative mix spreads the packed sub-cell indices.
        key ^= key >> 29;
        key *= 0x9E3779B97F4A7C15ull;
        key ^= key >> 32;
        return size_t(key) & mask;
    }

    std::vector<std::uint64_t> tiles;  // kEmpty marks a free slot
    std::vector<std::uint32_t> places; // of each slot's tile in bits
    std::vector<std::uint64_t> bits;   // 512 bits a tile, in the order tiles came
    size_t count = 0;
    mutable std::uint64_t lastTile = kEmpty;
    mutable std::uint32_t lastAt = kNone;
};

// A growable column store of points: X, Y and Z as doubles, one reflectance
// byte and three colour bytes (in the order of the scan's colour matrix) per
// point when the buffer has them, and the keys of occupied sub-cells.
// Always held through std::shared_ptr; used by one thread.
class DynamicPointBuffer
{
public:
    DynamicPointBuffer(double cellSize, bool hasReflectance, bool hasColor);
    virtual ~DynamicPointBuffer() = default;

    DynamicPointBuffer(const DynamicPointBuffer &) = delete;
    DynamicPointBuffer &operator=(const DynamicPointBuffer &) = delete;

    // Insert mode adds key to the key set; check mode refuses (false) a point
    // whose key is in the set. Otherwise the point is appended: true. False
    // also when memory runs out (failed() tells the two apart).
    bool append(const double *x, const double *y, const double *z, const uchar *reflectance, const uchar *color,
                bool insert, qint64 key);

    qint64 pointCount() const { return qint64(m_x.size()); }
    const double *xData() const { return m_x.data(); }
    const double *yData() const { return m_y.data(); }
    const double *zData() const { return m_z.data(); }
    const uchar *reflectanceData() const { return m_hasReflectance ? m_reflectance.data() : nullptr; }
    const uchar *colorData() const { return m_hasColor ? m_color.data() : nullptr; }
    bool hasReflectance() const { return m_hasReflectance; }
    bool hasColor() const { return m_hasColor; }
    double getCellSize() const { return m_cellSize; }
    // Memory could not be reserved or grown: the buffer is incomplete.
    bool failed() const { return m_failed; }

protected:
    bool m_hasReflectance;
    bool m_hasColor;
    double m_cellSize;
    // Points reserved at construction; the streams then grow geometrically.
    double m_growStep = 256.0;
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_z;
    std::vector<uchar> m_reflectance;
    std::vector<uchar> m_color;
    CellKeySet m_keys;
    bool m_failed = false;
};

// One cube of the level-of-detail hierarchy: its points relative to its
// origin (the corner with the smallest coordinates), 256 sub-cells per edge.
class DynamicLODPointBuffer : public DynamicPointBuffer
{
public:
    DynamicLODPointBuffer(double cellSize, bool hasReflectance, bool hasColor);

    // The sub-cell key of a block-local point, or -1 when that sub-cell is
    // occupied already.
    qint64 freeCellKey(double x, double y, double z) const;
    // The sub-cell indices floor(v * scale), 21 bits each, packed x, y, z.
    static qint64 cellKey(double x, double y, double z, double scale)
    {
        auto field = [scale](double v) {
            // floor without a library call: truncation, one less below zero.
            const double t = v * scale;
            std::int64_t i = std::int64_t(t);
            i -= double(i) > t ? 1 : 0;
            return std::uint64_t(i) & 0x1FFFFFu;
        };
        return qint64((field(x) << 42) | (field(y) << 21) | field(z));
    }

    double originX = 0.0;
    double originY = 0.0;
    double originZ = 0.0;
    quint64 key = 0;
    int level = 0;
    double cellScale;
};
