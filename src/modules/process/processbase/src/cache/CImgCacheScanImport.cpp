// Scan import into the image cache: the panorama sheets of one scan, decoded
// block by block from its container, and the scan's angle maps.

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "cache/ScanAngleMaps.h"
#include "cache/UnfilledTiles.h"
#include "container/ChunkRectlinLayer.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "parallel/ParallelRun.h"
#include "reader/ZRDReader.h"
#include "block/ScanLineBlock.h"
#include "util/Timing.h"

#include <QDebug>
#include <QHash>
#include <QRectF>

#include <opencv2/core/utility.hpp>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {


// Layer types of the container.
enum : int { LayerX = 1, LayerY = 2, LayerZ = 3, LayerRefl = 5, LayerColor = 7, LayerValid = 8 };

constexpr quint64 kPointSheets = qvdefs::SHEET_PANOPOINTS | qvdefs::SHEET_PANOPOINTSX | qvdefs::SHEET_PANOPOINTSY | qvdefs::SHEET_PANOPOINTSZ;

// The sheets an import rebuilds, in the order they are removed.
const quint64 kImportSheets[] = {qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANOCOLOR,   qvdefs::SHEET_PANOVALID,  qvdefs::SHEET_PANOPOINTS,
                                 qvdefs::SHEET_PANOPOINTSX,    qvdefs::SHEET_PANOPOINTSY, qvdefs::SHEET_PANOPOINTSZ};

// The block's matrix for a sheet (a header sharing the block's data, or the
// interleaved points).
cv::Mat blockData(const zrd::ScanLineBlock &block, quint64 sheet)
{
    switch (sheet) {
    case qvdefs::SHEET_PANOREFLECTION:
        return block.refl;
    case qvdefs::SHEET_PANOCOLOR:
        return block.color;
    case qvdefs::SHEET_PANOVALID:
        return block.valid;
    case qvdefs::SHEET_PANOPOINTS:
        return block.X.empty() ? cv::Mat() : block.getXYZ();
    case qvdefs::SHEET_PANOPOINTSX:
        return block.X;
    case qvdefs::SHEET_PANOPOINTSY:
        return block.Y;
    case qvdefs::SHEET_PANOPOINTSZ:
        return block.Z;
    default:
        return cv::Mat();
    }
}


// One block of the planned walk, scan rows r0..r1 and columns c0..c1.
struct PlannedBlock {
    int r0, r1, c0, c1;
};

// The walk's blocks found from the layer chunks alone, when they tile the
// rows x cols grid exactly: each block starts where the walk asks for it,
// every block of a walk row ends on one row, and no block reaches past the
// grid. Then every cell is written once, in any order. False otherwise.
bool planTilingWalk(const zrd::ZRDReader &reader, int rows, int cols, std::vector<PlannedBlock> &plan)
{
    plan.clear();
    if (rows <= 0 || cols <= 0)
        return false;
    for (int i = 0; i < rows;) {
        int endRow = -1;
        for (int j = 0; j < cols;) {
            QList<std::shared_ptr<zrd::Chunk>> layers;
            if (!reader.getChunksAt(zrd::CHUNK_RECTLIN, i, j, layers))
                return false;
            const auto &first = static_cast<const zrd::ChunkRectlinLayer &>(*layers.first());
            for (const auto &layer : qAsConst(layers)) {
                if (!static_cast<const zrd::ChunkRectlinLayer &>(*layer).sameRect(first))
                    return false;
            }
            if (first.StartRow != i || first.StartCol != j || first.EndRow >= rows || first.EndCol >= cols ||
                (endRow >= 0 && first.EndRow != endRow))
                return false;
            endRow = first.EndRow;
            plan.push_back({first.StartRow, first.EndRow, first.StartCol, first.EndCol});
            j = first.EndCol + 1;
        }
        i = endRow + 1;
    }
    return true;
}

int floorDiv(int v, int d)
{
    return int(std::floor(double(v) / d));
}

// Most tiles (of one sheet) the walk holds at once when it keeps each tile
// from its first write until its last.
int mostTilesHeld(const std::vector<PlannedBlock> &plan, int rows, int cols, QSize tile)
{
    QHash<qint64, qint64> left; // cells still to be written, per tile held
    int most = 0;
    for (const PlannedBlock &b : plan) {
        for (int r = floorDiv(b.r0, tile.height()); r <= floorDiv(b.r1, tile.height()); ++r) {
            for (int c = floorDiv(b.c0, tile.width()); c <= floorDiv(b.c1, tile.width()); ++c) {
                const qint64 key = CImgCache::tileKey(c, r);
                auto it = left.find(key);
                if (it == left.end()) {
                    const qint64 w = std::min(cols, (c + 1) * tile.width()) - c * tile.width();
                    const qint64 h = std::min(rows, (r + 1) * tile.height()) - r * tile.height();
                    it = left.insert(key, w * h);
                }
                const qint64 w = std::min(b.c1, (c + 1) * tile.width() - 1) - std::max(b.c0, c * tile.width()) + 1;
                const qint64 h = std::min(b.r1, (r + 1) * tile.height() - 1) - std::max(b.r0, r * tile.height()) + 1;
                it.value() -= w * h;
            }
        }
        most = std::max(most, left.size());
        for (auto it = left.begin(); it != left.end();)
            it = it.value() <= 0 ? left.erase(it) : std::next(it);
    }
    return most;
}

// The matrices of a block a sheet is written from (the coordinate first, the
// validity last), each of the block's size and the type the sheet expects;
// empty when the block lacks one.
std::vector<cv::Mat> sheetSources(const zrd::ScanLineBlock &block, quint64 sheet)
{
    const cv::Size size(block.endCol - block.startCol + 1, block.endRow - block.startRow + 1);
    std::vector<std::pair<cv::Mat, int>> wanted;
    switch (sheet) {
    case qvdefs::SHEET_PANOREFLECTION:
        wanted = {{block.refl, CV_8UC1}};
        break;
    case qvdefs::SHEET_PANOCOLOR:
        wanted = {{block.color, CV_8UC3}};
        break;
    case qvdefs::SHEET_PANOVALID:
        wanted = {{block.valid, CV_8UC1}};
        break;
    case qvdefs::SHEET_PANOPOINTS:
        wanted = {{block.X, CV_64FC1}, {block.Y, CV_64FC1}, {block.Z, CV_64FC1}, {block.valid, CV_8UC1}};
        break;
    case qvdefs::SHEET_PANOPOINTSX:
        wanted = {{block.X, CV_64FC1}, {block.valid, CV_8UC1}};
        break;
    case qvdefs::SHEET_PANOPOINTSY:
        wanted = {{block.Y, CV_64FC1}, {block.valid, CV_8UC1}};
        break;
    case qvdefs::SHEET_PANOPOINTSZ:
        wanted = {{block.Z, CV_64FC1}, {block.valid, CV_8UC1}};
        break;
    default:
        return {};
    }
    std::vector<cv::Mat> sources;
    for (const auto &w : wanted) {
        if (w.first.empty() || w.first.size() != size || w.first.type() != w.second || !w.first.isContinuous())
            return {};
        sources.push_back(w.first);
    }
    return sources;
}

// A tile the walk holds from its first write until its last.
struct HeldTile {
    std::shared_ptr<MatTile> tile;
    cv::Mat data;
    qint64 left = 0; // cells still to be written
};

// One piece of a block copied into a held tile: scan rows ya..yb and
// columns xa..xb.
struct Piece {
    quint64 sheet;
    const std::vector<cv::Mat> *sources;
    cv::Mat target;
    int tileX0, tileY0; // sheet coordinates of the tile's first column and top row
    int xa, xb, ya, yb;
};

// A double stored past the processor's caches where the processor can: the
// tiles are written once and read again only after they have left the
// caches, so loading their lines before writing them would double the
// memory traffic of the copy. finishStreaming() must follow before the data
// is handed to another thread.
inline void storeStreaming(double *at, double value)
{
#if defined(__SSE2__) && defined(__x86_64__)
    long long bits;
    std::memcpy(&bits, &value, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long *>(at), bits);
#else
    *at = value;
#endif
}

inline void finishStreaming()
{
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_sfence();
#endif
}

// Copies rows ya..yb of a piece. Points are interleaved and zeroed where the
// sample is invalid, as zeroInvalidPoints and getXYZ would give them.
void copyPieceRows(const Piece &p, const zrd::ScanLineBlock &block, bool topDown, int tileHeight, int ya, int yb)
{
    const int n = p.xb - p.xa + 1;
    const int bx = p.xa - block.startCol;
    const int tx = p.xa - p.tileX0;
    const std::vector<cv::Mat> &src = *p.sources;
    cv::Mat target = p.target; // a header on the tile's data
    for (int y = ya; y <= yb; ++y) {
        const int by = y - block.startRow;
        const int ty = topDown ? y - p.tileY0 : p.tileY0 + tileHeight - 1 - y;
        switch (p.sheet) {
        case qvdefs::SHEET_PANOPOINTS: {
            const double *x = src[0].ptr<double>(by) + bx;
            const double *yv = src[1].ptr<double>(by) + bx;
            const double *z = src[2].ptr<double>(by) + bx;
            const uchar *v = src[3].ptr<uchar>(by) + bx;
            double *out = target.ptr<double>(ty) + size_t(tx) * 3;
            for (int k = 0; k < n; ++k) {
                const bool ok = v[k] != 0;
                storeStreaming(out + 3 * k, ok ? x[k] : 0.0);
                storeStreaming(out + 3 * k + 1, ok ? yv[k] : 0.0);
                storeStreaming(out + 3 * k + 2, ok ? z[k] : 0.0);
            }
            break;
        }
        case qvdefs::SHEET_PANOPOINTSX:
        case qvdefs::SHEET_PANOPOINTSY:
        case qvdefs::SHEET_PANOPOINTSZ: {
            const double *c = src[0].ptr<double>(by) + bx;
            const uchar *v = src[1].ptr<uchar>(by) + bx;
            double *out = target.ptr<double>(ty) + tx;
            for (int k = 0; k < n; ++k)
                storeStreaming(out + k, v[k] ? c[k] : 0.0);
            break;
        }
        default: {
            const size_t elem = src[0].elemSize();
            std::memcpy(target.ptr(ty) + size_t(tx) * elem, src[0].ptr(by) + size_t(bx) * elem, size_t(n) * elem);
            break;
        }
        }
    }
}

} // namespace

bool CImgCache::importZRDScan(std::shared_ptr<ElementScan> scan, quint64 sheets)
{
    TicTocHelper timer(QStringLiteral("CImgCache::importZRDScan"));
    setTryStop(false);
    if (!scan) {
        qWarning() << "Failed to import ZRD Scan";
        return false;
    }
    // The angle maps are gathered during the walk when the points sheet is
    // written and a map is still missing.
    std::unique_ptr<scanangles::RawAngleMaps> maps;
    const int rows = int(scan->getPanoRows());
    const int cols = int(scan->getPanoCols());
    if ((sheets & qvdefs::SHEET_PANOPOINTS) && (scan->getPhiMap().empty() || scan->getThetaMap().empty()) &&
        rows > 0 && cols > 0)
        maps = std::make_unique<scanangles::RawAngleMaps>(rows, cols);
    bool mapsComplete = false;
    if (!importScanFile(scan->getZRDx(), int(scan->getScanID()), sheets, scan->getPassword(), maps.get(),
                        mapsComplete)) {
        qWarning() << "Failed to import ZRD Scan";
        return false;
    }
    const std::pair<quint64, const char *> checks[] = {
        {qvdefs::SHEET_PANOREFLECTION, "No Intensity sheet"},
        {qvdefs::SHEET_PANOCOLOR, "No Color sheet"},
        {qvdefs::SHEET_PANOVALID, "No Valid sheet"},
        {qvdefs::SHEET_PANOPOINTS, "No Point sheet"},
    };
    for (const auto &check : checks) {
        if ((sheets & check.first) && !hasSheet(check.first)) {
            qWarning() << check.second;
            return false;
        }
    }
    cv::Mat_<double> phi = scan->getPhiMap().clone();
    cv::Mat_<double> theta = scan->getThetaMap().clone();
    makeAngleMaps(rows, cols, phi, theta, mapsComplete ? maps.get() : nullptr);
    scan->setPhiMap(phi);
    scan->setThetaMap(theta);
    return true;
}

bool CImgCache::importZRDFile(std::shared_ptr<zrd::ZRDx> index, int scanId, quint64 sheets, QString password)
{
    bool mapsComplete = false;
    return importScanFile(std::move(index), scanId, sheets, std::move(password), nullptr, mapsComplete);
}

bool CImgCache::importScanFile(std::shared_ptr<zrd::ZRDx> index, int scanId, quint64 sheets, QString password,
                               scanangles::RawAngleMaps *maps, bool &mapsComplete)
{
    mapsComplete = false;
    setTryStop(false);
    if (!index) {
        qWarning() << "CImgCache::importZRDFile" << " No scan index";
        return false;
    }
    const bool hasXYZ = index->hasDataType(scanId, LayerX) && index->hasDataType(scanId, LayerY) &&
                        index->hasDataType(scanId, LayerZ);
    if ((sheets & kPointSheets) && !hasXYZ)
        return false;

    const QString path = index->getScanFilePath(scanId);
    int rows = 0;
    int cols = 0;
    index->getRowColCount(scanId, rows, cols);
    // The maps are gathered only for the grid the walk covers.
    scanangles::RawAngleMaps *gather = maps && maps->rows() == rows && maps->cols() == cols ? maps : nullptr;

    auto reader = std::make_shared<zrd::ZRDReader>(QString());
    reader->setPassword(password);
    if (!reader->open(path)) {
        qWarning() << "Error read: " << path;
        return false;
    }
    // The walk below asks for a block per step: it covers what the container
    // holds, not a larger size the index may declare.
    int storedRows = 0;
    int storedCols = 0;
    reader->getBlockExtent(storedRows, storedCols);
    rows = std::min(rows, storedRows);
    cols = std::min(cols, storedCols);

    const bool hasRefl = index->hasDataType(scanId, LayerRefl);
    const bool hasColor = index->hasDataType(scanId, LayerColor);
    QList<quint64> written; // sheets set up, in the order blocks are written
    QList<int> layers;
    QList<std::pair<quint64, int>> types; // the sheets set up and their element types
    auto setUp = [this, &types](quint64 sheet, int type) {
        setTileSize(sheet, QSize(1024, 1024));
        requestTile(0, 0, sheet, type);
        freeTile(0, 0, sheet);
        types << std::make_pair(sheet, type);
    };
    // Removes the requested sheets and makes them again, each with its first
    // tile.
    auto setUpAll = [&]() {
        for (quint64 sheet : kImportSheets) {
            if (sheets & sheet)
                removeSheet(sheet);
        }
        layers.clear();
        written.clear();
        types.clear();
        if (sheets & qvdefs::SHEET_PANOPOINTS) {
            layers << LayerX << LayerY << LayerZ;
            setUp(qvdefs::SHEET_PANOPOINTS, CV_64FC3);
        }
        if (sheets & qvdefs::SHEET_PANOPOINTSX) {
            layers << LayerX;
            setUp(qvdefs::SHEET_PANOPOINTSX, CV_64FC1);
        }
        if (sheets & qvdefs::SHEET_PANOPOINTSY) {
            layers << LayerY;
            setUp(qvdefs::SHEET_PANOPOINTSY, CV_64FC1);
        }
        if (sheets & qvdefs::SHEET_PANOPOINTSZ) {
            layers << LayerZ;
            setUp(qvdefs::SHEET_PANOPOINTSZ, CV_64FC1);
        }
        if ((sheets & qvdefs::SHEET_PANOREFLECTION) && hasRefl) {
            layers << LayerRefl;
            setUp(qvdefs::SHEET_PANOREFLECTION, CV_8UC1);
        }
        if ((sheets & qvdefs::SHEET_PANOCOLOR) && hasColor) {
            layers << LayerColor;
            setUp(qvdefs::SHEET_PANOCOLOR, CV_8UC3);
        }
        layers << LayerValid;
        reader->setDataTypes(layers);
        if (sheets & qvdefs::SHEET_PANOVALID)
            setUp(qvdefs::SHEET_PANOVALID, CV_8UC1);
        for (quint64 sheet : {qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANOCOLOR, qvdefs::SHEET_PANOVALID,
                              qvdefs::SHEET_PANOPOINTS, qvdefs::SHEET_PANOPOINTSX, qvdefs::SHEET_PANOPOINTSY,
                              qvdefs::SHEET_PANOPOINTSZ}) {
            if ((sheets & sheet) && hasSheet(sheet))
                written << sheet;
        }
    };

    setUpAll();

    // A stopped or failed walk must not leave a partial sheet that a reader
    // could take for the scan.
    auto dropBegun = [this, &written]() {
        for (quint64 sheet : qAsConst(written))
            removeSheet(sheet);
    };

    const bool topDown = isTopDown() != 0;
    enum class Walk { Done, Stopped, Failed, BlockByBlock };

    // The walk over blocks that tile the scan: each tile is taken at its
    // first write, filled from the blocks straight (flipped rows, points
    // interleaved and zeroed where invalid, no copy of a block in between)
    // and given back complete, so it is swapped out at most once. Used when
    // the tiles held at once stay within three quarters of the memory limit.
    const auto tilingWalk = [&]() -> Walk {
        // Swapped tiles are written by worker threads while the walk goes
        // on (the walk never asks for a tile again once it gave it back);
        // all of them are written when the walk returns.
        struct SwapScope {
            CImgCache *cache;
            std::shared_ptr<SwapWriters> writers;
            ~SwapScope() { cache->stopParallelSwap(writers); }
        } swapScope{this, startParallelSwap()};
        std::vector<PlannedBlock> plan;
        if (written.isEmpty() || !planTilingWalk(*reader, rows, cols, plan)) {
            qDebug() << "CImgCache::importZRDFile" << " blocks do not tile the scan: written block by block";
            return Walk::BlockByBlock;
        }
        const QSize tileSize(1024, 1024);
        qint64 tileBytes = 0;
        for (const auto &t : qAsConst(types))
            tileBytes += qint64(tileSize.width()) * tileSize.height() * qint64(CV_ELEM_SIZE(t.second));
        const qint64 held = qint64(mostTilesHeld(plan, rows, cols, tileSize)) * tileBytes;
        if (held > computeMemoryLimit() / 4 * 3) {
            qDebug() << "CImgCache::importZRDFile" << " a row of tiles needs" << held
                     << "bytes: written block by block";
            return Walk::BlockByBlock;
        }
        QHash<quint64, int> typeOf;
        QHash<quint64, cv::Scalar> defaults;
        for (const auto &t : qAsConst(types)) {
            typeOf.insert(t.first, t.second);
            defaults.insert(t.first, getDefaultValue(t.first));
        }
        std::map<std::pair<quint64, qint64>, HeldTile> heldTiles;
        const auto giveBackAll = [&]() {
            for (auto &h : heldTiles)
                freeTile(h.second.tile->getColumn(), h.second.tile->getRow(), h.first.first);
            heldTiles.clear();
        };
        for (const PlannedBlock &b : plan) {
            const std::shared_ptr<zrd::ScanLineBlock> block = reader->getZRDBlock(b.r0, b.c0);
            if (!block || block->startRow != b.r0 || block->endRow != b.r1 || block->startCol != b.c0 ||
                block->endCol != b.c1) {
                giveBackAll();
                return Walk::BlockByBlock;
            }
            std::vector<std::vector<cv::Mat>> sources;
            for (quint64 sheet : qAsConst(written)) {
                sources.push_back(sheetSources(*block, sheet));
                if (sources.back().empty()) {
                    // A block without the data (or of other sizes) is written
                    // as the block walk writes it.
                    giveBackAll();
                    return Walk::BlockByBlock;
                }
            }
            std::vector<Piece> pieces;
            for (int s = 0; s < written.size(); ++s) {
                const quint64 sheet = written[s];
                for (int r = floorDiv(b.r0, tileSize.height()); r <= floorDiv(b.r1, tileSize.height()); ++r) {
                    for (int c = floorDiv(b.c0, tileSize.width()); c <= floorDiv(b.c1, tileSize.width()); ++c) {
                        const auto key = std::make_pair(sheet, tileKey(c, r));
                        auto it = heldTiles.find(key);
                        if (it == heldTiles.end()) {
                            HeldTile h;
                            {
                                // New tiles come without their default: the
                                // walk writes every cell of the scan, and
                                // the default where the tile reaches past it.
                                const imgcache::UnfilledTiles unfilled(this);
                                // A tile given back before (the first one)
                                // may be being written out: it is waited for.
                                for (int attempt = 0; attempt < 4 && !h.tile; ++attempt)
                                    h.tile = std::dynamic_pointer_cast<MatTile>(
                                        requestTile(c, r, sheet, typeOf.value(sheet)));
                            }
                            if (h.tile)
                                h.data = h.tile->getData();
                            if (h.data.empty() || h.data.type() != typeOf.value(sheet) ||
                                h.data.size() != cv::Size(tileSize.width(), tileSize.height())) {
                                qWarning() << "CImgCache::importZRDFile" << " Block not written: tile" << c << r
                                           << sheet;
                                if (h.tile)
                                    freeTile(c, r, sheet);
                                giveBackAll();
                                return Walk::Failed;
                            }
                            const int w = std::min(cols, (c + 1) * tileSize.width()) - c * tileSize.width();
                            const int hgt = std::min(rows, (r + 1) * tileSize.height()) - r * tileSize.height();
                            h.left = qint64(w) * hgt;
                            const cv::Scalar fill = defaults.value(sheet);
                            if (w < tileSize.width())
                                h.data(cv::Rect(w, topDown ? 0 : tileSize.height() - hgt, tileSize.width() - w, hgt))
                                    .setTo(fill);
                            if (hgt < tileSize.height())
                                h.data.rowRange(topDown ? hgt : 0, topDown ? tileSize.height() : tileSize.height() - hgt)
                                    .setTo(fill);
                            it = heldTiles.emplace(key, h).first;
                        }
                        Piece p{sheet, nullptr, it->second.data, c * tileSize.width(), r * tileSize.height(),
                                std::max(b.c0, c * tileSize.width()), std::min(b.c1, (c + 1) * tileSize.width() - 1),
                                std::max(b.r0, r * tileSize.height()), std::min(b.r1, (r + 1) * tileSize.height() - 1)};
                        pieces.push_back(p);
                    }
                }
            }
            for (Piece &p : pieces)
                p.sources = &sources[size_t(written.indexOf(p.sheet))];
            // Stripes of 64 rows of the block on all cores, every piece of a
            // stripe.
            const int blockRows = b.r1 - b.r0 + 1;
            constexpr int kStripeRows = 64;
            cv::forEachJob((blockRows + kStripeRows - 1) / kStripeRows, [&](int stripe) {
                const int y0 = b.r0 + stripe * kStripeRows;
                const int y1 = std::min(b.r1, y0 + kStripeRows - 1);
                for (const Piece &p : pieces) {
                    const int ya = std::max(p.ya, y0), yb = std::min(p.yb, y1);
                    if (ya <= yb)
                        copyPieceRows(p, *block, topDown, tileSize.height(), ya, yb);
                }
                finishStreaming();
            });
            if (gather) {
                const cv::Mat &vx = block->X, &vy = block->Y, &vz = block->Z, &valid = block->valid;
                gather->addBlock(b.r0, b.r1, b.c0, b.c1, [&](int r, int c) {
                    const int br = r - b.r0, bc = c - b.c0;
                    return valid.at<uchar>(br, bc)
                               ? cv::Vec3d(vx.at<double>(br, bc), vy.at<double>(br, bc), vz.at<double>(br, bc))
                               : cv::Vec3d(0.0, 0.0, 0.0);
                });
            }
            // Complete tiles go back to the cache, no header on their data
            // left here (so that their buffers can be reused once written).
            std::vector<std::pair<std::pair<quint64, qint64>, qint64>> done;
            for (const Piece &p : pieces)
                done.push_back({{p.sheet, tileKey(p.tileX0 / tileSize.width(), p.tileY0 / tileSize.height())},
                                qint64(p.xb - p.xa + 1) * (p.yb - p.ya + 1)});
            pieces.clear();
            for (const auto &d : done) {
                auto it = heldTiles.find(d.first);
                it->second.left -= d.second;
                if (it->second.left <= 0) {
                    const std::shared_ptr<MatTile> tile = it->second.tile;
                    heldTiles.erase(it);
                    freeTile(tile->getColumn(), tile->getRow(), d.first.first);
                }
            }
            if (isTryStop()) {
                giveBackAll();
                return Walk::Stopped;
            }
        }
        giveBackAll();
        return Walk::Done;
    };

    // Block by block through the cache's area writes; for blocks that do not
    // tile the scan (damaged or unusual containers).
    const auto blockWalk = [&]() -> Walk {
        int i = 0;
        while (i < rows) {
            int j = 0;
            int lastEndRow = i;
            for (;;) {
                const std::shared_ptr<zrd::ScanLineBlock> block = reader->getZRDBlock(i, j);
                if (!block) {
                    qDebug() << "CImgCache::importZRDFile" << " Ups ... no SLB";
                    lastEndRow = i;
                    break;
                }
                zrd::ZRDReader::zeroInvalidPoints(block);
                QRectF area(block->startCol, block->startRow, block->endCol - block->startCol + 1,
                            block->endRow - block->startRow + 1);
                for (quint64 sheet : qAsConst(written)) {
                    cv::Mat data = blockData(*block, sheet);
                    // Sheet row y is scan row y: a bottom-up cache takes its
                    // matrices with the largest y first. The block is shared
                    // with the reader, so it is flipped into a copy.
                    if (!data.empty() && !topDown) {
                        cv::Mat flipped;
                        cv::flip(data, flipped, 0);
                        data = flipped;
                    }
                    if (data.empty() || !setRect(sheet, data, area, false)) {
                        qWarning() << "CImgCache::importZRDFile" << " Block not written: " << area << sheet;
                        return Walk::Failed;
                    }
                }
                lastEndRow = block->endRow;
                // A block that does not advance would repeat forever.
                if (block->endCol < j || block->endRow < i) {
                    qDebug() << "CImgCache::importZRDFile" << " Block outside its request: " << area;
                    return Walk::Failed;
                }
                j = block->endCol;
                if (isTryStop())
                    return Walk::Stopped;
                if (j + 1 >= cols)
                    break;
                ++j;
            }
            i = lastEndRow;
            if (isTryStop())
                return Walk::Stopped;
            if (i + 1 >= rows)
                break;
            ++i;
        }
        return Walk::Done;
    };

    Walk result = tilingWalk();
    if (result == Walk::BlockByBlock) {
        // Whatever the tiling walk wrote is made again from the start.
        setUpAll();
        result = blockWalk();
    } else if (result == Walk::Done) {
        mapsComplete = gather != nullptr;
    }
    if (result != Walk::Done) {
        dropBegun();
        return false;
    }
    return true;
}

bool CImgCache::createPhiThetaMap(int rows, int cols, cv::Mat_<double> &phiMap, cv::Mat_<double> &thetaMap)
{
    return makeAngleMaps(rows, cols, phiMap, thetaMap, nullptr);
}

bool CImgCache::makeAngleMaps(int rows, int cols, cv::Mat_<double> &phiMap, cv::Mat_<double> &thetaMap,
                              const scanangles::RawAngleMaps *raw)
{
    if (!hasSheet(qvdefs::SHEET_PANOPOINTS))
        return false;
    if (!phiMap.empty() && !thetaMap.empty())
        return true;
    if (!isTryStop()) {
        TicTocHelper timer(QStringLiteral("Determine the phimap"));
        cv::Mat_<double> phi = raw ? raw->phi() : scanangles::rawPhiMap(*this, rows, cols);
        if (!phi.empty()) {
            scanangles::cleanAngles(phi);
            phiMap = phi;
        }
    }
    if (!isTryStop()) {
        TicTocHelper timer(QStringLiteral("Determine the thetamap"));
        cv::Mat_<double> theta = raw ? raw->theta() : scanangles::rawThetaMap(*this, rows, cols);
        if (!theta.empty()) {
            scanangles::cleanAngles(theta);
            for (int i = 0; i < theta.rows; ++i) {
                double &t = theta(i, 0);
                while (t < 0.0)
                    t += M_PI;
                while (t > M_PI)
                    t -= M_PI;
            }
            thetaMap = theta;
        }
    }
    return !phiMap.empty() && !thetaMap.empty();
}
