#include "layout/SheetRaster.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>

SheetRaster::Tile::Tile(int pixels, bool color)
{
    const std::size_t n = std::size_t(pixels) * std::size_t(pixels);
    depth.assign(n, 0.0f);
    state.assign(n, 0);
    refl.assign(n, 0);
    if (color) {
        this->color.assign(n, cv::Vec3b(0, 0, 0));
        hasColor.assign(n, 0);
    }
}

SheetRaster::SheetRaster(double resolution, int tilePixels, bool color)
    : m_res(resolution), m_pixels(std::max(1, tilePixels)), m_color(color)
{
}

namespace {

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

SheetRaster::Tile *SheetRaster::tileAt(int column, int row)
{
    const Key key{column, row};
    if (m_last && m_lastKey.column == column && m_lastKey.row == row) {
        return m_last;
    }
    auto it = std::lower_bound(m_tiles.begin(), m_tiles.end(), key,
                               [](const std::pair<Key, std::unique_ptr<Tile>> &e, const Key &k) { return e.first < k; });
    if (it == m_tiles.end() || key < it->first) {
        it = m_tiles.insert(it, {key, std::make_unique<Tile>(m_pixels, m_color)});
    }
    m_last = it->second.get();
    m_lastKey = key;
    return m_last;
}

void SheetRaster::put(std::int64_t col, std::int64_t row, float depth, std::uint8_t refl, const cv::Vec3b *color,
                      bool direct)
{
    const std::int64_t tc = floorDiv(col, m_pixels);
    const std::int64_t tr = floorDiv(row, m_pixels);
    if (tc < INT32_MIN || tc > INT32_MAX || tr < INT32_MIN || tr > INT32_MAX) {
        return;
    }
    Tile *t = tileAt(int(tc), int(tr));
    const int x = int(col - tc * m_pixels);
    const int y = m_pixels - 1 - int(row - tr * m_pixels); // image rows top first
    const std::size_t i = std::size_t(y) * std::size_t(m_pixels) + std::size_t(x);
    const std::uint8_t s = t->state[i];
    if (direct) {
        if (s == 2 && !(depth > t->depth[i])) {
            return;
        }
    } else if (s == 2 || (s == 1 && !(depth > t->depth[i]))) {
        return;
    }
    t->state[i] = direct ? 2 : 1;
    t->depth[i] = depth;
    t->refl[i] = refl;
    if (m_color) {
        t->hasColor[i] = color ? 1 : 0;
        t->color[i] = color ? *color : cv::Vec3b(0, 0, 0);
    }
}

void SheetRaster::add(double u, double v, float depth, std::uint8_t refl, const cv::Vec3b *color, int halfSize)
{
    const double fc = std::floor(u / m_res);
    const double fr = std::floor(v / m_res);
    // Far outside any sheet a tile index would overflow: such points are
    // dropped (the box keeps them out in practice).
    if (!(std::abs(fc) < 1e15) || !(std::abs(fr) < 1e15)) {
        return;
    }
    const std::int64_t col = std::int64_t(fc);
    const std::int64_t row = std::int64_t(fr);
    const std::int64_t tc = floorDiv(col, m_pixels);
    const std::int64_t tr = floorDiv(row, m_pixels);
    if (tc < INT32_MIN + 1 || tc > INT32_MAX - 1 || tr < INT32_MIN + 1 || tr > INT32_MAX - 1) {
        return;
    }
    put(col, row, depth, refl, color, true);
    if (halfSize <= 0) {
        return;
    }
    const int x = int(col - tc * m_pixels);
    const int y = int(row - tr * m_pixels); // from the bottom
    if (x < halfSize || y < halfSize || x + halfSize >= m_pixels || y + halfSize >= m_pixels) {
        // The footprint reaches into the neighbouring tiles.
        for (int dy = -halfSize; dy <= halfSize; ++dy) {
            for (int dx = -halfSize; dx <= halfSize; ++dx) {
                if (dx != 0 || dy != 0) {
                    put(col + dx, row + dy, depth, refl, color, false);
                }
            }
        }
        return;
    }
    // Within the tile of the point (just made by the direct put).
    Tile *t = m_last;
    for (int dy = -halfSize; dy <= halfSize; ++dy) {
        const std::size_t line = std::size_t(m_pixels - 1 - (y + dy)) * std::size_t(m_pixels);
        for (int dx = -halfSize; dx <= halfSize; ++dx) {
            const std::size_t i = line + std::size_t(x + dx);
            const std::uint8_t s = t->state[i];
            if (s == 2 || (s == 1 && !(depth > t->depth[i]))) {
                continue;
            }
            t->state[i] = 1;
            t->depth[i] = depth;
            t->refl[i] = refl;
            if (m_color) {
                t->hasColor[i] = color ? 1 : 0;
                t->color[i] = color ? *color : cv::Vec3b(0, 0, 0);
            }
        }
    }
}

bool SheetRaster::tileRange(int &firstColumn, int &firstRow, int &lastColumn, int &lastRow) const
{
    if (m_tiles.empty()) {
        return false;
    }
    firstColumn = lastColumn = m_tiles.front().first.column;
    firstRow = lastRow = m_tiles.front().first.row;
    for (const auto &e : m_tiles) {
        firstColumn = std::min(firstColumn, e.first.column);
        lastColumn = std::max(lastColumn, e.first.column);
        firstRow = std::min(firstRow, e.first.row);
        lastRow = std::max(lastRow, e.first.row);
    }
    return true;
}

const SheetRaster::Tile *SheetRaster::tile(int column, int row) const
{
    const Key key{column, row};
    auto it = std::lower_bound(m_tiles.begin(), m_tiles.end(), key,
                               [](const std::pair<Key, std::unique_ptr<Tile>> &e, const Key &k) { return e.first < k; });
    return (it != m_tiles.end() && !(key < it->first)) ? it->second.get() : nullptr;
}

std::size_t SheetRaster::memoryBytes() const
{
    const std::size_t n = std::size_t(m_pixels) * std::size_t(m_pixels);
    const std::size_t perPixel = sizeof(float) + 2 + (m_color ? sizeof(cv::Vec3b) + 1 : 0);
    return m_tiles.size() * n * perPixel;
}
