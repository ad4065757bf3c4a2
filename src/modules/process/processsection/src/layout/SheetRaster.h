#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// Bytes that the tiles of the rasters of one render, and the buffers that
// write them, may take together. The system hands out address space beyond
// its memory and ends the process once that is used, so a render whose
// sheets do not fit (a fine resolution over a large box) is refused here,
// before its tiles are painted.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::size_t bytes) : m_left(bytes) {}
    // False, taking nothing, when fewer than bytes are left.
    bool take(std::size_t bytes)
    {
        std::size_t left = m_left.load(std::memory_order_relaxed);
        do {
            if (left < bytes) {
                return false;
            }
        } while (!m_left.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
        return true;
    }
    void giveBack(std::size_t bytes) { m_left.fetch_add(bytes, std::memory_order_relaxed); }
    std::size_t left() const { return m_left.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> m_left;
};

// The raster of one layout view while its points arrive: square tiles of
// tilePixels x tilePixels, made when a point first lands in them, each
// divided into a few square blocks (blockGrid) that are painted and hold
// memory on their own. A block holds memory only for the rectangle of its
// pixels that points reach (its area), so that memory grows with the
// pixels painted and not with the number of points or tiles: a tile that a
// wall or the footprints along its edge only touch costs a strip, and one
// holding a few far-apart points of a sparse survey a few small rectangles,
// not the whole tile. Fresh memory costs a page fault and the clearing of
// the page on first use, which is the larger part of a render when every
// pixel of every tile has it.
//
// Pixel indices run along the sheet: column = floor((u - originU) / res),
// row = floor((v - originV) / res), counted from the bottom. Every pixel
// keeps the point nearest the viewer (largest depth). A point's footprint
// (the pixels around it) stands for the point less its slack, the width of
// the footprint in metres ((2 half + 1) res): it takes a pixel from a point
// that falls into it directly only when it lies nearer by more than that,
// so that a surface hides what lies behind it without hiding its own points
// (a slanted surface), and among footprints the largest depth less slack
// wins. Every pixel so keeps the greatest of its candidates by one order
// (depth less slack, a direct point before a footprint, then the first),
// whatever the order the points are painted in.
class SheetRaster
{
public:
    // Zeroed memory; large blocks are mapped pages the system clears on
    // first use, aligned to and rounded up to whole huge pages where the
    // system offers them (a few large page faults cost far less than
    // thousands of small ones).
    static void *allocateZeroed(std::size_t bytes);
    static void releaseZeroed(void *p, std::size_t bytes) noexcept;

    // One channel of a tile: n values in the tile's memory.
    template <typename T>
    struct Plane {
        T *values = nullptr;
        std::size_t n = 0;
        T &operator[](std::size_t i) { return values[i]; }
        const T &operator[](std::size_t i) const { return values[i]; }
        T *data() { return values; }
        const T *data() const { return values; }
        std::size_t size() const { return n; }
        bool empty() const { return n == 0; }
    };

    // Pixels of a tile, columns x0..x1 and rows y0..y1 from its lower left
    // corner (inclusive); empty when x1 < x0 or y1 < y0.
    struct Window {
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        bool empty() const { return x1 < x0 || y1 < y0; }
        std::size_t pixels() const { return empty() ? 0 : std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1); }
        bool contains(const Window &o) const
        {
            return o.empty() || (!empty() && o.x0 >= x0 && o.x1 <= x1 && o.y0 >= y0 && o.y1 <= y1);
        }
        // The smallest window holding both.
        Window joined(const Window &o) const
        {
            if (empty()) {
                return o;
            }
            if (o.empty()) {
                return *this;
            }
            return {std::min(x0, o.x0), std::max(x1, o.x1), std::min(y0, o.y0), std::max(y1, o.y1)};
        }
    };

    // One pixel of a tile as the files take it.
    struct Pixel {
        std::uint8_t state = 0;
        float depth = 0.0f;
        std::uint8_t refl = 0;
        cv::Vec3b color = cv::Vec3b(0, 0, 0);
        std::uint8_t hasColor = 0;
    };

    // A block's channels over its area, all zeros when made (empty pixels,
    // depth 0), in one block of memory. The area lies within the block's
    // bounds, its pixels in its tile (from the tile's lower left corner,
    // as every pixel position of a block). The planes run along the area's
    // rows, the top row first, stride values apart; pixels outside the area
    // are empty.
    struct Block {
        // A block of a tile of pixels x pixels, holding no pixel yet.
        Block(int pixels, bool color, const Window &bounds);
        ~Block();
        Block(const Block &) = delete;
        Block &operator=(const Block &) = delete;
        Plane<float> depth;          // valid where state != 0
        Plane<std::uint8_t> state;   // kEmpty, kDirect, or kDirect + half of a footprint
        Plane<std::uint8_t> refl;
        Plane<cv::Vec3b> color;      // empty when no scan has colour
        Plane<std::uint8_t> hasColor;

        // The pixels the planes hold, and the distance of their rows.
        const Window &area() const { return m_area; }
        const Window &bounds() const { return m_bounds; }
        int stride() const { return m_stride; }
        int pixels() const { return m_pixels; }
        bool hasColorChannel() const { return m_color; }
        // Whether the area is the whole block.
        bool whole() const
        {
            return m_area.x0 == m_bounds.x0 && m_area.y0 == m_bounds.y0 && m_area.x1 == m_bounds.x1 &&
                   m_area.y1 == m_bounds.y1;
        }
        // The place in the planes of pixel (x, y) from the tile's lower left
        // corner, which lies in the area.
        std::size_t offset(int x, int y) const
        {
            return std::size_t(m_area.y1 - y) * std::size_t(m_stride) + std::size_t(x - m_area.x0);
        }
        // Pixel (x, y) of the tile, which lies in the bounds; an empty pixel
        // outside the area.
        Pixel pixel(int x, int y) const;
        // Makes the area cover w (which lies in the bounds), keeping the
        // pixels it holds; the new memory is allocated before the old goes,
        // or is given (zeroed, bytes(w.pixels()) long, owned by whoever
        // gave it). Throws std::bad_alloc when there is none. Outside the
        // budget: SheetRaster::makeBlock grows blocks within it.
        void cover(const Window &w, void *given = nullptr);

        // The bytes of the channels of a number of pixels.
        static std::size_t bytes(std::size_t pixels, bool color);
        // The bytes the block holds.
        std::size_t memoryBytes() const { return bytes(m_area.pixels(), m_color); }

    private:
        void *m_memory = nullptr;
        std::size_t m_bytes = 0;
        bool m_given = false; // m_memory is not the block's own
        int m_pixels;
        bool m_color;
        Window m_bounds;
        Window m_area;
        int m_stride = 0;
    };

    // A tile: cells x cells blocks of width pixels a side (the last row and
    // column of blocks may be narrower), block index cy * cells + cx with cy
    // counted from the bottom; a block is null while no point reached it.
    struct Tile {
        Tile(int pixels, int cells, int width);
        std::vector<std::unique_ptr<Block>> blocks;
        int pixels() const { return m_pixels; }
        int cells() const { return m_cells; }
        // The pixels block k may hold.
        Window bounds(int k) const
        {
            const int cx = k % m_cells, cy = k / m_cells;
            return {cx * m_width, std::min(m_pixels, (cx + 1) * m_width) - 1, cy * m_width,
                    std::min(m_pixels, (cy + 1) * m_width) - 1};
        }
        // Pixel i of the tile, its rows top first (i = row * pixels +
        // column); an empty pixel where no block holds it.
        Pixel pixel(std::size_t i) const;
        // Whether every block is there and whole.
        bool whole() const;
        // The pixels and the bytes the blocks hold.
        std::size_t areaPixels() const;
        std::size_t memoryBytes() const;

    private:
        int m_pixels;
        int m_cells;
        int m_width;
    };

    // How tiles of tilePixels are divided into blocks: cells x cells blocks
    // of width pixels, at most kMaxBlockPixels and, while the tile allows,
    // at least kMinBlockPixels wide, at most kMaxBlocks a side unless that
    // needs wider blocks. The renderer paints each block on one thread, so
    // that a tile most points fall into is still painted on several, and a
    // block's pixels stay in the processor's cache while it is painted.
    static constexpr int kMaxBlocks = 4;
    static constexpr int kMinBlockPixels = 32;
    static constexpr int kMaxBlockPixels = 224;
    static void blockGrid(int tilePixels, int &cells, int &width)
    {
        cells = std::max(1, std::min(kMaxBlocks, tilePixels / kMinBlockPixels));
        cells = std::max(cells, (tilePixels + kMaxBlockPixels - 1) / kMaxBlockPixels);
        width = (tilePixels + cells - 1) / cells;
    }

    // Pixel states: empty, a direct point, and from kDirect + 1 on a
    // footprint of half size state - kDirect (at most kMaxHalf).
    static constexpr std::uint8_t kEmpty = 0;
    static constexpr std::uint8_t kDirect = 1;
    static constexpr int kMaxHalf = 254;

    SheetRaster(double resolution, int tilePixels, bool color);

    // Blocks are then made only while the budget holds their bytes; makeBlock
    // throws std::bad_alloc when it does not.
    void setBudget(std::shared_ptr<MemoryBudget> budget) { m_budget = std::move(budget); }

    // A point at sheet position (u, v) and depth d; halfSize > 0 also covers
    // the (2 halfSize + 1)^2 pixels around it as its footprint. color may be
    // null (the point has none).
    void add(double u, double v, float depth, std::uint8_t refl, const cv::Vec3b *color, int halfSize);

    // Where a point at (u, v) lands: its global pixel (column, row from the
    // bottom) and the tile holding it. False for positions so far out that
    // a tile index would overflow (such points are dropped).
    bool locate(double u, double v, std::int64_t &col, std::int64_t &row, int &tileColumn, int &tileRow) const
    {
        std::int64_t tc = 0, tr = 0;
        int x = 0, y = 0;
        if (!pixelOf(u, col) || !pixelOf(v, row)) {
            return false;
        }
        split(col, tc, x);
        split(row, tr, y);
        if (tc < INT32_MIN + 1 || tc > INT32_MAX - 1 || tr < INT32_MIN + 1 || tr > INT32_MAX - 1) {
            return false;
        }
        tileColumn = int(tc);
        tileRow = int(tr);
        return true;
    }
    // The tile column (or row) holding a global pixel column (or row), and
    // the pixel's place in it.
    void split(std::int64_t pixel, std::int64_t &tile, int &inTile) const
    {
        // Pixel indices stay below 1e15: the truncated quotient in double is
        // off by at most one, which the remainder puts right.
        tile = std::int64_t(double(pixel) * m_perPixels);
        std::int64_t rest = pixel - tile * m_pixels;
        if (rest < 0) {
            --tile;
            rest += m_pixels;
        } else if (rest >= m_pixels) {
            ++tile;
            rest -= m_pixels;
        }
        inTile = int(rest);
    }

    // The tile at a grid column and row, made without blocks when new. A
    // tile stays where it is (the tiles of one batch are filled on several
    // threads, one thread per block).
    Tile &slot(int column, int row);
    // Block k of tile, made when there is none, its area covering the
    // pixels of w (within the block's bounds). Its area grows in steps of a
    // few dozen pixels, and to the whole block once it would hold most of
    // it, so that the points of a scan arriving line by line do not grow it
    // at every batch. Each step takes the bytes from the budget.
    Block &makeBlock(Tile &tile, int k, const Window &w) const;
    // The same for the whole block.
    Block &makeBlock(Tile &tile, int k) const { return makeBlock(tile, k, tile.bounds(k)); }
    // Paints a point into block t: (x, y) is the point's pixel counted from
    // its tile's lower left corner. When it lies outside the block's area
    // the point belongs to a neighbour and only the part of its footprint
    // inside the area is painted. The area holds every pixel painted
    // (makeBlock).
    void paint(Block &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl, const cv::Vec3b *color,
               int halfSize) const;
    // The two halves of paint. A pixel keeps the greatest of its
    // candidates by one order, where ties between a direct point and a
    // footprint go to the direct point and ties within a kind to the first
    // painted, so a batch of points may paint all its direct pixels first
    // and then its footprints (each kind in the points' order) with the
    // same result.
    void paintDirect(Block &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                     const cv::Vec3b *color) const
    {
        const Window &a = t.area();
        if (x < a.x0 || x > a.x1 || y < a.y0 || y > a.y1) {
            return;
        }
        const std::size_t i = t.offset(int(x), int(y));
        const std::uint8_t s = t.state[i];
        if (s == kDirect ? !(depth > t.depth[i]) : (s != kEmpty && double(depth) < rank(t.depth[i], s))) {
            return;
        }
        t.state[i] = kDirect;
        t.depth[i] = depth;
        t.refl[i] = refl;
        if (m_color) {
            t.hasColor[i] = color ? 1 : 0;
            t.color[i] = color ? *color : cv::Vec3b(0, 0, 0);
        }
    }
    void paintFootprint(Block &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                        const cv::Vec3b *color, int halfSize) const;
    // The part of the footprint inside window w (which lies in the block's
    // area): the pixels painted window by window, in any order of the
    // windows, are those paintFootprint paints.
    void paintFootprint(Block &t, std::int64_t x, std::int64_t y, float depth, std::uint8_t refl,
                        const cv::Vec3b *color, int halfSize, const Window &w) const;

    // A candidate's place in the order pixels are decided by: its depth
    // less the slack of its state (none for a direct point).
    double rank(float depth, std::uint8_t state) const { return double(depth) - m_slack[state]; }
    // The state a footprint of this half size leaves in its pixels.
    static std::uint8_t footprintState(int halfSize)
    {
        return std::uint8_t(kDirect + std::min(std::max(halfSize, 1), kMaxHalf));
    }

    double resolution() const { return m_res; }
    int tilePixels() const { return m_pixels; }
    int blockCells() const { return m_cells; }
    int blockWidth() const { return m_width; }
    // The depth the tiles' depths are counted from: a single-precision float
    // holds a depth of five million metres (a northing seen from the front)
    // to half a metre only, one counted from near the view's box to well
    // below a millimetre. The painter hands in depths less this origin;
    // the elevations written are the depths plus it.
    void setDepthOrigin(double origin) { m_depthOrigin = origin; }
    double depthOrigin() const { return m_depthOrigin; }
    bool hasColorChannel() const { return m_color; }
    // Tile range holding every filled tile (inclusive, in tile units of the
    // sheet grid); false when no point landed.
    bool tileRange(int &firstColumn, int &firstRow, int &lastColumn, int &lastRow) const;
    // The tile at a grid column and row; null when nothing landed there.
    const Tile *tile(int column, int row) const;
    // Bytes held by the tiles.
    std::size_t memoryBytes() const;

private:
    // floor(s / resolution); false beyond 1e15 pixels (and for NaN).
    bool pixelOf(double s, std::int64_t &pixel) const
    {
        const double q = s / m_res;
        if (!(std::abs(q) < 2e15)) {
            return false;
        }
        double f = double(std::int64_t(q));
        if (f > q) {
            f -= 1.0;
        }
        pixel = std::int64_t(f);
        return std::abs(f) < 1e15;
    }

    struct Key {
        int column, row;
        bool operator<(const Key &o) const { return column != o.column ? column < o.column : row < o.row; }
    };

    double m_res;
    double m_depthOrigin = 0.0;
    int m_pixels;
    double m_perPixels; // 1 / m_pixels
    int m_cells;        // blocks per tile side (blockGrid)
    int m_width;        // their width
    bool m_color;
    double m_slack[256];  // by pixel state: the footprint's width in metres
    // The same, infinite for an empty pixel (whose depth is 0): a footprint
    // ranking r takes a pixel exactly when r > depth - m_held[state].
    double m_held[256];
    // Zeroed memory for whole blocks, in slabs of huge pages that last as
    // long as the raster: a densely painted tile's blocks are all whole,
    // and a few large page faults cost far less than thousands of small
    // ones on every thread at once. Whole blocks never grow again.
    class WholeBlocks
    {
    public:
        ~WholeBlocks();
        // Null when there is no memory.
        void *take(std::size_t bytes);

    private:
        std::mutex m_mutex;
        std::vector<std::pair<void *, std::size_t>> m_slabs;
        unsigned char *m_next = nullptr;
        std::size_t m_left = 0;
    };
    mutable WholeBlocks m_wholeBlocks; // before the tiles, which use it
    std::vector<std::pair<Key, std::unique_ptr<Tile>>> m_tiles; // sorted by key, never null
    std::shared_ptr<MemoryBudget> m_budget;
};
