#include "layout/SheetRaster.h"

#include "cache/HugePages.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <new>

std::size_t SheetRaster::Tile::bytes(int pixels, bool color)
{
    const std::size_t n = std::size_t(pixels) * std::size_t(pixels);
    // Depth, state and reflectivity; colour and whether a pixel has one.
    return n * (sizeof(float) + 2 * sizeof(std::uint8_t) + (color ? sizeof(cv::Vec3b) + sizeof(std::uint8_t) : 0));
}

SheetRaster::Tile::Tile(int pixels, bool color)
{
    const std::size_t n = std::size_t(pixels) * std::size_t(pixels);
    m_bytes = bytes(pixels, color);
    m_memory = allocateZeroed(m_bytes);
    if (!m_memory) {
        throw std::bad_alloc();
    }
    // The depths first, where the block's alignment holds for floats.
    auto *at = static_cast<unsigned char *>(m_memory);
    depth = {reinterpret_cast<float *>(at), n};
    at += n * sizeof(float);
    state = {at, n};
    at += n;
    refl = {at, n};
    at += n;
    if (color) {
        hasColor = {at, n};
        at += n;
        this->color = {reinterpret_cast<cv::Vec3b *>(at), n};
    }
}

SheetRaster::Tile::~Tile()
{
    releaseZeroed(m_memory, m_bytes);
}

SheetRaster::SheetRaster(double resolution, int tilePixels, bool color)
    : m_res(resolution), m_pixels(std::max(1, tilePixels)), m_perPixels(1.0 / m_pixels), m_color(color)
{
    m_slack[kEmpty] = 0.0;
    m_slack[kDirect] = 0.0;
    for (int s = kDirect + 1; s < 256; ++s) {
        m_slack[s] = double(2 * (s - kDirect) + 1) * resolution;
    }
}

namespace {

// Blocks from this size on are mapped on their own, in whole huge pages.
constexpr std::size_t kMappedBytes = std::size_t(1) << 20;
// Mapped blocks are whole huge pages, so that all of a block can be backed
// by them.
std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + imgcache::kHugePageBytes - 1) / imgcache::kHugePageBytes * imgcache::kHugePageBytes;
}

} // namespace

void *SheetRaster::allocateZeroed(std::size_t bytes)
{
    if (bytes < kMappedBytes) {
        return std::calloc(std::max<std::size_t>(bytes, 1), 1);
    }
    if (bytes > SIZE_MAX - 2 * imgcache::kHugePageBytes) {
        return nullptr;
    }
    // Fresh mapped memory reads as zeros.
    return imgcache::mapHugePages(mappedSize(bytes));
}

void SheetRaster::releaseZeroed(void *p, std::size_t bytes) noexcept
{
    if (!p) {
        return;
    }
    if (bytes < kMappedBytes) {
        std::free(p);
    } else {
        imgcache::unmapHugePages(p, mappedSize(bytes));
    }
}

std::unique_ptr<SheetRaster::Tile> &SheetRaster::slot(int column, int row)
{
    const Key key{column, row};
    auto it = std::lower_bound(m_tiles.begin(), m_tiles.end(), key,
                               [](const std::pair<Key, std::unique_ptr<Tile>> &e, const Key &k) { return e.first < k; });
    if (it == m_tiles.end() || key < it->first) {
        it = m_tiles.insert(it, {key, nullptr});
    }
    return it->second;
}

SheetRaster::Tile &SheetRaster::makeTile(std::unique_ptr<Tile> &slot) const
{
    if (!slot) {
        if (m_budget && !m_budget->take(Tile::bytes(m_pixels, m_color))) {
            throw std::bad_alloc();
        }
        slot = std::make_unique<Tile>(m_pixels, m_color);
    }
    return *slot;
}

void SheetRaster::paint(Tile &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                        const cv::Vec3b *color, int halfSize) const
{
    paintDirect(t, x, y, depth, refl, color);
    paintFootprint(t, x, y, depth, refl, color, halfSize);
}

void SheetRaster::paintFootprint(Tile &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                                 const cv::Vec3b *color, int halfSize) const
{
    paintFootprint(t, x, y, depth, refl, color, halfSize, Window{0, m_pixels - 1, 0, m_pixels - 1});
}

void SheetRaster::paintFootprint(Tile &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                                 const cv::Vec3b *color, int halfSize, const Window &w) const
{
    if (halfSize <= 0) {
        return;
    }
    // The footprint takes a pixel whose candidate ranks below it: a direct
    // point only when the footprint lies nearer by more than its slack (so
    // never the point's own pixel), a footprint when it lies nearer after
    // both slacks.
    const int P = m_pixels;
    const std::uint8_t own = footprintState(halfSize);
    const double mine = rank(depth, own);
    const int x0 = int(std::max<std::int64_t>(x - halfSize, w.x0));
    const int x1 = int(std::min<std::int64_t>(x + halfSize, w.x1));
    const int y0 = int(std::max<std::int64_t>(y - halfSize, w.y0));
    const int y1 = int(std::min<std::int64_t>(y + halfSize, w.y1));
    std::uint8_t *const state = t.state.data();
    float *const depths = t.depth.data();
    std::uint8_t *const refls = t.refl.data();
    for (int yy = y0; yy <= y1; ++yy) {
        const std::size_t line = std::size_t(P - 1 - yy) * std::size_t(P);
        for (int xx = x0; xx <= x1; ++xx) {
            const std::size_t i = line + std::size_t(xx);
            const std::uint8_t s = state[i];
            if (s != kEmpty && !(mine > rank(depths[i], s))) {
                continue;
            }
            state[i] = own;
            depths[i] = depth;
            refls[i] = refl;
            if (m_color) {
                t.hasColor[i] = color ? 1 : 0;
                t.color[i] = color ? *color : cv::Vec3b(0, 0, 0);
            }
        }
    }
}

void SheetRaster::add(double u, double v, float depth, std::uint8_t refl, const cv::Vec3b *color, int halfSize)
{
    std::int64_t col = 0, row = 0;
    int tc = 0, tr = 0;
    if (!locate(u, v, col, row, tc, tr)) {
        return;
    }
    const int half = std::max(0, halfSize);
    // The tiles the footprint reaches (the point's own among them).
    std::int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    int unused = 0;
    split(col - half, c0, unused);
    split(col + half, c1, unused);
    split(row - half, r0, unused);
    split(row + half, r1, unused);
    for (std::int64_t c = std::max<std::int64_t>(c0, INT32_MIN); c <= std::min<std::int64_t>(c1, INT32_MAX); ++c) {
        for (std::int64_t r = std::max<std::int64_t>(r0, INT32_MIN); r <= std::min<std::int64_t>(r1, INT32_MAX); ++r) {
            Tile &t = makeTile(slot(int(c), int(r)));
            paint(t, col - c * m_pixels, row - r * m_pixels, depth, refl, color, half);
        }
    }
}

bool SheetRaster::tileRange(int &firstColumn, int &firstRow, int &lastColumn, int &lastRow) const
{
    bool any = false;
    for (const auto &e : m_tiles) {
        if (!e.second) {
            continue;
        }
        if (!any) {
            firstColumn = lastColumn = e.first.column;
            firstRow = lastRow = e.first.row;
            any = true;
        }
        firstColumn = std::min(firstColumn, e.first.column);
        lastColumn = std::max(lastColumn, e.first.column);
        firstRow = std::min(firstRow, e.first.row);
        lastRow = std::max(lastRow, e.first.row);
    }
    return any;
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
    std::size_t tiles = 0;
    for (const auto &e : m_tiles) {
        tiles += e.second ? 1 : 0;
    }
    return tiles * Tile::bytes(m_pixels, m_color);
}
