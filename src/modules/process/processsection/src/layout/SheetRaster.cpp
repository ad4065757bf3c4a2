/*
 * Builds one view's raster by giving each pixel the candidate with the greatest depth less slack.
 * A point handed to add is located in the pixel grid, slot finds or makes every tile its footprint
 * reaches, makeBlock gives the touched blocks memory under the pixels, and paint writes the direct
 * pixel and then the footprint. Memory must cover a pixel before it is painted, since the painters
 * clip to the block's area. Small areas own their memory, while whole blocks borrow theirs from
 * slabs that live as long as the raster. The tile list has no lock, whereas the slabs and the
 * budget can be used from several threads.
 */
#include "layout/SheetRaster.h"

#include "cache/HugePages.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// Comes to 6 bytes a pixel without colour and 10 with it. The sum must match the planes laid out
// in cover, because that method sizes its allocation with it.
std::size_t SheetRaster::Block::bytes(std::size_t pixels, bool color)
{
    // Depth, state and reflectivity; colour and whether a pixel has one.
    return pixels * (sizeof(float) + 2 * sizeof(std::uint8_t) + (color ? sizeof(cv::Vec3b) + sizeof(std::uint8_t) : 0));
}

SheetRaster::Block::Block(int pixels, bool color, const Window &bounds)
    : m_pixels(pixels), m_color(color), m_bounds(bounds)
{
}

SheetRaster::Block::~Block()
{
    // Given memory belongs to a slab and is unmapped with it, so only the block's own memory goes
    // here. A block that never covered anything passes null, which releaseZeroed accepts.
    if (!m_given) {
        releaseZeroed(m_memory, m_bytes);
    }
}

SheetRaster::Pixel SheetRaster::Block::pixel(int x, int y) const
{
    Pixel p;
    // A block without memory has the area 0..-1, so every position fails this test and the planes,
    // still null, are not read.
    if (x < m_area.x0 || x > m_area.x1 || y < m_area.y0 || y > m_area.y1) {
        return p;
    }
    const std::size_t k = offset(x, y);
    p.state = state[k];
    p.depth = depth[k];
    p.refl = refl[k];
    if (m_color) {
        p.color = color[k];
        p.hasColor = hasColor[k];
    }
    return p;
}

void SheetRaster::Block::cover(const Window &w, void *given)
{
    // An empty w counts as contained, so asking for nothing allocates nothing.
    if (m_area.contains(w)) {
        return;
    }
    const Window area = m_area.joined(w);
    const std::size_t n = area.pixels();
    const std::size_t size = bytes(n, m_color);
    // Given memory must be long enough for the joined area, not just for w. makeBlock keeps to
    // this by giving memory only when w is the whole block, where the two are the same.
    void *memory = given ? given : allocateZeroed(size);
    if (!memory) {
        // Nothing in the block has changed yet, so after a failure it still holds its old area and
        // pixels.
        throw std::bad_alloc();
    }
    // The depths first, where the block's alignment holds for floats.
    auto *at = static_cast<unsigned char *>(memory);
    Plane<float> newDepth{reinterpret_cast<float *>(at), n};
    at += n * sizeof(float);
    Plane<std::uint8_t> newState{at, n};
    at += n;
    Plane<std::uint8_t> newRefl{at, n};
    at += n;
    Plane<std::uint8_t> newHasColor;
    Plane<cv::Vec3b> newColor;
    if (m_color) {
        newHasColor = {at, n};
        at += n;
        newColor = {reinterpret_cast<cv::Vec3b *>(at), n};
    }
    // The pixels held so far, row by row into their place in the new area.
    const int stride = area.x1 - area.x0 + 1;
    // Rows lie top first, so growing upwards or sideways moves every row. With an old area of x
    // 32..63, y 0..31 and a new one of 0..63 both ways, the old top row y = 31 goes from index 0
    // to (63 - 31) * 64 + 32 = 2080. Pixels not copied stay zero, which is kEmpty.
    if (!m_area.empty()) {
        const std::size_t width = std::size_t(m_stride);
        for (int y = m_area.y0; y <= m_area.y1; ++y) {
            const std::size_t from = offset(m_area.x0, y);
            const std::size_t to = std::size_t(area.y1 - y) * std::size_t(stride) + std::size_t(m_area.x0 - area.x0);
            std::copy(depth.data() + from, depth.data() + from + width, newDepth.data() + to);
            std::copy(state.data() + from, state.data() + from + width, newState.data() + to);
            std::copy(refl.data() + from, refl.data() + from + width, newRefl.data() + to);
            if (m_color) {
                std::copy(hasColor.data() + from, hasColor.data() + from + width, newHasColor.data() + to);
                std::copy(color.data() + from, color.data() + from + width, newColor.data() + to);
            }
        }
    }
    // This must follow the copy and precede the assignments below, as m_given, m_memory and
    // m_bytes still describe the old memory here.
    if (!m_given) {
        releaseZeroed(m_memory, m_bytes);
    }
    m_memory = memory;
    m_bytes = size;
    m_given = given != nullptr;
    m_area = area;
    m_stride = stride;
    depth = newDepth;
    state = newState;
    refl = newRefl;
    hasColor = newHasColor;
    color = newColor;
}

SheetRaster::Tile::Tile(int pixels, int cells, int width)
    : blocks(std::size_t(cells) * std::size_t(cells)), m_pixels(pixels), m_cells(cells), m_width(width)
{
}

SheetRaster::Pixel SheetRaster::Tile::pixel(std::size_t i) const
{
    // Turns the top-first index into a position counted from the bottom. For a tile of 512 pixels
    // with 4 x 4 blocks of 128, i = 0 gives x = 0, y = 511 and block 3 * 4 + 0 = 12, the upper
    // left one.
    const int x = int(i % std::size_t(m_pixels));
    const int y = m_pixels - 1 - int(i / std::size_t(m_pixels));
    const Block *b = blocks[std::size_t((y / m_width) * m_cells + x / m_width)].get();
    return b ? b->pixel(x, y) : Pixel();
}

bool SheetRaster::Tile::whole() const
{
    return std::all_of(blocks.begin(), blocks.end(), [](const std::unique_ptr<Block> &b) { return b && b->whole(); });
}

// Counts pixels that have memory, painted or not. Zero means that no block has an area, which tile
// and tileRange treat as no tile at all.
std::size_t SheetRaster::Tile::areaPixels() const
{
    std::size_t n = 0;
    for (const auto &b : blocks) {
        n += b ? b->area().pixels() : 0;
    }
    return n;
}

std::size_t SheetRaster::Tile::memoryBytes() const
{
    std::size_t n = 0;
    for (const auto &b : blocks) {
        n += b ? b->memoryBytes() : 0;
    }
    return n;
}

// m_perPixels is computed from the clamped m_pixels, which relies on m_pixels being declared
// before it in the class.
SheetRaster::SheetRaster(double resolution, int tilePixels, bool color)
    : m_res(resolution), m_pixels(std::max(1, tilePixels)), m_perPixels(1.0 / m_pixels), m_color(color)
{
    blockGrid(m_pixels, m_cells, m_width);
    m_slack[kEmpty] = 0.0;
    m_slack[kDirect] = 0.0;
    // State s stands for half size s - kDirect. At a resolution of 0.01, half size 2 is state 3
    // and has a slack of (2 * 2 + 1) * 0.01 = 0.05.
    for (int s = kDirect + 1; s < 256; ++s) {
        m_slack[s] = double(2 * (s - kDirect) + 1) * resolution;
    }
    std::copy(m_slack, m_slack + 256, m_held);
    // An empty pixel has depth 0, which would beat a footprint of negative depth. Less infinity it
    // loses to every finite rank.
    m_held[kEmpty] = std::numeric_limits<double>::infinity();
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
        // calloc may return null for zero bytes, which callers would take for exhausted memory,
        // hence at least one byte.
        return std::calloc(std::max<std::size_t>(bytes, 1), 1);
    }
    // Keeps the rounding up in mappedSize from wrapping around to a small size.
    if (bytes > SIZE_MAX - 2 * imgcache::kHugePageBytes) {
        return nullptr;
    }
    // Fresh mapped memory reads as zeros.
    return imgcache::mapHugePages(mappedSize(bytes));
}

// bytes must be the number passed to allocateZeroed: it decides between free and unmapping, and
// gives the length to unmap.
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

// The tiles are declared after the slabs and so are destroyed first; no block is left pointing
// into a slab when it is unmapped.
SheetRaster::WholeBlocks::~WholeBlocks()
{
    for (const auto &slab : m_slabs) {
        imgcache::unmapHugePages(slab.first, slab.second);
    }
}

void *SheetRaster::WholeBlocks::take(std::size_t bytes)
{
    // Slabs of 32 MiB (or one block); blocks start on 64 bytes.
    constexpr std::size_t kSlabBytes = std::size_t(32) << 20;
    const std::size_t need = (bytes + 63) / 64 * 64;
    // Blocks may be made on several threads at once, and the slab list, m_next and m_left have to
    // change together.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The rest of the current slab is given up when a block does not fit, and stays mapped until
    // the end. A 128 x 128 block without colour needs 98304 bytes, so a slab of 32 MiB holds 341
    // of them and leaves 32768 bytes over.
    if (need > m_left) {
        const std::size_t size = std::max(kSlabBytes, mappedSize(need));
        void *slab = imgcache::mapHugePages(size);
        // The current slab is untouched on failure, so a smaller request can still succeed.
        if (!slab) {
            return nullptr;
        }
        m_slabs.emplace_back(slab, size);
        m_next = static_cast<unsigned char *>(slab);
        m_left = size;
    }
    void *at = m_next;
    m_next += need;
    m_left -= need;
    return at;
}

// Binary search in the list sorted by column, then row. An insertion moves the pointers but not
// the tiles, so references returned earlier stay valid. The list itself may be reallocated, so no
// other thread may search or change it during the call.
SheetRaster::Tile &SheetRaster::slot(int column, int row)
{
    const Key key{column, row};
    auto it = std::lower_bound(m_tiles.begin(), m_tiles.end(), key,
                               [](const std::pair<Key, std::unique_ptr<Tile>> &e, const Key &k) { return e.first < k; });
    if (it == m_tiles.end() || key < it->first) {
        it = m_tiles.insert(it, {key, std::make_unique<Tile>(m_pixels, m_cells, m_width)});
    }
    return *it->second;
}

SheetRaster::Block &SheetRaster::makeBlock(Tile &tile, int k, const Window &w) const
{
    std::unique_ptr<Block> &slot = tile.blocks[std::size_t(k)];
    const Window bounds = tile.bounds(k);
    if (!slot) {
        slot = std::make_unique<Block>(m_pixels, m_color, bounds);
    }
    Block &t = *slot;
    // A whole block always returns here, as w lies within its bounds; it therefore takes slab
    // memory just once.
    if (t.area().contains(w)) {
        return t;
    }
    // The area grows to whole steps of kAreaStep pixels (a block's first
    // points and those of the next batches mostly land near each other),
    // and to the whole block once that would hold at least half of it.
    constexpr int kAreaStep = 32;
    const Window joined = t.area().joined(w);
    // Steps count from the block's own edge, and the division rounds down only because p is never
    // below from. In a block spanning 128..255, columns 170..175 grow to 160..191.
    const auto down = [&](int p, int from) { return from + (p - from) / kAreaStep * kAreaStep; };
    const auto up = [&](int p, int from, int last) { return std::min(last, down(p, from) + kAreaStep - 1); };
    Window grown{down(joined.x0, bounds.x0), up(joined.x1, bounds.x0, bounds.x1), down(joined.y0, bounds.y0),
                 up(joined.y1, bounds.y0, bounds.y1)};
    // In a block of 128 x 128, an area of 96 x 96 already becomes the whole block, since 2 * 9216
    // is more than 16384.
    if (2 * grown.pixels() >= bounds.pixels()) {
        grown = bounds;
    }
    const std::size_t before = t.memoryBytes();
    const std::size_t after = Block::bytes(grown.pixels(), m_color);
    // The new memory is taken before the old goes.
    if (m_budget && !m_budget->take(after)) {
        throw std::bad_alloc();
    }
    try {
        // A whole block's memory comes from the slabs (the area then covers
        // the whole block, so the memory given is that of grown).
        void *given = nullptr;
        if (grown.x0 == bounds.x0 && grown.y0 == bounds.y0 && grown.x1 == bounds.x1 && grown.y1 == bounds.y1) {
            given = m_wholeBlocks.take(after);
            if (!given) {
                throw std::bad_alloc();
            }
        }
        t.cover(grown, given);
    } catch (...) {
        // cover leaves the block as it was when it throws, so the charge for its old area stays
        // and only the new one is undone.
        if (m_budget) {
            m_budget->giveBack(after);
        }
        throw;
    }
    if (m_budget) {
        m_budget->giveBack(before);
    }
    return t;
}

void SheetRaster::paint(Block &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                        const cv::Vec3b *color, int halfSize) const
{
    paintDirect(t, x, y, depth, refl, color);
    paintFootprint(t, x, y, depth, refl, color, halfSize);
}

void SheetRaster::paintFootprint(Block &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                                 const cv::Vec3b *color, int halfSize) const
{
    paintFootprint(t, x, y, depth, refl, color, halfSize, t.area());
}

void SheetRaster::paintFootprint(Block &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                                 const cv::Vec3b *color, int halfSize, const Window &w) const
{
    if (halfSize <= 0) {
        return;
    }
    // The footprint takes a pixel whose candidate ranks below it: a direct
    // point only when the footprint lies nearer by more than its slack (so
    // never the point's own pixel), a footprint when it lies nearer after
    // both slacks.
    const std::uint8_t own = footprintState(halfSize);
    const double mine = rank(depth, own);
    // Clipping is done in 64 bits because x and y may lie outside this tile, even below zero. If
    // the footprint misses the window, the bounds cross and the loops do nothing.
    const int x0 = int(std::max<std::int64_t>(x - halfSize, w.x0));
    const int x1 = int(std::min<std::int64_t>(x + halfSize, w.x1));
    const int y0 = int(std::max<std::int64_t>(y - halfSize, w.y0));
    const int y1 = int(std::min<std::int64_t>(y + halfSize, w.y1));
    std::uint8_t *const state = t.state.data();
    float *const depths = t.depth.data();
    std::uint8_t *const refls = t.refl.data();
    if (m_color) {
        for (int yy = y0; yy <= y1; ++yy) {
            const std::size_t line = t.offset(x0, yy);
            for (int xx = x0; xx <= x1; ++xx) {
                const std::size_t i = line + std::size_t(xx - x0);
                // At resolution 0.01, a footprint of half size 1 at depth 5.00 ranks 4.97. It
                // leaves a direct point at 4.98, takes one at 4.90, and takes a like footprint at
                // 4.99, which ranks 4.96. Equal ranks keep what is there, as does a NaN depth.
                if (!(mine > double(depths[i]) - m_held[state[i]])) {
                    continue;
                }
                state[i] = own;
                depths[i] = depth;
                refls[i] = refl;
                t.hasColor[i] = color ? 1 : 0;
                t.color[i] = color ? *color : cv::Vec3b(0, 0, 0);
            }
        }
        return;
    }
    // Without colour: each pixel keeps its values or takes the footprint's.
    for (int yy = y0; yy <= y1; ++yy) {
        const std::size_t line = t.offset(x0, yy);
        for (int xx = x0; xx <= x1; ++xx) {
            const std::size_t i = line + std::size_t(xx - x0);
            const std::uint8_t s = state[i];
            const float d = depths[i];
            const std::uint8_t r = refls[i];
            // The same test as with colour, but every pixel in the window is stored back even when
            // it keeps its values. Threads must therefore not paint overlapping windows at the
            // same time.
            const bool take = mine > double(d) - m_held[s];
            state[i] = take ? own : s;
            depths[i] = take ? depth : d;
            refls[i] = take ? refl : r;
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
    // With tiles of 512 pixels, a point in column 510 with half size 3 covers columns 507..513 and
    // so reaches tiles 0 and 1.
    split(col - half, c0, unused);
    split(col + half, c1, unused);
    split(row - half, r0, unused);
    split(row + half, r1, unused);
    // locate checks only the point's own tile, so the neighbours are clamped to what a tile index
    // can hold. The 64-bit counter can step past the last int value and end the loop.
    for (std::int64_t c = std::max<std::int64_t>(c0, INT32_MIN); c <= std::min<std::int64_t>(c1, INT32_MAX); ++c) {
        for (std::int64_t r = std::max<std::int64_t>(r0, INT32_MIN); r <= std::min<std::int64_t>(r1, INT32_MAX); ++r) {
            // Relative to a neighbouring tile the point lies outside: column 510 is x = -2 in tile
            // 1. There paintDirect skips it and only the footprint's columns 0 and 1 are painted.
            const std::int64_t x = col - c * m_pixels, y = row - r * m_pixels;
            // The footprint's pixels in this tile, and in each block they reach.
            const std::int64_t last = m_pixels - 1;
            const Window reach{int(std::max<std::int64_t>(x - half, 0)), int(std::min<std::int64_t>(x + half, last)),
                               int(std::max<std::int64_t>(y - half, 0)), int(std::min<std::int64_t>(y + half, last))};
            Tile &tile = slot(int(c), int(r));
            for (int cy = reach.y0 / m_width; cy <= reach.y1 / m_width; ++cy) {
                for (int cx = reach.x0 / m_width; cx <= reach.x1 / m_width; ++cx) {
                    const int k = cy * m_cells + cx;
                    const Window b = tile.bounds(k);
                    const Window inBlock{std::max(reach.x0, b.x0), std::min(reach.x1, b.x1), std::max(reach.y0, b.y0),
                                         std::min(reach.y1, b.y1)};
                    // makeBlock comes first so that the block's area holds all footprint pixels
                    // within its bounds; paint would silently leave out the others.
                    paint(makeBlock(tile, k, inBlock), x, y, depth, refl, color, half);
                }
            }
        }
    }
}

bool SheetRaster::tileRange(int &firstColumn, int &firstRow, int &lastColumn, int &lastRow) const
{
    bool any = false;
    for (const auto &e : m_tiles) {
        // slot may have made a tile that never got any pixels, and such a tile must not widen the
        // range. When no tile counts, the four outputs are left unset.
        if (e.second->areaPixels() == 0) {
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
    // Uses the same rule as tileRange, so a tile inside that range can still be null where nothing
    // landed.
    return (it != m_tiles.end() && !(key < it->first) && it->second->areaPixels() > 0) ? it->second.get() : nullptr;
}

// Adds up the channels of the held areas; unused space in the slabs is not included.
std::size_t SheetRaster::memoryBytes() const
{
    std::size_t bytes = 0;
    for (const auto &e : m_tiles) {
        bytes += e.second->memoryBytes();
    }
    return bytes;
}
