#include "layout/LayoutRenderer.h"

#include "files/XmlFiles.h"
#include "layout/LayoutFileWriter.h"
#include "layout/SamplePlacement.h"
#include "layout/SheetRaster.h"

#include "block/ScanLineBlock.h"
#include "cache/HugePages.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "memory/AvailableMemory.h"
#include "parallel/JobPool.h"
#include "parallel/ParallelRun.h"
#include "parallel/ThreadCache.h"
#include "reader/ZRDReader.h"

#include <QDebug>
#include <QDomDocument>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace {

enum : int { LayerRefl = 5, LayerColor = 7 };

// The largest footprint in pixels on each side of a point: beyond it a
// single far point would paint a patch rather than close a gap.
constexpr int kMaxHalfFootprint = SamplePlacement::kMaxHalfFootprint;

// Depths from this far off zero on are counted from the middle of the
// view's box: beyond it a float's step passes half a millimetre.
constexpr double kFarDepth = 8192.0;

// Samples (and blocks, at most 256) painted together.
constexpr int kBatchSamples = 1 << 20;
constexpr std::size_t kBatchBlocks = 64;

// Samples per page of a cell's list in a chunk.
constexpr std::uint32_t kPageSamples = 512;

// Footprints remembered per tile list to leave out those an earlier one
// covers (a power of two).
constexpr std::size_t kRecentFootprints = 4096;
// Samples remembered per chunk, for all views, to leave out those an
// earlier one in the same pixel decides (a power of two).
constexpr std::size_t kRecentSamples = 4096;

// Tiles are painted in cells, the blocks of their rasters (SheetRaster::
// blockGrid), of at most kMaxCellPixels a side, so that a cell's samples
// keep their pixel in a byte each.
constexpr int kMaxCellPixels = 256 - 2 * kMaxHalfFootprint;
static_assert(SheetRaster::kMaxBlockPixels <= kMaxCellPixels, "a cell's samples keep their pixel in a byte");

struct ViewState {
    LayoutRenderer::View view;
    cv::Mat_<double> motion; // project -> view
    cv::Mat_<double> box;    // rows u, v, depth; columns min, max
    quint64 sheets = 0;
    QSet<qint64> scans;      // empty: every scan
    std::unique_ptr<SheetRaster> raster;
};

// The median range of the valid samples of a block, whose matrices are
// continuous and of one size (a sample of them); 0 when there is none.
double medianRange(const cv::Mat_<double> &X, const cv::Mat_<double> &Y, const cv::Mat_<double> &Z,
                   const cv::Mat_<uchar> &valid)
{
    std::vector<double> ranges;
    const std::size_t n = valid.total();
    const std::size_t stride = std::max<std::size_t>(1, n / 4096);
    const double *x = X.ptr<double>(0), *y = Y.ptr<double>(0), *z = Z.ptr<double>(0);
    const uchar *v = valid.ptr<uchar>(0);
    for (std::size_t i = 0; i < n; i += stride) {
        if (v[i] != 0) {
            ranges.push_back(std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]));
        }
    }
    if (ranges.empty()) {
        return 0.0;
    }
    auto mid = ranges.begin() + std::ptrdiff_t(ranges.size() / 2);
    std::nth_element(ranges.begin(), mid, ranges.end());
    return *mid;
}

// Range jump test between two grid neighbours.
inline bool isJump(double r, double rn, double footprint)
{
    return std::abs(r - rn) > 0.05 * r + 3.0 * footprint;
}

// A decoded block copied out of the reader into memory of our own: the
// reader takes its matrices back for the blocks it decodes next as soon as
// it lets a block go, and the copies are reused from batch to batch, so
// that neither side maps fresh memory for every block.
struct BlockCopy {
    int startCol = 0, endCol = -1;
    cv::Mat_<double> X, Y, Z; // headers over the arrays below
    cv::Mat_<uchar> refl, valid;
    cv::Mat_<cv::Vec3b> color;

    void take(const zrd::ScanLineBlock &b)
    {
        startCol = b.startCol;
        endCol = b.endCol;
        copy(b.X, x, X);
        copy(b.Y, y, Y);
        copy(b.Z, z, Z);
        copy(b.refl, r, refl);
        copy(b.valid, v, valid);
        copy(b.color, c, color);
    }

private:
    // The buffers are large and fresh when first filled.
    template <typename T>
    using Buffer = std::vector<T, imgcache::HugePageAllocator<T>>;

    // A matrix that is not continuous is left out (the block is not used,
    // or goes without that layer).
    template <typename T>
    static void copy(const cv::Mat_<T> &from, Buffer<T> &buffer, cv::Mat_<T> &to)
    {
        to = cv::Mat_<T>();
        if (from.empty() || !from.isContinuous()) {
            return;
        }
        const std::size_t n = from.total();
        if (buffer.size() < n) {
            buffer.resize(n);
        }
        std::copy(from.template ptr<T>(0), from.template ptr<T>(0) + n, buffer.data());
        to = cv::Mat_<T>(from.rows, from.cols, buffer.data());
    }

    Buffer<double> x, y, z;
    Buffer<uchar> r, v;
    Buffer<cv::Vec3b> c;
};

// Block copies not in use, shared by the reading and the painting thread.
class BlockCopies
{
public:
    std::unique_ptr<BlockCopy> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.empty()) {
            return std::make_unique<BlockCopy>();
        }
        std::unique_ptr<BlockCopy> copy = std::move(m_free.back());
        m_free.pop_back();
        return copy;
    }
    void giveBack(std::unique_ptr<BlockCopy> copy)
    {
        if (copy) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(std::move(copy));
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<BlockCopy>> m_free;
};

// A decoded block of a scan: n samples in rows of cols, and the scan's
// angular step.
struct BlockPoints {
    std::unique_ptr<BlockCopy> block; // holds the arrays
    int n = 0;
    int cols = 0;
    const double *X = nullptr, *Y = nullptr, *Z = nullptr;
    const uchar *V = nullptr, *R = nullptr;
    const cv::Vec3b *C = nullptr;
    double step = 0.0;

    double range(int k) const { return std::sqrt(X[k] * X[k] + Y[k] * Y[k] + Z[k] * Z[k]); }
    // Whether valid sample k in column c at range r lies on a range jump: a
    // point whose grid neighbour lies across one is an edge and keeps to its
    // own pixel. ranges[j] is the range of sample first + j, for the
    // neighbours of k.
    bool jump(int k, int c, double r, const double *ranges, int first) const
    {
        const double f = r * step;
        const int i = k - first;
        return (c > 0 && V[k - 1] && isJump(r, ranges[i - 1], f)) ||
               (c + 1 < cols && V[k + 1] && isJump(r, ranges[i + 1], f)) ||
               (k >= cols && V[k - cols] && isJump(r, ranges[i - cols], f)) ||
               (k + cols < n && V[k + cols] && isJump(r, ranges[i + cols], f));
    }
};

// One view's look at the scan being read.
struct ViewPass {
    SheetRaster *raster = nullptr;
    cv::Matx34d m;             // container -> view
    double u0, u1, v0, v1, d0, d1;
    double res;
    // The same for runs of samples, used when the box fits it.
    SamplePlacement::View placement;
    bool fits = false;
    // The scan's grid neighbours lie farther apart at its typical range than
    // the largest footprint reaches (a sparse survey, or a view far finer
    // than the scan): the footprints mark points instead of closing
    // surfaces, and every point keeps its footprint, jump or not.
    bool sparse = false;

    // Where valid sample k at range r lands (global pixel and tile) and the
    // half size of its footprint (none on a jump); false when it lies
    // outside the box or the sheet grid.
    bool place(const BlockPoints &b, int k, double r, bool jump, std::int64_t &col, std::int64_t &row, int &tc,
               int &tr, float &depth, int &half) const
    {
        const double x = b.X[k], y = b.Y[k], z = b.Z[k];
        const double u = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3);
        const double v = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3);
        const double d = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3);
        if (!(u >= u0 && u <= u1 && v >= v0 && v <= v1 && d >= d0 && d <= d1)) {
            return false;
        }
        if (!raster->locate(u, v, col, row, tc, tr)) {
            return false;
        }
        half = 0;
        if (!jump) {
            const double pixels = r * b.step / res;
            if (pixels > 1.0) {
                // min(kMaxHalfFootprint, ceil((pixels - 1) / 2)) without
                // a call of ceil.
                const double h = (pixels - 1.0) / 2.0;
                if (h >= kMaxHalfFootprint) {
                    half = kMaxHalfFootprint;
                } else {
                    half = int(h);
                    half += double(half) < h ? 1 : 0;
                }
            }
        }
        depth = float(d);
        return true;
    }
};

inline std::int64_t tileKey(std::int64_t column, std::int64_t row)
{
    // Shifted as unsigned: a negative column (tiles left of the origin)
    // shifted as signed is undefined; the bits are the same.
    return std::int64_t((std::uint64_t(column) << 32) | (std::uint64_t(row) & 0xffffffffULL));
}

// The samples of a block sorted by the tile they paint, per view: each
// chunk of the block keeps a list per tile, and a tile takes the lists of
// the chunks in order, so that a pixel sees its points in their order in
// the scan whichever thread paints its tile. The tiles of a batch are
// painted on all cores at once. Samples keep what painting needs, so that
// it never goes back to the blocks: 8 bytes each without colour (WithColor
// false), 12 with it.
template <bool WithColor>
class TileBatches
{
public:
    explicit TileBatches(cv::JobPool &pool) : m_pool(pool) {}

    void paint(std::vector<ViewPass> &views, const std::vector<BlockPoints> &blocks)
    {
        int total = 0;
        for (const BlockPoints &b : blocks) {
            total += b.n;
        }
        const int workers = m_pool.threads();
        const int chunks = std::max(1, std::min(workers * 4, total / 4096 + 1));
        const int nv = int(views.size());
        // Parts are never given up: a smaller batch leaves the memory of the
        // others for the next batch.
        if (m_parts.size() < size_t(nv * chunks)) {
            m_parts.resize(size_t(nv * chunks));
        }
        if (m_ranges.size() < size_t(chunks)) {
            m_ranges.resize(size_t(chunks));
            m_runs.resize(size_t(chunks));
        }
        m_pages.reset();
        m_grids.resize(size_t(nv));
        for (int i = 0; i < nv; ++i) {
            m_grids[size_t(i)].set(*views[size_t(i)].raster);
        }
        // Without colour a sample carries its reflectivity and is painted
        // without going back to its block.
        const auto reflOf = [&](const BlockPoints &b, int k) { return b.R ? b.R[k] : std::uint8_t(0); };

        // Where every sample lands in every view: its cell and the cells its
        // footprint reaches, chunk by chunk (a chunk's samples are read once
        // for all views).
        m_pool.forEachJob(chunks, [&](int chunk) {
            std::vector<Target> targets(static_cast<std::size_t>(nv));
            // The thread's own memory, kept from chunk to chunk: an entry
            // counts only when it carries the chunk's stamp. A thread that
            // cannot have it ends the batch as out of memory.
            static cv::ThreadCache<RecentSamples> recentSamples;
            RecentSamples &recent = recentSamples.get();
            const std::uint32_t stamp = recent.next();
            for (int i = 0; i < nv; ++i) {
                Target &target = targets[size_t(i)];
                target.recent = &recent;
                target.stamp = stamp;
                target.view = std::uint8_t(i);
                target.part = &m_parts[size_t(i * chunks + chunk)];
                target.part->clear(m_grids[size_t(i)].cells, &m_pages);
                target.grid = &m_grids[size_t(i)];
                target.raster = views[size_t(i)].raster;
                target.blocks = &blocks;
            }
            int first = 0, last = -1;
            cv::getPartRange(chunks, total, chunk, first, last);
            // The samples of the batch's blocks one after the other, block
            // by block: the ranges of the chunk's samples in the block and
            // of their grid neighbours, then runs of samples placed in
            // every view (a run's samples are read once for all views).
            std::vector<double> &ranges = m_ranges[size_t(chunk)];
            SamplePlacement::Run &run = m_runs[size_t(chunk)];
            std::uint8_t footprint[SamplePlacement::kRunSamples];
            int blockIndex = 0, blockStart = 0;
            for (int g = first; g <= last;) {
                while (g - blockStart >= blocks[size_t(blockIndex)].n) {
                    blockStart += blocks[size_t(blockIndex)].n;
                    ++blockIndex;
                }
                const BlockPoints &b = blocks[size_t(blockIndex)];
                const int k0 = g - blockStart;
                const int k1 = std::min(last - blockStart, b.n - 1);
                const int rangesFirst = std::max(0, k0 - b.cols);
                const int rangesLast = std::min(b.n - 1, k1 + b.cols);
                if (ranges.size() < std::size_t(rangesLast - rangesFirst + 1)) {
                    ranges.resize(std::size_t(rangesLast - rangesFirst + 1));
                }
                for (int k = rangesFirst; k <= rangesLast; ++k) {
                    ranges[std::size_t(k - rangesFirst)] = b.V[k] ? b.range(k) : 0.0;
                }
                int column = k0 % b.cols;
                for (int s = k0; s <= k1; s += SamplePlacement::kRunSamples) {
                    const int n = std::min(SamplePlacement::kRunSamples, k1 - s + 1);
                    const double *r = ranges.data() + (s - rangesFirst);
                    // A footprint for valid samples off range jumps.
                    for (int j = 0; j < n; ++j) {
                        const int k = s + j;
                        footprint[j] = b.V[k] && !b.jump(k, column, r[j], ranges.data(), rangesFirst) ? 1 : 0;
                        if (++column == b.cols) {
                            column = 0;
                        }
                    }
                    for (int i = 0; i < nv; ++i) {
                        const ViewPass &view = views[size_t(i)];
                        Target &target = targets[size_t(i)];
                        if (view.fits) {
                            SamplePlacement::place(view.placement, b.X + s, b.Y + s, b.Z + s, b.V + s, r, b.step, n,
                                                   run);
                            // The sorting's memory of recent samples is
                            // fetched a few samples ahead: a sample's entry
                            // lies anywhere in it.
                            constexpr int kAhead = 8;
                            for (int j = 0; j < std::min(n, kAhead); ++j) {
                                if (run.inside[j]) {
                                    target.prefetch(run.tileColumn[j], run.tileRow[j], run.x[j], run.y[j]);
                                }
                            }
                            for (int j = 0; j < n; ++j) {
                                if (j + kAhead < n && run.inside[j + kAhead]) {
                                    target.prefetch(run.tileColumn[j + kAhead], run.tileRow[j + kAhead],
                                                    run.x[j + kAhead], run.y[j + kAhead]);
                                }
                                if (run.inside[j]) {
                                    target.add(run.tileColumn[j], run.tileRow[j], run.x[j], run.y[j],
                                               footprint[j] || view.sparse ? run.half[j] : 0, std::uint32_t(s + j),
                                               run.depth[j], std::uint8_t(blockIndex), reflOf(b, s + j));
                                }
                            }
                            continue;
                        }
                        for (int j = 0; j < n; ++j) {
                            const int k = s + j;
                            std::int64_t col = 0, row = 0;
                            int tc = 0, tr = 0, half = 0;
                            float depth = 0.0f;
                            if (!b.V[k] ||
                                !view.place(b, k, r[j], !footprint[j] && !view.sparse, col, row, tc, tr, depth, half)) {
                                continue;
                            }
                            const std::int64_t px = target.grid->pixels;
                            target.add(tc, tr, int(col - std::int64_t(tc) * px), int(row - std::int64_t(tr) * px),
                                       half, std::uint32_t(k), depth, std::uint8_t(blockIndex), reflOf(b, k));
                        }
                    }
                }
                g = blockStart + k1 + 1;
            }
        });

        // The cells of the batch, each with the chunks' lists in order.
        std::size_t cellCount = 0;
        for (int i = 0; i < nv; ++i) {
            SheetRaster &raster = *views[size_t(i)].raster;
            const CellGrid &grid = m_grids[size_t(i)];
            const std::size_t perTile = std::size_t(grid.cells) * std::size_t(grid.cells);
            m_batchTiles.clear();
            m_cellOfSlot.clear();
            for (int c = 0; c < chunks; ++c) {
                Part &part = m_parts[size_t(i * chunks + c)];
                for (const auto &t : part.tiles) {
                    auto it = m_batchTiles.find(t.first);
                    if (it == m_batchTiles.end()) {
                        SheetRaster::Tile &tile = raster.slot(int(t.first >> 32), int(std::int32_t(t.first & 0xffffffffLL)));
                        it = m_batchTiles.emplace(t.first, std::make_pair(m_cellOfSlot.size(), &tile)).first;
                        m_cellOfSlot.resize(m_cellOfSlot.size() + perTile, Part::kNone);
                    }
                    const std::size_t firstCell = it->second.first;
                    for (std::size_t k = 0; k < perTile; ++k) {
                        const std::size_t list = part.cellSlots[t.second + k];
                        if (list == Part::kNone) {
                            continue;
                        }
                        std::size_t &index = m_cellOfSlot[firstCell + k];
                        if (index == Part::kNone) {
                            if (cellCount == m_cells.size()) {
                                m_cells.emplace_back();
                            }
                            index = cellCount++;
                            CellList &cell = m_cells[index];
                            cell.lists.clear();
                            cell.count = 0;
                            cell.view = i;
                            cell.tile = it->second.second;
                            cell.block = int(k);
                            cell.window = cell.tile->bounds(int(k));
                        }
                        part.lists[list].cell = index;
                    }
                }
                // The pages of the chunk's cells in the order they were
                // taken: in order within each cell.
                for (const auto &taken : part.pageLog) {
                    const typename Part::List &l = part.lists[taken.first];
                    CellList &cell = m_cells[l.cell];
                    const Placed *const from = m_pages.page(taken.second);
                    const std::uint32_t n = taken.second == l.last ? l.fill : kPageSamples;
                    cell.lists.emplace_back(from, from + n);
                    cell.count += n;
                }
            }
        }

        // Each cell painted by one task, the largest first.
        std::vector<int> byCount(cellCount);
        for (std::size_t t = 0; t < byCount.size(); ++t) {
            byCount[t] = int(t);
        }
        std::sort(byCount.begin(), byCount.end(),
                  [&](int a, int c) { return m_cells[size_t(a)].count > m_cells[size_t(c)].count; });
        m_pool.forEachJob(int(byCount.size()), [&](int job) {
            const CellList &cell = m_cells[size_t(byCount[size_t(job)])];
            const SheetRaster &raster = *views[size_t(cell.view)].raster;
            const SheetRaster::Window &w = cell.window;
            // Samples keep their pixel from the corner of the cell's reach.
            const int ox = origin(w.x0), oy = origin(w.y0);
            // The cell's block, made or grown to the pixels its samples paint
            // here, on all cores, and without a pass of its own.
            const std::unique_ptr<SheetRaster::Block> &made = cell.tile->blocks[std::size_t(cell.block)];
            if (!made || !made->whole()) {
                SheetRaster::Window reach{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
                for (const auto &list : cell.lists) {
                    for (const Placed *q = list.first; q != list.second; ++q) {
                        reach.x0 = std::min(reach.x0, q->x - q->half);
                        reach.x1 = std::max(reach.x1, q->x + q->half);
                        reach.y0 = std::min(reach.y0, q->y - q->half);
                        reach.y1 = std::max(reach.y1, q->y + q->half);
                    }
                }
                reach = {std::max(w.x0, reach.x0 + ox), std::min(w.x1, reach.x1 + ox), std::max(w.y0, reach.y0 + oy),
                         std::min(w.y1, reach.y1 + oy)};
                if (!reach.empty()) {
                    raster.makeBlock(*cell.tile, cell.block, reach);
                }
            }
            if (!made) {
                return;
            }
            SheetRaster::Block &pixels = *made;
            // Each sample's direct pixel, then its footprint, in the
            // samples' order: the pixels keep the same candidates as when
            // all direct pixels go first (see paintDirect), and the
            // footprint finds the pixels around the direct one in the cache.
            // A footprint is left out when an earlier one of the same pixel,
            // at least as large, as near and as high in rank, has been
            // painted: every pixel it could take already holds a candidate
            // ranking at least as high, which it cannot replace. Seen
            // edge-on, a wall puts many points into the same pixel.
            // The memory is the thread's own and kept from cell to cell: an
            // entry counts only when it carries the cell's stamp.
            static cv::ThreadCache<RecentFootprints> recentFootprints;
            RecentFootprints &painted = recentFootprints.get();
            const std::uint32_t stamp = painted.next();
            // The cell's pixels in those coordinates.
            const unsigned wx = unsigned(w.x0 - ox), wy = unsigned(w.y0 - oy);
            const unsigned ww = unsigned(w.x1 - w.x0), wh = unsigned(w.y1 - w.y0);
            for (const auto &list : cell.lists) {
                for (const Placed *q = list.first; q != list.second; ++q) {
                    const Placed &p = *q;
                    if (unsigned(p.x) - wx <= ww && unsigned(p.y) - wy <= wh) {
                        raster.paintDirect(pixels, p.x + ox, p.y + oy, p.depth, p.refl, colorOf(p));
                    }
                    if (p.half == 0) {
                        continue;
                    }
                    typename RecentFootprints::Entry &recent =
                        painted.entries[(std::uint32_t(p.x) * 73856093u ^ std::uint32_t(p.y) * 19349663u) &
                                        (kRecentFootprints - 1)];
                    if (recent.stamp == stamp && recent.x == p.x && recent.y == p.y && recent.half >= p.half &&
                        !(p.depth > recent.depth) &&
                        (recent.half == p.half ||
                         !(raster.rank(p.depth, SheetRaster::footprintState(p.half)) >
                           raster.rank(recent.depth, SheetRaster::footprintState(recent.half))))) {
                        continue;
                    }
                    recent = {stamp, p.depth, std::int16_t(p.x), std::int16_t(p.y), p.half};
                    raster.paintFootprint(pixels, p.x + ox, p.y + oy, p.depth, p.refl, colorOf(p), p.half, w);
                }
            }
        });
    }

private:
    // A sample in a cell's list: its pixel counted from origin() of the
    // cell, its depth, footprint and reflectivity, and with colour its
    // colour and whether it has one.
    struct PlainPlaced {
        float depth;
        std::uint8_t x, y;
        std::uint8_t half;
        std::uint8_t refl;
    };
    struct ColorPlaced {
        float depth;
        std::uint8_t x, y;
        std::uint8_t half;
        std::uint8_t refl;
        cv::Vec3b color;
        std::uint8_t hasColor;
    };
    using Placed = std::conditional_t<WithColor, ColorPlaced, PlainPlaced>;
    static_assert(sizeof(PlainPlaced) == 8 && sizeof(ColorPlaced) == 12, "samples take 8 or 12 bytes");

    // Where a cell starting at pixel first (a column or a row of its tile)
    // counts its samples' pixels from: the farthest a footprint reaches
    // before it, so that a byte holds them (kMaxCellPixels).
    static int origin(int first) { return first - kMaxHalfFootprint; }
    static void setColor(Placed &p, const BlockPoints &b, std::uint32_t k)
    {
        if constexpr (WithColor) {
            p.hasColor = b.C ? 1 : 0;
            p.color = b.C ? b.C[k] : cv::Vec3b(0, 0, 0);
        } else {
            (void)p;
            (void)b;
            (void)k;
        }
    }
    static const cv::Vec3b *colorOf(const Placed &p)
    {
        if constexpr (WithColor) {
            return p.hasColor ? &p.color : nullptr;
        } else {
            (void)p;
            return nullptr;
        }
    }
    // A view's division of its tiles into cells: cells x cells squares of
    // width pixels (the last row and column may be narrower), each painted
    // by one thread, so that a tile most points fall into is still painted
    // on several threads. cellOf maps a pixel
    // column (or row) in the tile to its cell column (or row).
    struct CellGrid {
        int pixels = 0;
        int cells = 1;
        int width = 1;
        std::vector<std::uint8_t> cellOf;
        void set(const SheetRaster &raster)
        {
            if (raster.tilePixels() == pixels) {
                return;
            }
            pixels = raster.tilePixels();
            cells = raster.blockCells();
            width = raster.blockWidth();
            cellOf.resize(size_t(pixels));
            for (int x = 0; x < pixels; ++x) {
                cellOf[size_t(x)] = std::uint8_t(x / width);
            }
        }
    };
    // Pages of kPageSamples samples for the cells' lists of a batch, taken
    // by the chunks on all threads from one store, which keeps its memory
    // (slabs of whole huge pages) from batch to batch and so grows with the
    // most samples a batch records, not with the chunks.
    class PagePool
    {
    public:
        static constexpr std::size_t kSlabPages = (std::size_t(2) << 20) / (kPageSamples * sizeof(Placed));
        static constexpr std::size_t kMaxSlabs = std::size_t(1) << 16;

        PagePool() : m_slabs(new std::atomic<Placed *>[kMaxSlabs]) {}
        ~PagePool()
        {
            for (std::size_t k = 0; k < m_made; ++k) {
                SheetRaster::releaseZeroed(m_slabs[k].load(), kSlabBytes);
            }
        }
        PagePool(const PagePool &) = delete;
        PagePool &operator=(const PagePool &) = delete;

        // Every page free again; called between batches.
        void reset() { m_next.store(0, std::memory_order_relaxed); }
        std::uint32_t take()
        {
            const std::size_t page = m_next.fetch_add(1, std::memory_order_relaxed);
            const std::size_t slab = page / kSlabPages;
            if (slab >= kMaxSlabs) {
                throw std::bad_alloc();
            }
            if (slab >= m_ready.load(std::memory_order_acquire)) {
                grow(slab);
            }
            return std::uint32_t(page);
        }
        // A page taken in this batch (by this thread, or before the threads
        // that took the others were joined).
        Placed *page(std::uint32_t page) const
        {
            return m_slabs[page / kSlabPages].load(std::memory_order_relaxed) + (page % kSlabPages) * kPageSamples;
        }

    private:
        static constexpr std::size_t kSlabBytes = kSlabPages * kPageSamples * sizeof(Placed);

        void grow(std::size_t slab)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (m_made <= slab) {
                void *memory = SheetRaster::allocateZeroed(kSlabBytes);
                if (!memory) {
                    throw std::bad_alloc();
                }
                m_slabs[m_made].store(static_cast<Placed *>(memory), std::memory_order_relaxed);
                ++m_made;
            }
            m_ready.store(m_made, std::memory_order_release);
        }

        std::unique_ptr<std::atomic<Placed *>[]> m_slabs;
        std::atomic<std::size_t> m_next{0};
        std::atomic<std::size_t> m_ready{0}; // slabs made, for the threads taking pages
        std::size_t m_made = 0;              // the same, under m_mutex
        std::mutex m_mutex;
    };
    // One chunk's samples by cell, in the order they come: each cell's list
    // is a chain of pages from the pool, the pages logged in the order the
    // chunk took them. A tile seen in the chunk has cells x cells slots
    // holding its cells' numbers in the chunk (kNone while a cell has no
    // sample).
    struct Part {
        static constexpr std::size_t kNone = ~std::size_t(0);
        struct List {
            std::uint32_t last = 0;  // the page being filled
            std::uint32_t fill = 0;  // samples in it
            Placed *at = nullptr;    // its memory
            std::size_t cell = 0;    // the batch's cell, once gathered
        };
        PagePool *pool = nullptr;
        std::vector<List> lists; // per cell
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pageLog; // cell, page
        std::size_t used = 0;    // cells in use
        int cellCount = 1;
        std::vector<std::size_t> cellSlots;
        std::unordered_map<std::int64_t, std::size_t> tiles;
        void clear(int cells, PagePool *pages)
        {
            pool = pages;
            used = 0;
            cellCount = cells * cells;
            pageLog.clear();
            cellSlots.clear();
            tiles.clear();
        }
        // The index of the tile's first cell slot.
        std::size_t firstSlot(std::int64_t tile)
        {
            auto it = tiles.find(tile);
            if (it == tiles.end()) {
                it = tiles.emplace(tile, cellSlots.size()).first;
                cellSlots.resize(cellSlots.size() + std::size_t(cellCount), kNone);
            }
            return it->second;
        }
        std::size_t cell(std::size_t first, int cellInTile)
        {
            std::size_t &slot = cellSlots[first + std::size_t(cellInTile)];
            if (slot == kNone) {
                slot = used++;
                if (lists.size() < used) {
                    lists.resize(used);
                }
                newPage(lists[slot], slot);
            }
            return slot;
        }
        // The place of the cell's next sample (filled field by field: a
        // sample built elsewhere and copied in would be read back before
        // its parts are stored).
        // The cell's last sample in the chunk; null when its page is new.
        Placed *last(std::size_t cell)
        {
            List &l = lists[cell];
            return l.fill > 0 ? l.at + (l.fill - 1) : nullptr;
        }
        Placed *next(std::size_t cell)
        {
            List &l = lists[cell];
            if (l.fill == kPageSamples) {
                newPage(l, cell);
            }
            return l.at + l.fill++;
        }
        void newPage(List &l, std::size_t cell)
        {
            l.last = pool->take();
            l.fill = 0;
            l.at = pool->page(l.last);
            pageLog.emplace_back(std::uint32_t(cell), l.last);
        }
    };
    // The footprints a thread painted last, by pixel; an entry stands for
    // nothing unless its stamp is that of the cell being painted.
    struct RecentFootprints {
        struct Entry {
            std::uint32_t stamp;
            float depth;
            std::int16_t x, y;
            std::uint8_t half;
        };
        std::vector<Entry> entries = std::vector<Entry>(kRecentFootprints, Entry{0, 0.0f, 0, 0, 0});
        std::uint32_t last = 0;
        // A stamp no entry carries yet.
        std::uint32_t next()
        {
            if (++last == 0) {
                std::fill(entries.begin(), entries.end(), Entry{0, 0.0f, 0, 0, 0});
                last = 1;
            }
            return last;
        }
    };
    // The samples a thread sorted last, by view and pixel; an entry stands
    // for nothing unless its stamp is that of the chunk being sorted.
    struct RecentSamples {
        struct Entry {
            std::uint32_t stamp;
            std::int32_t tileColumn, tileRow;
            std::int16_t x, y;
            float depth;
            std::uint8_t half, view;
        };
        std::vector<Entry> entries = std::vector<Entry>(kRecentSamples, Entry{0, 0, 0, 0, 0, 0.0f, 0, 0});
        std::uint32_t last = 0;
        // A stamp no entry carries yet.
        std::uint32_t next()
        {
            if (++last == 0) {
                std::fill(entries.begin(), entries.end(), Entry{0, 0, 0, 0, 0, 0.0f, 0, 0});
                last = 1;
            }
            return last;
        }
        Entry &at(int view, int tc, int tr, int x, int y)
        {
            const std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^
                                    std::uint32_t(tc) * 83492791u ^ std::uint32_t(tr) * 2654435761u ^
                                    std::uint32_t(view) * 40503u;
            return entries[h & (kRecentSamples - 1)];
        }
    };
    // A cell of the batch: block number block of tile, painted by one
    // thread.
    struct CellList {
        int view = 0;
        SheetRaster::Window window; // the cell's pixels in the tile
        SheetRaster::Tile *tile = nullptr;
        int block = 0;
        std::vector<std::pair<const Placed *, const Placed *>> lists; // the chunks' samples in order
        std::size_t count = 0;
    };
    // One chunk's look at one view: the samples into the cells of the
    // chunk's part, remembering the tile and cell of the last sample (the
    // samples of a scan line mostly paint the cell of the one before).
    struct Target {
        Part *part = nullptr;
        const CellGrid *grid = nullptr;
        const SheetRaster *raster = nullptr;
        const std::vector<BlockPoints> *blocks = nullptr; // the batch's
        std::size_t cell = Part::kNone; // the part's slot of keyCell
        int keyCell = -1;               // the cell (in its tile) that cell stands for
        std::int64_t tile = 0;
        std::size_t firstSlot = Part::kNone; // the tile's first cell slot in part
        // The sample added last: its tile, pixel, depth and footprint.
        std::int64_t lastTile = 0;
        int lastX = INT_MIN, lastY = INT_MIN;
        float lastDepth = 0.0f;
        int lastHalf = 0;
        // Samples added earlier in the chunk, by pixel (shared by the views).
        RecentSamples *recent = nullptr;
        std::uint32_t stamp = 0;
        std::uint8_t view = 0;

        void prefetch(int tc, int tr, int x, int y) const { __builtin_prefetch(&recent->at(view, tc, tr, x, y), 1); }
        // A sample landing in pixel (x, y) of tile (tc, tr), its footprint
        // half pixels to each side.
        void add(int tc, int tr, int x, int y, int half, std::uint32_t k, float depth, std::uint8_t block,
                 std::uint8_t refl)
        {
            // A sample in the pixel of the one added before it, which that
            // one decides (see record), is left out here already: in every
            // cell it reaches the last sample is that one, or one deciding
            // that one and so this one too.
            const std::int64_t key = tileKey(tc, tr);
            if (x == lastX && y == lastY && key == lastTile && decides(lastDepth, lastHalf, depth, half)) {
                return;
            }
            // The same for one added before in the chunk: every pixel this
            // one could take already holds a candidate ranking at least as
            // high as that one, since the ranks pixels hold only grow. Seen
            // edge-on, a wall puts every scan line's samples into the same
            // pixels again.
            typename RecentSamples::Entry &e = recent->at(view, tc, tr, x, y);
            if (e.stamp == stamp && e.x == x && e.y == y && e.tileColumn == tc && e.tileRow == tr &&
                e.view == view && decides(e.depth, e.half, depth, half)) {
                return;
            }
            e = {stamp, tc, tr, std::int16_t(x), std::int16_t(y), depth, std::uint8_t(half), view};
            lastTile = key;
            lastX = x;
            lastY = y;
            lastDepth = depth;
            lastHalf = half;
            const int px = grid->pixels;
            if (x >= half && y >= half && x + half < px && y + half < px) {
                record(key, x, y, half, k, depth, block, refl, x - half, x + half, y - half, y + half);
                return;
            }
            // The footprint reaches into neighbouring tiles: the part of it
            // in each, the sample's pixel counted from that tile's corner.
            const std::int64_t col = std::int64_t(tc) * px + x;
            const std::int64_t row = std::int64_t(tr) * px + y;
            std::int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
            int unused = 0;
            raster->split(col - half, c0, unused);
            raster->split(col + half, c1, unused);
            raster->split(row - half, r0, unused);
            raster->split(row + half, r1, unused);
            for (std::int64_t c = std::max<std::int64_t>(c0, INT32_MIN); c <= std::min<std::int64_t>(c1, INT32_MAX);
                 ++c) {
                const std::int64_t lx = col - c * px;
                for (std::int64_t r = std::max<std::int64_t>(r0, INT32_MIN);
                     r <= std::min<std::int64_t>(r1, INT32_MAX); ++r) {
                    const std::int64_t ly = row - r * px;
                    record(tileKey(c, r), int(lx), int(ly), half, k, depth, block, refl,
                           int(std::max<std::int64_t>(lx - half, 0)), int(std::min<std::int64_t>(lx + half, px - 1)),
                           int(std::max<std::int64_t>(ly - half, 0)), int(std::min<std::int64_t>(ly + half, px - 1)));
                }
            }
        }
        double footprintRank(float depth, int half) const
        {
            return raster->rank(depth, SheetRaster::footprintState(half));
        }
        // Whether an earlier sample (depth d, footprint h) in the same
        // pixel as a later one decides every pixel the later one could: it
        // is at least as near, its footprint at least as large and ranking
        // at least as high (the earlier one wins ties).
        bool decides(float d, int h, float depth, int half) const
        {
            return !(depth > d) && h >= half && (half == 0 || !(footprintRank(depth, half) > footprintRank(d, h)));
        }
        // Into every cell of the tile that the pixels x0..x1, y0..y1 of the
        // footprint (in the tile) reach; (x, y) is the sample's pixel from
        // the tile's lower left corner, within the tile or a footprint's
        // reach beyond it.
        void record(std::int64_t key, int x, int y, int half, std::uint32_t k, float depth, std::uint8_t block,
                    std::uint8_t refl, int x0, int x1, int y0, int y1)
        {
            const int cx0 = grid->cellOf[size_t(x0)], cx1 = grid->cellOf[size_t(x1)];
            const int cy0 = grid->cellOf[size_t(y0)], cy1 = grid->cellOf[size_t(y1)];
            if (firstSlot == Part::kNone || key != tile) {
                firstSlot = part->firstSlot(key);
                tile = key;
                cell = Part::kNone;
            }
            for (int cy = cy0; cy <= cy1; ++cy) {
                const int sy = y - origin(cy * grid->width);
                for (int cx = cx0; cx <= cx1; ++cx) {
                    const int sx = x - origin(cx * grid->width);
                    const int cellInTile = cy * grid->cells + cx;
                    if (cell == Part::kNone || cellInTile != keyCell) {
                        cell = part->cell(firstSlot, cellInTile);
                        keyCell = cellInTile;
                    }
                    // Of two samples in a row of the cell in the same pixel,
                    // one that is at least as near with a footprint at least
                    // as large and ranking at least as high decides every
                    // pixel the other could (the earlier one wins ties), so
                    // the other is left out. Seen edge-on, a wall puts many
                    // samples in a row into one pixel.
                    Placed *p = part->last(cell);
                    if (p && p->x == sx && p->y == sy) {
                        if (decides(p->depth, p->half, depth, half)) {
                            continue;
                        }
                        if (!(depth > p->depth) || p->half > half ||
                            (p->half > 0 && !(footprintRank(depth, half) > footprintRank(p->depth, p->half)))) {
                            p = part->next(cell);
                        }
                    } else {
                        p = part->next(cell);
                    }
                    setColor(*p, (*blocks)[block], k);
                    p->depth = depth;
                    p->x = decltype(p->x)(sx);
                    p->y = decltype(p->y)(sy);
                    p->half = std::uint8_t(half);
                    p->refl = refl;
                }
            }
        }
    };
    cv::JobPool &m_pool;
    PagePool m_pages; // before the parts, which point to it
    std::vector<Part> m_parts;
    std::vector<std::vector<double>> m_ranges; // per chunk
    std::vector<SamplePlacement::Run> m_runs;  // per chunk
    std::vector<CellGrid> m_grids;
    std::vector<CellList> m_cells; // a batch takes the first ones; they keep their memory
    // Per view while a batch is gathered: the first cell slot of each tile
    // and the tile, and the cell each slot stands for.
    std::unordered_map<std::int64_t, std::pair<std::size_t, SheetRaster::Tile *>> m_batchTiles;
    std::vector<std::size_t> m_cellOfSlot;
};

// Walks the blocks of a scan column strip after column strip on a thread
// of its own, keeping a few decoded blocks ahead of the painting. The
// reader is used by this thread alone until the feed ends. When the system
// refuses the thread (no thread, or no memory for its stack, left), the
// painting thread reads each block as it asks for the next one.
class BlockFeed
{
public:
    BlockFeed(zrd::ZRDReader &reader, int rows, int cols, BlockCopies &copies)
        : m_reader(reader), m_rows(rows), m_cols(cols), m_copies(copies)
    {
        try {
            m_thread = std::thread([this]() { walk(); });
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) {
        }
    }
    ~BlockFeed()
    {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    BlockFeed(const BlockFeed &) = delete;
    BlockFeed &operator=(const BlockFeed &) = delete;

    // The next block in the walk; null once the walk is over.
    std::unique_ptr<BlockCopy> next()
    {
        if (!m_thread.joinable()) {
            // Read here; a failure (memory) goes straight to the caller.
            return readNext();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this]() { return !m_blocks.empty() || m_finished; });
        if (m_blocks.empty()) {
            return nullptr;
        }
        std::unique_ptr<BlockCopy> block = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_aheadSamples -= block->valid.total();
        lock.unlock();
        m_changed.notify_all();
        return block;
    }
    // Whether a block waits to be taken (without a thread of its own, the
    // next block is always at hand).
    bool ready()
    {
        if (!m_thread.joinable()) {
            return true;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_blocks.empty();
    }
    // A failure of the walk (memory) comes back on the painting thread.
    void rethrow()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

private:
    // Samples read ahead at most (beyond one block): a batch, so that the
    // next batch is decoded while one is painted. Each block held costs
    // fresh memory for its copy, which is slow to map on a virtual machine.
    static constexpr std::size_t kAheadSamples = std::size_t(kBatchSamples);

    // The next block of the walk, read now; null once the walk is over.
    // Blocks go down a column strip; the next strip begins after the
    // widest block of this one.
    std::unique_ptr<BlockCopy> readNext()
    {
        while (!m_walked && m_col < m_cols) {
            if (m_row < m_rows) {
                std::shared_ptr<zrd::ScanLineBlock> B = m_reader.getZRDBlock(m_row, m_col);
                // A block the reader could not decode for lack of memory
                // ends the render as out of memory; one with a payload
                // that does not decode ends the walk, and the painting
                // thread ends the render as damaged.
                if (!B && m_reader.outOfMemory()) {
                    throw std::bad_alloc();
                }
                if (B && m_reader.damage().isEmpty()) {
                    m_lastEndCol = std::max(m_lastEndCol, B->endCol);
                    m_row = B->endRow + 1;
                    std::unique_ptr<BlockCopy> copy = m_copies.take();
                    copy->take(*B);
                    return copy;
                }
                m_row = m_rows;
            }
            // The strip is done.
            m_col = m_lastEndCol + 1;
            m_lastEndCol = m_col;
            m_row = 0;
            if (!m_reader.damage().isEmpty()) {
                m_walked = true;
            }
        }
        m_walked = true;
        return nullptr;
    }

    void walk()
    {
        try {
            while (std::unique_ptr<BlockCopy> copy = readNext()) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this]() { return m_stop || m_aheadSamples < kAheadSamples; });
                if (m_stop) {
                    break;
                }
                m_aheadSamples += copy->valid.total();
                m_blocks.push_back(std::move(copy));
                lock.unlock();
                m_changed.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
    }

    zrd::ZRDReader &m_reader;
    const int m_rows;
    const int m_cols;
    // Where the walk stands; the reading thread's alone.
    int m_col = 0;
    int m_row = 0;
    int m_lastEndCol = 0;
    bool m_walked = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    BlockCopies &m_copies;
    std::deque<std::unique_ptr<BlockCopy>> m_blocks;
    std::size_t m_aheadSamples = 0; // in m_blocks
    bool m_finished = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread; // last: starts once the rest is made
};

// A scan opened for reading, its blocks read ahead by a feed of its own.
struct OpenedScan {
    qint64 id = 0;
    QString name;
    cv::Mat_<double> pose; // not 4 x 4: the scan has no pose and is left out
    QString error;         // the container cannot be read
    int rows = 0, cols = 0;
    std::unique_ptr<zrd::ZRDReader> reader;
    std::unique_ptr<BlockFeed> feed; // ends before the reader goes
};

} // namespace

LayoutRenderer::LayoutRenderer(std::shared_ptr<zrd::ZRDx> index, QString password)
    : m_index(std::move(index)), m_password(std::move(password))
{
}

quint64 LayoutRenderer::writtenSheets(quint64 requested, bool anyReflectivity, bool anyColor)
{
    return qvdefs::renderedSheets(requested, anyReflectivity, anyColor);
}

bool LayoutRenderer::viewAndBox(ElementBaseSection &element, cv::Mat_<double> &view, cv::Mat_<double> &box)
{
    view = element.getProjectM();
    if (view.rows != 4 || view.cols != 4) {
        view = element.getBoxProjectionM();
        element.setProjectM(view);
    }
    for (int k = 2; k <= 7; ++k) {
        if (!element.handles.contains(k)) {
            return false;
        }
    }
    const cv::Mat_<double> corners = element.getBoxCorners();
    box = cv::Mat_<double>(3, 2);
    for (int r = 0; r < 3; ++r) {
        double lo = 0.0, hi = 0.0;
        cv::minMaxLoc(corners.row(r), &lo, &hi);
        box(r, 0) = lo;
        box(r, 1) = hi;
    }
    return box(0, 1) > box(0, 0) && box(1, 1) > box(1, 0);
}

double LayoutRenderer::angularStep(const cv::Mat_<double> &X, const cv::Mat_<double> &Y, const cv::Mat_<double> &Z,
                                   const cv::Mat_<uchar> &valid)
{
    std::vector<double> angles;
    const int rows = X.rows;
    const int cols = X.cols;
    auto direction = [&](int r, int c, cv::Vec3d &d) {
        if (!valid(r, c)) {
            return false;
        }
        d = cv::Vec3d(X(r, c), Y(r, c), Z(r, c));
        const double n = cv::norm(d);
        if (!(n > 0)) {
            return false;
        }
        d /= n;
        return true;
    };
    // A sample of the block is enough for a median.
    const int stride = std::max(1, (rows * cols) / 4096);
    for (int i = 0; i < rows * cols; i += stride) {
        const int r = i / cols;
        const int c = i % cols;
        cv::Vec3d a, b;
        if (!direction(r, c, a)) {
            continue;
        }
        if (r + 1 < rows && direction(r + 1, c, b)) {
            angles.push_back(std::acos(std::min(1.0, std::max(-1.0, a.dot(b)))));
        }
        if (c + 1 < cols && direction(r, c + 1, b)) {
            angles.push_back(std::acos(std::min(1.0, std::max(-1.0, a.dot(b)))));
        }
    }
    if (angles.empty()) {
        return 0.0;
    }
    auto mid = angles.begin() + std::ptrdiff_t(angles.size() / 2);
    std::nth_element(angles.begin(), mid, angles.end());
    return *mid;
}

LayoutRenderer::Result LayoutRenderer::render(const QList<View> &views)
{
    const QString outOfMemory = QStringLiteral("out of memory: the sheets are too large for this computer's memory");
    Result result;
    try {
        return renderViews(views);
    } catch (const std::bad_alloc &) {
        result.error = outOfMemory;
    }
    // A failure on OpenCV's worker threads comes back as its exception; its
    // own lack of memory ("Failed to allocate N bytes") is ours too.
    catch (const cv::Exception &e) {
        result.error = e.code == cv::Error::StsNoMem
                           ? outOfMemory
                           : QStringLiteral("the layout could not be computed: %1").arg(QString::fromUtf8(e.what()));
    }
    // A thread the system refuses (every thread the render starts can be
    // done without, so this one was needed): no thread, or no memory for
    // its stack, is left.
    catch (const std::system_error &e) {
        result.error = e.code() == std::errc::resource_unavailable_try_again
                           ? QStringLiteral("cannot start a thread: the system allows no more threads or has no memory "
                                            "left for one")
                       : e.code() == std::errc::not_enough_memory
                           ? outOfMemory
                           : QStringLiteral("the layout could not be computed: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (const std::exception &e) {
        result.error = QStringLiteral("the layout could not be computed: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return result;
}

LayoutRenderer::Result LayoutRenderer::renderViews(const QList<View> &views)
{
    Result result;
    if (!m_index) {
        result.error = QStringLiteral("no scan index");
        return result;
    }
    const QList<qint64> allIds = m_index->getScanIDs();
    bool anyRefl = false;
    bool anyColor = false;
    for (qint64 id : allIds) {
        anyRefl = anyRefl || m_index->hasDataType(id, LayerRefl);
        anyColor = anyColor || m_index->hasDataType(id, LayerColor);
    }

    // The tiles and the buffers that write them take at most three quarters
    // of the memory the system has available now; the rest is left to the
    // reading, the sorting and the other programs.
    const qint64 available = processmem::availablePhysicalMemory();
    const auto budget = std::make_shared<MemoryBudget>(
        available > 0 ? std::size_t(available) / 4 * 3 : std::numeric_limits<std::size_t>::max());

    std::vector<ViewState> states;
    std::set<qint64> wanted;
    bool everyScan = false;
    for (const View &v : views) {
        ViewState s;
        s.view = v;
        // The renderer projects along straight view axes; the unrolling of
        // cylindrical, polyline and curve sections is not reproduced.
        if (v.element && v.element->getType() != qvdefs::TYPE_SECTION) {
            result.error = QStringLiteral("unrolled sections are not computed: %1").arg(v.layoutPath);
            return result;
        }
        if (!v.element || !viewAndBox(*v.element, s.motion, s.box)) {
            result.error = QStringLiteral("the layout %1 has no section box").arg(v.layoutPath);
            return result;
        }
        const double res = v.element->getTileRes();
        const double width = v.element->getImgTileSize();
        const double pixels = std::floor(width / res + 0.5);
        if (!(res > 0) || !(pixels >= 1) || pixels > 20000) {
            result.error = QStringLiteral("the layout %1 has no usable resolution (%2 m) and tile width (%3 m)")
                               .arg(v.layoutPath)
                               .arg(res)
                               .arg(width);
            return result;
        }
        s.sheets = writtenSheets(v.element->getSheetTypes(), anyRefl, anyColor);
        const bool color = anyColor && (s.sheets & (qvdefs::SHEET_LAYOUT | qvdefs::SHEET_COLOR));
        s.raster = std::make_unique<SheetRaster>(res, int(pixels), color);
        s.raster->setBudget(budget);
        // Depths far from zero (a side view of georeferenced scans) are
        // counted from the middle of the box's depth, in whole metres.
        const double depthMiddle = 0.5 * (s.box(2, 0) + s.box(2, 1));
        s.raster->setDepthOrigin(std::abs(depthMiddle) >= kFarDepth ? std::round(depthMiddle) : 0.0);
        for (qint64 id : v.element->getUsedScans()) {
            s.scans.insert(id);
            wanted.insert(id);
        }
        everyScan = everyScan || s.scans.isEmpty();
        states.push_back(std::move(s));
    }

    QList<qint64> ids;
    for (qint64 id : allIds) {
        const int status = m_index->getStatus(id);
        if (status & (zrd::ZRDxBase::STATUS_DISABLED | zrd::ZRDxBase::STATUS_VIRTUAL)) {
            continue;
        }
        if (everyScan || wanted.count(id)) {
            ids << id;
        }
    }
    qint64 total = 0;
    for (qint64 id : qAsConst(ids)) {
        total += std::max<qint64>(0, m_index->getPointCount(id));
    }
    const cv::Mat_<double> projectMotion = m_index->getProjectMotion();

    qint64 done = 0;
    int scanNumber = 0;
    // The sorting arrays keep their memory from scan to scan, as do the
    // copies of the blocks; both give it back before the files are written,
    // so that the writer's buffers take pages the system has just had back
    // rather than fresh ones.
    // Samples carry their place in the blocks only where a sheet has colour.
    bool anyColorRaster = false;
    for (const ViewState &s : states) {
        anyColorRaster = anyColorRaster || s.raster->hasColorChannel();
    }
    // The painting's threads, kept from batch to batch; they end with the
    // sorting arrays, taking their own memory with them.
    auto poolThreads = std::make_unique<cv::JobPool>(cv::jobThreadCount());
    cv::JobPool &pool = *poolThreads;
    std::unique_ptr<TileBatches<true>> colorBatches;
    std::unique_ptr<TileBatches<false>> plainBatches;
    if (anyColorRaster) {
        colorBatches = std::make_unique<TileBatches<true>>(pool);
    } else {
        plainBatches = std::make_unique<TileBatches<false>>(pool);
    }
    auto copiesMemory = std::make_unique<BlockCopies>();
    BlockCopies &copies = *copiesMemory;
    // Each scan's blocks are read on a thread of its own, the next scan's
    // while this one is painted. The reader starts its decoder on this
    // thread, so that it belongs here.
    const auto openScan = [&](qint64 id) {
        auto scan = std::make_unique<OpenedScan>();
        scan->id = id;
        scan->name = m_index->getScanName(id);
        scan->pose = m_index->getScanMotion(id, projectMotion);
        if (scan->pose.rows != 4 || scan->pose.cols != 4) {
            return scan;
        }
        scan->reader = std::make_unique<zrd::ZRDReader>(QString());
        scan->reader->setPassword(m_password);
        const QString path = m_index->getScanFilePath(id);
        if (!scan->reader->open(path)) {
            scan->error = QStringLiteral("cannot read the scan container %1").arg(path);
            return scan;
        }
        // A damaged container would give a view with parts of the scan
        // silently missing: the render ends with its name and the damage.
        if (!scan->reader->damage().isEmpty()) {
            scan->error = QStringLiteral("the scan container %1 is damaged: %2").arg(path, scan->reader->damage());
            return scan;
        }
        m_index->getRowColCount(id, scan->rows, scan->cols);
        int storedRows = 0, storedCols = 0;
        scan->reader->getBlockExtent(storedRows, storedCols);
        scan->rows = std::min(scan->rows, storedRows);
        scan->cols = std::min(scan->cols, storedCols);
        scan->reader->getZRDBlock(0, 0);
        scan->feed = std::make_unique<BlockFeed>(*scan->reader, scan->rows, scan->cols, copies);
        return scan;
    };
    std::unique_ptr<OpenedScan> upcoming = ids.isEmpty() ? nullptr : openScan(ids.front());
    for (int at = 0; at < ids.size(); ++at) {
        const std::unique_ptr<OpenedScan> scan = std::move(upcoming);
        if (at + 1 < ids.size()) {
            upcoming = openScan(ids[at + 1]);
        }
        const qint64 id = scan->id;
        ++scanNumber;
        const QString &name = scan->name;
        const QString message = QStringLiteral("Scan %1 of %2: %3").arg(scanNumber).arg(ids.size()).arg(name);
        if (m_progress) {
            m_progress(message, done, total);
        }
        const cv::Mat_<double> &pose = scan->pose;
        if (pose.rows != 4 || pose.cols != 4) {
            qDebug().noquote() << "LayoutRenderer: scan" << name << "has no pose and is left out";
            continue;
        }
        if (!scan->error.isEmpty()) {
            result.error = scan->error;
            return result;
        }
        const bool hasRefl = m_index->hasDataType(id, LayerRefl);
        const bool hasColor = m_index->hasDataType(id, LayerColor);

        // Per view: the motion from container to view coordinates.
        std::vector<cv::Matx34d> toView(states.size());
        std::vector<char> uses(states.size());
        for (size_t i = 0; i < states.size(); ++i) {
            const cv::Mat_<double> m = states[i].motion * pose;
            toView[i] = cv::Matx34d(m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1), m(1, 2), m(1, 3), m(2, 0),
                                    m(2, 1), m(2, 2), m(2, 3));
            uses[i] = states[i].scans.isEmpty() || states[i].scans.contains(id);
        }

        std::vector<ViewPass> passes;
        for (size_t i = 0; i < states.size(); ++i) {
            if (!uses[i]) {
                continue;
            }
            const ViewState &s = states[i];
            ViewPass pass;
            pass.raster = s.raster.get();
            pass.m = toView[i];
            pass.u0 = s.box(0, 0);
            pass.u1 = s.box(0, 1);
            pass.v0 = s.box(1, 0);
            pass.v1 = s.box(1, 1);
            // The view frame's depth counted from the raster's origin.
            pass.m(2, 3) -= s.raster->depthOrigin();
            pass.d0 = s.box(2, 0) - s.raster->depthOrigin();
            pass.d1 = s.box(2, 1) - s.raster->depthOrigin();
            pass.res = s.raster->resolution();
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) {
                    pass.placement.m[r * 4 + c] = pass.m(r, c);
                }
            }
            pass.placement.u0 = pass.u0;
            pass.placement.u1 = pass.u1;
            pass.placement.v0 = pass.v0;
            pass.placement.v1 = pass.v1;
            pass.placement.d0 = pass.d0;
            pass.placement.d1 = pass.d1;
            pass.placement.res = pass.res;
            pass.placement.pixels = s.raster->tilePixels();
            pass.fits = SamplePlacement::fits(pass.placement);
            passes.push_back(pass);
        }
        // Blocks are painted in batches of about kBatchSamples samples: the
        // fewer the batches, the less the threads wait for each other.
        std::vector<BlockPoints> batch;
        int batchSamples = 0;
        double step = 0.0;
        const auto paintBatch = [&]() {
            if (batch.empty()) {
                return;
            }
            if (colorBatches) {
                colorBatches->paint(passes, batch);
            } else {
                plainBatches->paint(passes, batch);
            }
            done += batchSamples;
            std::size_t bytes = 0;
            for (const ViewState &s : states) {
                bytes += s.raster->memoryBytes();
            }
            result.peakRasterBytes = std::max(result.peakRasterBytes, bytes);
            for (BlockPoints &b : batch) {
                copies.giveBack(std::move(b.block));
            }
            batch.clear();
            batchSamples = 0;
        };
        BlockFeed &feed = *scan->feed;
        while (std::unique_ptr<BlockCopy> B = feed.next()) {
            const int n = int(B->valid.total());
            const int bc = B->endCol - B->startCol + 1;
            if (n > 0 && bc > 0 && B->X.total() == size_t(n) && B->Y.total() == size_t(n) &&
                B->Z.total() == size_t(n) && B->X.isContinuous() && B->Y.isContinuous() && B->Z.isContinuous() &&
                B->valid.isContinuous()) {
                if (!(step > 0)) {
                    step = angularStep(B->X, B->Y, B->Z, B->valid);
                    const double range = medianRange(B->X, B->Y, B->Z, B->valid);
                    for (ViewPass &pass : passes) {
                        pass.sparse = range * step / pass.res > double(2 * kMaxHalfFootprint + 1);
                    }
                }
                BlockPoints points;
                points.n = n;
                points.cols = bc;
                points.step = step;
                points.X = B->X.ptr<double>(0);
                points.Y = B->Y.ptr<double>(0);
                points.Z = B->Z.ptr<double>(0);
                points.V = B->valid.ptr<uchar>(0);
                points.R = hasRefl && B->refl.total() == size_t(n) && B->refl.isContinuous() ? B->refl.ptr<uchar>(0)
                                                                                               : nullptr;
                points.C = hasColor && B->color.total() == size_t(n) && B->color.isContinuous()
                               ? B->color.ptr<cv::Vec3b>(0)
                               : nullptr;
                points.block = std::move(B);
                batch.push_back(std::move(points));
                batchSamples += n;
                // A batch is also painted when no block waits (the first
                // blocks of the first scan): the painting then goes on while
                // the next ones are decoded. Pixels do not depend on where
                // batches end.
                if (batchSamples >= kBatchSamples || batch.size() >= kBatchBlocks || !feed.ready()) {
                    paintBatch();
                    if (m_progress) {
                        m_progress(message, std::min(done, total), total);
                    }
                }
            }
            copies.giveBack(std::move(B));
            if (m_stop && m_stop->load()) {
                result.stopped = true;
                result.error = QStringLiteral("stopped");
                return result;
            }
        }
        feed.rethrow();
        // Parts of the scan read as zeros: the view would silently miss them.
        if (!scan->reader->damage().isEmpty()) {
            result.error = QStringLiteral("the scan container %1 is damaged: %2")
                               .arg(m_index->getScanFilePath(id), scan->reader->damage());
            return result;
        }
        paintBatch();
    }
    result.points = done;
    upcoming.reset();
    colorBatches.reset();
    plainBatches.reset();
    poolThreads.reset();
    copiesMemory.reset();

    // The layout files are written together, their tiles on all cores.
    std::vector<LayoutFileWriter::Sheet> sheets(states.size());
    std::vector<LayoutFileWriter::Output> outputs;
    QStringList names;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const ViewState &s = states[i];
        LayoutFileWriter::Sheet &sheet = sheets[i];
        sheet.projectFile = m_projectFile;
        sheet.scanSource = m_index->getFilePath();
        sheet.view = s.motion;
        sheet.viewDirection = s.view.element->getViewDirection();
        sheet.sheets = s.sheets;
        sheet.mixRefl = s.view.element->getMixRefl();
        sheet.mixColor = s.view.element->getMixColor();
        sheet.range = s.view.element->getRangeMax();
        QDomDocument doc;
        QDomElement node = s.view.element->toDomElement(doc, s.view.layoutPath);
        doc.appendChild(node);
        sheet.elementXml = qvdefs::orderedXml(doc, 1);
        outputs.push_back({s.view.layoutPath, &sheet, s.raster.get()});
        names << QFileInfo(s.view.layoutPath).fileName();
    }
    if (m_progress) {
        m_progress(QStringLiteral("Write %1").arg(names.join(QStringLiteral(", "))), total, total);
    }
    // A stop while the tiles are written ends the write, which removes
    // what it wrote and leaves the earlier layout files as they were.
    QString error;
    const std::atomic<bool> *stop = m_stop;
    if (!LayoutFileWriter::write(outputs, &error, budget.get(), [stop] { return stop && stop->load(); })) {
        result.stopped = stop && stop->load();
        result.error = error;
        return result;
    }
    states.clear();
    result.ok = true;
    return result;
}
