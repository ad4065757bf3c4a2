#include "lod/LODScanRunner.h"

#include "block/ScanLineBlock.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "elements/ElementScan.h"
#include "files/FileSystemHelpers.h"
#include "files/WriteFailure.h"
#include "index/ZRDx.h"
#include "lod/DynamicPointBuffer.h"
#include "lod/MortonOrder.h"
#include "matrix/FloorOf.h"
#include "matrix/MatText.h"
#include "parallel/ParallelRun.h"
#include "reader/ZRDReader.h"
#include "util/Timing.h"
#include "writer/ZRDWriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <limits>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

enum : int { LayerRefl = 5, LayerColor = 7 };

// The points of a part or a block are visited through a list of indices,
// scattered over the point array: their records are fetched this many
// points ahead, so that the processor does not wait for each one.
constexpr std::uint32_t kPrefetchAhead = 16;

template <typename T>
void release(std::vector<T> &v)
{
    std::vector<T>().swap(v);
}

template <typename T>
void release(LODScanRunner::Array<T> &p)
{
    p.reset();
}

// n values, not initialised: the threads that fill them touch the pages.
template <typename T>
LODScanRunner::Array<T> mapArray(size_t n)
{
    const size_t bytes = std::max<size_t>(n * sizeof(T), 1);
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return LODScanRunner::Array<T>(static_cast<T *>(p), LODScanRunner::Unmap{bytes});
}

// At least n values in p: its own mapping when that is large enough (a
// scan built in groups fills the same pages group after group, instead of
// having the system clear fresh ones for each), else a new one. The pages
// of a larger mapping beyond the n values (from the large page on) are
// given back, so that a smaller group holds no more memory than a new
// mapping would.
template <typename T>
void mapAtLeast(LODScanRunner::Array<T> &p, size_t n)
{
    const size_t bytes = std::max<size_t>(n * sizeof(T), 1);
    const size_t mapped = p ? p.get_deleter().bytes : 0;
    if (mapped < bytes) {
        p.reset();
        p = mapArray<T>(n);
        return;
    }
    constexpr size_t kLargePage = size_t(2) << 20;
    const size_t keep = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    if (keep < mapped)
        ::madvise(reinterpret_cast<char *>(p.get()) + keep, mapped - keep, MADV_DONTNEED);
}

// Tasks of a parallel step of the build: one per usable processor, as the
// calling thread only waits for them.
int taskCount()
{
    return std::max(1, cv::usableProcessorCount());
}

// Stable bucket sort of the indices 0 .. count - 1 on all cores: out gets
// the indices of bucket 0 in increasing order, then those of bucket 1, ...;
// start (buckets + 1 values) where each bucket begins.
template <typename BucketOf>
void bucketSort(size_t count, size_t buckets, BucketOf bucketOf, std::uint32_t *out, std::vector<std::uint32_t> &start)
{
    const int chunks = std::max(1, std::min(taskCount(), int(count / 65536) + 1));
    std::vector<std::vector<std::uint32_t>> next{size_t(chunks)};
    cv::parallelRun(chunks, [&](int n, int w) {
        std::vector<std::uint32_t> &mine = next[size_t(w)];
        mine.assign(buckets, 0);
        int first = 0, last = -1;
        if (cv::getPartRange(n, int(count), w, first, last)) {
            for (int i = first; i <= last; ++i)
                ++mine[bucketOf(size_t(i))];
        }
    });
    start.assign(buckets + 1, 0);
    std::uint32_t at = 0;
    for (size_t b = 0; b < buckets; ++b) {
        start[b] = at;
        for (int w = 0; w < chunks; ++w) {
            const std::uint32_t n = next[size_t(w)][b];
            next[size_t(w)][b] = at;
            at += n;
        }
    }
    start[buckets] = at;
    cv::parallelRun(chunks, [&](int n, int w) {
        std::vector<std::uint32_t> &mine = next[size_t(w)];
        int first = 0, last = -1;
        if (cv::getPartRange(n, int(count), w, first, last)) {
            for (int i = first; i <= last; ++i)
                out[mine[bucketOf(size_t(i))]++] = std::uint32_t(i);
        }
    });
}

float compressionVersion()
{
    const auto config = ConfigFileHandler::getInstance();
    return float(config ? config->getDouble(QStringLiteral("Import_ZRDCompression"), 1.0) : 1.0);
}

QDomElement appendText(QDomElement parent, const QString &name, const QString &text)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
    return e;
}

// A level-of-detail block file holds its points in rows of 256 samples:
// the block spans R such rows, and so does the scan it stands for.
void setBlockExtent(zrd::ScanLineBlock &block, int R)
{
    block.startRow = 0;
    block.endRow = R - 1;
    block.startCol = 0;
    block.endCol = 255;
    block.scanRows = R;
    block.scanCols = 256;
}

} // namespace

void LodArrayUnmap::operator()(void *p) const
{
    if (p)
        ::munmap(p, bytes);
}

LODScanRunner::LODScanRunner() = default;

LODScanRunner::~LODScanRunner()
{
    m_slice.reset();
    m_scan.reset();
    CStatusAdapter::unlink(this, nullptr);
}

int LODScanRunner::levelCount(double cubeSize)
{
    double c = cubeSize;
    int i = 0;
    while (c > 2.0 && i < 7) {
        c /= 2.0;
        ++i;
    }
    return i;
}

QString LODScanRunner::lodFolder(const std::shared_ptr<ElementScan> &scan)
{
    if (!scan || !scan->getZRDx())
        return QString();
    const QString indexPath = scan->getZRDx()->getFilePath();
    return QFileInfo(indexPath).absolutePath() + QLatin1Char('/') + qvdefs::LevelOfDetailFolder +
           scan->getUuid().toString();
}

void LODScanRunner::noteWriteError(const QString &file, const QString &reason)
{
    qWarning().noquote() << "LODScanRunner: cannot write" << file << ":" << reason;
    std::lock_guard<std::mutex> lock(m_writeErrorMutex);
    if (m_writeError.isEmpty())
        m_writeError = file + QStringLiteral(": ") + reason;
}

void LODScanRunner::releasePointBuffers()
{
    m_table.clear();
    release(m_points);
    release(m_global);
    release(m_order);
}

void LODScanRunner::run()
{
    if (!computeBlockBuffers(m_scan, m_cubeSize)) {
        qWarning() << "LODScanRunner::run" << "BlocksBuffer is empty";
        setErrorCode(STATUSERROR_LOAD);
        return;
    }
    if (isTryStop())
        return;
    if (!createCachedDataStruct(m_scan)) {
        std::lock_guard<std::mutex> lock(m_writeErrorMutex);
        qWarning().noquote() << "LODScanRunner::run"
                             << QStringLiteral("BlocksBuffer write failed") +
                                    (m_writeError.isEmpty() ? QString() : QStringLiteral(": ") + m_writeError);
        setErrorCode(STATUSERROR_LOAD);
        return;
    }
    if (!writeSliceFile(m_scan)) {
        qWarning() << "LODScanRunner::run" << "Slice write failed";
        setErrorCode(STATUSERROR_LOAD);
        return;
    }
    releasePointBuffers();
    if (hasError())
        return;
    setErrorCode(STATUSERROR_NONE);
}

namespace {

// The key of the block of level L holding Morton code m.
inline quint64 blockKey(std::uint64_t m, int L)
{
    const int shift = 21 - 3 * L;
    return quint64(((m >> shift) << shift) | (quint64(L) << 56));
}

// One block as a part sees it: the sub-cells its points of the part took.
struct PartBlock {
    quint64 key = 0;
    int level = 0;
    double originX = 0.0, originY = 0.0, originZ = 0.0;
    double cellSize = 0.0;
    double cellScale = 0.0;
    CellKeySet keys;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t index = 0;  // among its part's blocks
    std::uint32_t offset = 0; // where its points start in the build's block order
};

} // namespace

// What the first read counts besides the points: the points of each region
// of the partition level and the pairs of regions a rounding joins, per
// worker.
struct LODScanRunner::FirstRead {
    std::vector<std::vector<size_t>> regionPoints;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> joins;
    // Scan built in groups: the regions each task met in the block read
    // (a region again whenever it changes along the samples), and the
    // regions of each block of m_walk.
    std::vector<std::vector<std::uint32_t>> touched;
    std::vector<std::vector<std::uint32_t>> blockRegions;
    // The valid points, inside the cube or not, and the sums of their
    // coordinates as read: where the scan's points lie.
    size_t valid = 0;
    double sum[3] = {0.0, 0.0, 0.0};
};

bool LODScanRunner::readPoints(zrd::ZRDReader &reader, int group, FirstRead *first)
{
    const double x = m_buildCube;
    const double half = x / 2.0;
    const int numLOD = levelCount(x);
    const double c = x / std::pow(2.0, numLOD);
    const cv::Mat box = (cv::Mat_<double>(3, 1) << x, x, x);
    const int P = m_level;
    const int shiftP = 21 - 3 * P;
    const bool hasRefl = m_hasRefl;
    const bool hasColor = m_hasColor;
    const int rows = m_rows;
    const int cols = m_cols;
    const bool keepAll = group < 0 && m_held;
    const bool keepNone = group < 0 && !m_held;
    auto keep = [&](std::uint64_t m) {
        return keepAll || (!keepNone && m_groupOf[m_partOf[size_t(m >> shiftP)]] == group);
    };

    // The arrays are sized once for the points the read keeps: every sample
    // of the scan, or the points counted for the group.
    size_t capacity = 0;
    if (keepAll)
        capacity = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    else if (group >= 0)
        capacity = m_groupPoints[size_t(group)];
    // The arrays of the group before, when there was one, are filled again.
    if (group < 0)
        release(m_global);
    m_count = 0;
    try {
        mapAtLeast(m_points, capacity);
        if (group >= 0)
            mapAtLeast(m_global, capacity);
    } catch (const std::bad_alloc &) {
        m_outOfMemory = true;
        qWarning() << "LODScanRunner::readPoints" << " Out of memory";
        return false;
    }

    // A sub-cell of a level above the partition level lies in one block of
    // that level, unless a rounding puts a point's sub-cell in the next
    // block (a point a rounding away from its border). Such blocks are
    // joined into one part. Only points next to a border (within far more
    // than a rounding) are checked.
    const double edge = x / std::pow(2.0, P);
    const double tolerance = edge * 1e-6;
    // Whether a coordinate lies next to a border of the partition level's
    // blocks. Every point of the cube is tested: a block edge that is a
    // power of two (8 m for the default cube) is divided by as a
    // multiplication with its inverse, which gives the same quotient.
    int edgeExponent = 0;
    const bool edgeIsPowerOfTwo = std::frexp(edge, &edgeExponent) == 0.5;
    const double inverseEdge = 1.0 / edge;
    auto nearBorder = [half, edge, tolerance, edgeIsPowerOfTwo, inverseEdge](double a) {
        const double t = a + half;
        const double q = edgeIsPowerOfTwo ? t * inverseEdge : t / edge;
        const double off = t - cv::floorOf(q) * edge;
        return off < tolerance || off > edge - tolerance;
    };
    auto checkJoins = [&](double px, double py, double pz, std::uint64_t m,
                          std::vector<std::pair<std::uint32_t, std::uint32_t>> &joins) {
        const double v[3] = {px, py, pz};
        // All three axes, without a branch between them.
        if (!(int(nearBorder(px)) | int(nearBorder(py)) | int(nearBorder(pz))))
            return;
        std::uint64_t g[3];
        mortonDecode(m, g[0], g[1], g[2]);
        for (int L = 1; L < P; ++L) {
            double o[3];
            mortonDecodePosition((m >> (21 - 3 * L)) << (21 - 3 * L), c, box, o[0], o[1], o[2]);
            const double scale = 256.0 / (x / std::pow(2.0, L));
            std::uint64_t r[3];
            bool differs = false;
            for (int a = 0; a < 3; ++a) {
                const std::int64_t k = std::min<std::int64_t>(
                    255, std::max<std::int64_t>(0, std::int64_t(std::floor((v[a] - o[a]) * scale))));
                r[a] = ((g[a] >> (7 - L)) << (P - L)) + std::uint64_t(k >> (8 - (P - L)));
                differs = differs || r[a] != (g[a] >> (7 - P));
            }
            if (differs)
                joins.emplace_back(std::uint32_t(m >> shiftP), std::uint32_t(mortonEncode(r[0], r[1], r[2])));
        }
    };

    const int h = rows / 2;
    const uchar noColor[3] = {0, 0, 0};
    bool failed = false;
    cv::Mat codes;
    bool stop = false;
    size_t seen = 0; // points of the cube before the block
    size_t decoded = 0; // blocks a group's read took
    try {
        const int tasks = taskCount();
        // A block's samples are taken in chunks, each task taking the next
        // chunk not yet taken, so that a task the system starts late (a busy
        // machine) leaves its share to the others; the chunks keep their
        // order in the arrays.
        const int chunks = 4 * tasks;
        std::vector<size_t> kept(static_cast<size_t>(chunks) + 1);
        std::vector<size_t> inside(static_cast<size_t>(chunks) + 1);
        std::vector<qint64> outside(static_cast<size_t>(chunks));
        std::vector<cv::Vec3d> sums(first ? static_cast<size_t>(chunks) : 0);
        const bool record = first && !m_held;
        // The top cube centred elsewhere than on the container's origin: the
        // build sees the points shifted by the centre, a block's copy of
        // them at a time (the slice keeps them as read).
        const bool shifted = m_centre[0] != 0.0 || m_centre[1] != 0.0 || m_centre[2] != 0.0;
        std::vector<double> shiftedXYZ;
        if (first) {
            first->regionPoints.assign(size_t(tasks), std::vector<size_t>(size_t(1) << (3 * P), 0));
            first->valid = 0;
            first->sum[0] = first->sum[1] = first->sum[2] = 0.0;
            first->joins.assign(size_t(tasks), {});
            first->touched.assign(record ? size_t(tasks) : 0, {});
            first->blockRegions.clear();
            m_walk.clear();
        }
        // The first read walks the container column of blocks after column
        // of blocks, each from its first row, and notes (for a scan built in
        // groups) the blocks it met. A group's read takes only the noted
        // blocks that hold points of its parts: the others are not decoded,
        // their points of the cube only counted.
        int walkRow = 0, walkCol = 0, lastEndCol = 0;
        size_t walkAt = 0;
        auto nextBlock = [&]() -> std::shared_ptr<zrd::ScanLineBlock> {
            if (group >= 0 && !m_walk.empty()) {
                while (walkAt < m_walk.size()) {
                    const WalkBlock &w = m_walk[walkAt++];
                    if (std::find(w.groups.begin(), w.groups.end(), group) == w.groups.end()) {
                        seen += w.inside;
                        continue;
                    }
                    std::shared_ptr<zrd::ScanLineBlock> B = reader.getZRDBlock(w.row, w.col);
                    if (B) {
                        ++decoded;
                        return B;
                    }
                    // A block left out for want of memory would leave its
                    // points out of the level of detail.
                    if (reader.outOfMemory()) {
                        throw std::bad_alloc();
                    }
                    qDebug() << "LODScanRunner::readPoints" << " Ups ...";
                }
                return nullptr;
            }
            while (walkCol < cols) {
                if (walkRow < rows) {
                    std::shared_ptr<zrd::ScanLineBlock> B = reader.getZRDBlock(walkRow, walkCol);
                    if (B) {
                        if (record) {
                            m_walk.push_back(WalkBlock{walkRow, walkCol, 0, {}});
                            first->blockRegions.emplace_back();
                        }
                        lastEndCol = std::max(lastEndCol, B->endCol);
                        walkRow = B->endRow + 1;
                        return B;
                    }
                    if (reader.outOfMemory()) {
                        throw std::bad_alloc();
                    }
                    qDebug() << "LODScanRunner::readPoints" << " Ups ...";
                }
                walkCol = lastEndCol + 1;
                walkRow = 0;
                lastEndCol = walkCol;
            }
            return nullptr;
        };
        while (!stop && !failed) {
            {
                const size_t before = seen;
                const std::shared_ptr<zrd::ScanLineBlock> B = nextBlock();
                if (!B)
                    break;
                const int blockCols = B->endCol - B->startCol + 1;
                const int n = int(B->valid.total());
                if (n > 0 && B->X.total() == size_t(n) && B->Y.total() == size_t(n) && B->Z.total() == size_t(n) &&
                    B->X.isContinuous() && B->Y.isContinuous() && B->Z.isContinuous() && B->valid.isContinuous()) {
                    const double *const readX = B->X.ptr<double>(0);
                    const double *const readY = B->Y.ptr<double>(0);
                    const double *const readZ = B->Z.ptr<double>(0);
                    const double *X = readX;
                    const double *Y = readY;
                    const double *Z = readZ;
                    if (shifted) {
                        shiftedXYZ.resize(3 * size_t(n));
                        double *sx = shiftedXYZ.data(), *sy = sx + n, *sz = sy + n;
                        for (int k = 0; k < n; ++k) {
                            sx[k] = readX[k] - m_centre[0];
                            sy[k] = readY[k] - m_centre[1];
                            sz[k] = readZ[k] - m_centre[2];
                        }
                        X = sx;
                        Y = sy;
                        Z = sz;
                    }
                    const uchar *V = B->valid.ptr<uchar>(0);
                    // A block lacking a matrix its scan lists gives the defaults.
                    const uchar *R = hasRefl && B->refl.total() == size_t(n) && B->refl.isContinuous()
                                         ? B->refl.ptr<uchar>(0)
                                         : nullptr;
                    const uchar *C = hasColor && B->color.total() == size_t(n) && B->color.isContinuous()
                                         ? B->color.ptr<uchar>(0)
                                         : nullptr;
                    // The keys are computed chunk by chunk by the tasks that
                    // count the chunk's points, while the samples are in the
                    // processor's caches.
                    codes.create(n, 1, CV_64F);
                    std::uint64_t *const M = codes.ptr<std::uint64_t>(0);
                    // A coordinate rounded onto the cube's upper face has no
                    // block either.
                    auto inCube = [&](int k) {
                        const double px = X[k], py = Y[k], pz = Z[k];
                        return px >= -half && px < half && py >= -half && py < half && pz >= -half && pz < half &&
                               (M[k] >> 21) == 0;
                    };
                    // The block's points go after those of the blocks before
                    // it, counted and then copied chunk by chunk on all cores.
                    std::atomic<int> nextChunk{0};
                    cv::parallelRun(tasks, [&](int, int t) {
                        for (int chunk = nextChunk++; chunk < chunks; chunk = nextChunk++) {
                            int from = 0, last = -1;
                            size_t in = 0, taken = 0;
                            qint64 out = 0;
                            cv::Vec3d sum(0.0, 0.0, 0.0);
                            if (cv::getPartRange(chunks, n, chunk, from, last)) {
                                // A header over the chunk's keys: its size is
                                // theirs, so the encoder allocates nothing.
                                cv::Mat keys(last - from + 1, 1, CV_64F, M + from);
                                mortonEncodePoints(keys, last - from + 1, X + from, Y + from, Z + from, c, box, false,
                                                   1);
                                size_t *regions = first ? first->regionPoints[size_t(t)].data() : nullptr;
                                std::vector<std::uint32_t> *touched =
                                    record ? &first->touched[size_t(t)] : nullptr;
                                std::uint32_t lastRegion = ~std::uint32_t(0);
                                for (int k = from; k <= last; ++k) {
                                    if (!V[k])
                                        continue;
                                    if (first) {
                                        sum[0] += X[k];
                                        sum[1] += Y[k];
                                        sum[2] += Z[k];
                                    }
                                    if (!inCube(k)) {
                                        ++out;
                                        continue;
                                    }
                                    ++in;
                                    const std::uint64_t m = M[k];
                                    if (regions) {
                                        ++regions[size_t(m >> shiftP)];
                                        if (touched && std::uint32_t(m >> shiftP) != lastRegion) {
                                            lastRegion = std::uint32_t(m >> shiftP);
                                            touched->push_back(lastRegion);
                                        }
                                        if (P > 0)
                                            checkJoins(X[k], Y[k], Z[k], m, first->joins[size_t(t)]);
                                    }
                                    if (keep(m))
                                        ++taken;
                                }
                            }
                            kept[size_t(chunk) + 1] = taken;
                            inside[size_t(chunk) + 1] = in;
                            outside[size_t(chunk)] = out;
                            if (first)
                                sums[size_t(chunk)] = sum;
                        }
                    });
                    // The slice: the samples of seven rows around the middle
                    // row (blocks need not span all rows).
                    if (first) {
                        const int bandFirst = std::max(0, (h - 3 - B->startRow) * blockCols);
                        const int bandEnd = std::min(n, (h + 4 - B->startRow) * blockCols);
                        for (int k = bandFirst; k < bandEnd && !failed; ++k) {
                            if (!V[k] || !inCube(k))
                                continue;
                            const uchar zero = 0;
                            if (!m_slice->append(readX + k, readY + k, readZ + k, R ? R + k : &zero,
                                                 C ? C + 3 * size_t(k) : noColor, false, -1))
                                failed = m_slice->failed();
                        }
                    }
                    kept[0] = m_count;
                    inside[0] = seen;
                    for (int c = 0; c < chunks; ++c) {
                        kept[size_t(c) + 1] += kept[size_t(c)];
                        inside[size_t(c) + 1] += inside[size_t(c)];
                        if (first) {
                            m_outside += outside[size_t(c)];
                            first->valid += size_t(outside[size_t(c)]) + inside[size_t(c) + 1] - inside[size_t(c)];
                            for (int a = 0; a < 3; ++a)
                                first->sum[a] += sums[size_t(c)][a];
                        }
                    }
                    // A container that changed since it was counted.
                    if (kept[size_t(chunks)] > capacity) {
                        qWarning() << "LODScanRunner::readPoints" << " More points than counted";
                        return false;
                    }
                    if (kept[size_t(chunks)] > m_count) {
                        nextChunk = 0;
                        cv::parallelRun(tasks, [&](int, int) {
                            for (int chunk = nextChunk++; chunk < chunks; chunk = nextChunk++) {
                                int from = 0, last = -1;
                                if (!cv::getPartRange(chunks, n, chunk, from, last))
                                    continue;
                                size_t at = kept[size_t(chunk)];
                                size_t g = inside[size_t(chunk)];
                                for (int k = from; k <= last; ++k) {
                                    if (!V[k] || !inCube(k))
                                        continue;
                                    if (keep(M[k])) {
                                        PointRecord &r = m_points[at];
                                        r.x = X[k];
                                        r.y = Y[k];
                                        r.z = Z[k];
                                        r.code = std::uint32_t(M[k]);
                                        r.refl = R ? R[k] : uchar(0);
                                        std::memcpy(r.color, C ? C + 3 * size_t(k) : noColor, 3);
                                        if (m_global)
                                            m_global[at] = std::uint32_t(g);
                                        ++at;
                                    }
                                    ++g;
                                }
                            }
                        });
                    }
                    m_count = kept[size_t(chunks)];
                    seen = inside[size_t(chunks)];
                    if (seen > size_t(std::numeric_limits<std::uint32_t>::max() - 1)) {
                        qWarning() << "LODScanRunner::readPoints" << " Too many points";
                        return false;
                    }
                }
                if (record) {
                    m_walk.back().inside = seen - before;
                    std::vector<std::uint32_t> &regions = first->blockRegions.back();
                    for (auto &t : first->touched) {
                        regions.insert(regions.end(), t.begin(), t.end());
                        t.clear();
                    }
                    std::sort(regions.begin(), regions.end());
                    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
                }
            }
            if (isTryStop())
                stop = true;
        }
    } catch (const std::bad_alloc &) {
        failed = true;
    }
    if (failed) {
        m_outOfMemory = true;
        qWarning() << "LODScanRunner::readPoints" << " Out of memory";
        return false;
    }
    if (group >= 0 && !m_walk.empty())
        qDebug() << "LODScanRunner::readPoints" << " Group" << group << "read from" << decoded << "of"
                 << m_walk.size() << "blocks";
    // A group read again finds the points the first read counted for it.
    if (group >= 0 && !stop && m_count != capacity) {
        qWarning() << "LODScanRunner::readPoints" << " Fewer points than counted";
        return false;
    }
    return true;
}

bool LODScanRunner::computeBlockBuffers(std::shared_ptr<ElementScan> scan, double cubeSize)
{
    TicTocHelper timer(QStringLiteral("computeBlockBuffers C: %1").arg(QString::number(cubeSize, 'g')));
    releasePointBuffers();
    m_parts = 0;
    m_partOf.clear();
    m_groupOf.clear();
    m_groupPoints.clear();
    m_walk.clear();
    if (!scan || !scan->getZRDx()) {
        qWarning() << "LODScanRunner::computeBlockBuffers" << " No scan index";
        return false;
    }
    const double x = cubeSize;
    const int numLOD = levelCount(x);
    const double c = x / std::pow(2.0, numLOD);
    qDebug() << "Max/Min BlockSize: " << 2 * x << "/" << c << "NumLOD: " << numLOD;
    m_buildCube = x;
    // The parts: blocks of the partition level. Only the full hierarchy of
    // seven levels nests its sub-cells in those blocks.
    m_level = numLOD == 7 ? std::max(0, std::min(m_partitionLevel, numLOD)) : 0;

    const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
    const qint64 id = scan->getScanID();
    int rows = 0;
    int cols = 0;
    index->getRowColCount(id, rows, cols);
    m_path = index->getScanFilePath(id);

    zrd::ZRDReader reader{QString()};
    reader.setPassword(scan->getPassword());
    if (!reader.open(m_path)) {
        qWarning() << "LODScanRunner::computeBlockBuffers" << "Error read: " << m_path;
        return false;
    }
    // The walk covers what the container holds, not a larger size the index
    // may declare.
    int storedRows = 0;
    int storedCols = 0;
    reader.getBlockExtent(storedRows, storedCols);
    m_rows = std::max(0, std::min(rows, storedRows));
    m_cols = std::max(0, std::min(cols, storedCols));
    m_quanti = reader.getQuanti();
    m_hasRefl = index->hasDataType(id, LayerRefl);
    m_hasColor = index->hasDataType(id, LayerColor);
    m_held = size_t(m_rows) * size_t(m_cols) <= m_chunkPoints;
    m_centre[0] = m_centre[1] = m_centre[2] = 0.0;

    FirstRead first;
    auto firstRead = [&]() {
        m_slice = std::make_shared<DynamicPointBuffer>(x, m_hasRefl, m_hasColor);
        m_outside = 0;
        first = FirstRead();
        return !m_slice->failed() && readPoints(reader, -1, &first);
    };
    if (!firstRead())
        return false;
    if (isTryStop())
        return false;
    // Points that do not lie around the container's origin (world
    // coordinates under an identity header) would leave the cube, and the
    // 3D view, without them: the cube is centred on their mean instead and
    // the scan read again. A scan around its origin whose far points
    // outnumber the near ones keeps its cube: their mean stays inside it.
    const size_t valid = first.valid;
    if (valid > 0 && size_t(m_outside) * 2 > valid) {
        double mean[3];
        bool away = false;
        for (int a = 0; a < 3; ++a) {
            mean[a] = first.sum[a] / double(valid);
            away = away || !(std::abs(mean[a]) < x / 2.0);
        }
        if (away && std::isfinite(mean[0]) && std::isfinite(mean[1]) && std::isfinite(mean[2])) {
            for (int a = 0; a < 3; ++a)
                m_centre[a] = std::round(mean[a] / c) * c;
            qDebug() << "LODScanRunner::computeBlockBuffers" << " Points outside the top cube:" << m_outside << "of"
                     << valid << "; the cube is centred on" << m_centre[0] << m_centre[1] << m_centre[2];
            if (!firstRead())
                return false;
            if (isTryStop())
                return false;
        }
    }
    if (m_outside > 0)
        qDebug() << "LODScanRunner::computeBlockBuffers" << " Points outside the top cube: " << m_outside;

    // Regions a rounding joins form one part, named by its lowest region.
    const size_t regionCount = size_t(1) << (3 * m_level);
    m_partOf.resize(regionCount);
    for (size_t r = 0; r < regionCount; ++r)
        m_partOf[r] = std::uint32_t(r);
    auto root = [&](std::uint32_t r) {
        while (m_partOf[r] != r) {
            m_partOf[r] = m_partOf[m_partOf[r]];
            r = m_partOf[r];
        }
        return r;
    };
    size_t joined = 0;
    for (const auto &list : first.joins) {
        for (const auto &j : list) {
            const std::uint32_t a = root(j.first), b = root(j.second);
            if (a != b) {
                m_partOf[std::max(a, b)] = std::min(a, b);
                ++joined;
            }
        }
    }
    if (joined > 0)
        qDebug() << "LODScanRunner::computeBlockBuffers" << " Parts joined at a rounding:" << joined;
    std::vector<size_t> partPoints(regionCount, 0);
    size_t total = 0;
    for (size_t r = 0; r < regionCount; ++r) {
        m_partOf[r] = root(std::uint32_t(r));
        for (const auto &counts : first.regionPoints)
            partPoints[m_partOf[r]] += counts[r];
    }
    std::vector<std::vector<std::uint32_t>> blockRegions = std::move(first.blockRegions);
    first = FirstRead();
    int parts = 0;
    for (size_t p = 0; p < regionCount; ++p) {
        total += partPoints[p];
        parts += partPoints[p] > 0 ? 1 : 0;
    }
    m_parts = std::max(1, parts);

    // Groups of whole parts in region order, of about equal points and at
    // most a chunk unless one part holds more.
    m_groupOf.assign(regionCount, -1);
    if (m_held) {
        std::fill(m_groupOf.begin(), m_groupOf.end(), 0);
        m_groupPoints.push_back(total);
    } else if (total > 0) {
        const size_t groups = (total + m_chunkPoints - 1) / m_chunkPoints;
        const size_t wanted = (total + groups - 1) / groups;
        size_t points = 0;
        for (size_t p = 0; p < regionCount; ++p) {
            if (partPoints[p] == 0)
                continue;
            if (points > 0 && points + partPoints[p] > wanted) {
                m_groupPoints.push_back(points);
                points = 0;
            }
            m_groupOf[p] = int(m_groupPoints.size());
            points += partPoints[p];
        }
        m_groupPoints.push_back(points);
        qDebug() << "LODScanRunner::computeBlockBuffers" << " Built in groups:" << m_groupPoints.size();
        // The groups whose points each block of the container holds.
        for (size_t b = 0; b < m_walk.size() && b < blockRegions.size(); ++b) {
            std::vector<int> &groups = m_walk[b].groups;
            for (std::uint32_t r : blockRegions[b])
                groups.push_back(m_groupOf[m_partOf[r]]);
            std::sort(groups.begin(), groups.end());
            groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
        }
    }
    timer.setText(QStringLiteral("ComputeBlockBuffers #%1 points Scan %2 (%3x%4)")
                      .arg(total)
                      .arg(id)
                      .arg(m_rows)
                      .arg(m_cols));
    return true;
}

bool LODScanRunner::writeBlockFile(const QString &path, double quanti, int n, const double *X, const double *Y,
                                   const double *Z, const uchar *reflectance, const uchar *color)
{
    return writeBlockFile(path, compressionVersion(), quanti, n, X, Y, Z, reflectance, color);
}

bool LODScanRunner::writeBlockFile(const QString &path, float version, double quanti, int n, const double *X,
                                   const double *Y, const double *Z, const uchar *reflectance, const uchar *color)
{
    zrd::ZRDWriter writer(version, 9);
    writer.setQuanti(quanti);
    if (!writer.createNewZRDFile(path, true))
        return false;
    const int R = std::max(1, int(std::ceil(double(n) / 256.0)));
    auto block = std::make_shared<zrd::ScanLineBlock>();
    block->X = cv::Mat_<double>::zeros(R, 256);
    block->Y = cv::Mat_<double>::zeros(R, 256);
    block->Z = cv::Mat_<double>::zeros(R, 256);
    block->valid = cv::Mat_<uchar>(R, 256, uchar(1));
    if (n > 0) {
        std::memcpy(block->X.ptr<double>(0), X, sizeof(double) * size_t(n));
        std::memcpy(block->Y.ptr<double>(0), Y, sizeof(double) * size_t(n));
        std::memcpy(block->Z.ptr<double>(0), Z, sizeof(double) * size_t(n));
    }
    if (reflectance) {
        block->refl = cv::Mat_<uchar>::zeros(R, 256);
        if (n > 0)
            std::memcpy(block->refl.ptr<uchar>(0), reflectance, size_t(n));
    }
    if (color) {
        block->color = cv::Mat_<cv::Vec3b>(R, 256, cv::Vec3b(0, 0, 0));
        if (n > 0)
            std::memcpy(block->color.ptr<uchar>(0), color, 3 * size_t(n));
    }
    setBlockExtent(*block, R);
    std::memset(block->valid.ptr<uchar>(0) + n, 0, size_t(R) * 256 - size_t(n));
    if (writer.writeScanLineBlock(block) < 0) {
        writer.close();
        return false;
    }
    // A container the writer could not finish is not left behind as done.
    return writer.close();
}

bool LODScanRunner::createCachedDataStruct(std::shared_ptr<ElementScan> scan)
{
    const QString folder = lodFolder(scan);
    if (folder.isEmpty())
        return false;
    const QString uuid = scan->getUuid().toString();
    qvdefs::removeRecursively(folder, true);
    {
        std::lock_guard<std::mutex> lock(m_writeErrorMutex);
        m_writeError.clear();
    }
    if (!QFileInfo::exists(folder)) {
        errno = 0;
        if (!QDir(QFileInfo(scan->getZRDx()->getFilePath()).absolutePath()).mkpath(folder)) {
            const int error = errno;
            noteWriteError(folder, error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                              : QStringLiteral("the folder cannot be made"));
            return false;
        }
    }

    const qint64 id = scan->getScanID();
    const bool hasRefl = scan->getZRDx()->hasDataType(id, LayerRefl);
    const bool hasColor = scan->getZRDx()->hasDataType(id, LayerColor);
    const float version = compressionVersion();

    auto lod = std::make_shared<zrd::ZRDx>(QString());
    lod->create(folder + QStringLiteral("/%1.zrdx").arg(uuid));

    TicTocHelper timer(QStringLiteral("CreateCachedDataStruct Scan %1 (%2x%3)")
                           .arg(id)
                           .arg(scan->getPanoRows())
                           .arg(scan->getPanoCols()));
    const double x = m_buildCube;
    const double half = x / 2.0;
    const int numLOD = levelCount(x);
    const double c = x / std::pow(2.0, numLOD);
    const cv::Mat box = (cv::Mat_<double>(3, 1) << x, x, x);
    const int P = m_level;
    const int shiftP = 21 - 3 * P;
    const size_t groupCount = m_groupPoints.size();

    // Every block, each once (the top block first); a block shared by parts
    // adds their points.
    std::unordered_map<quint64, size_t> tableIndex;
    std::vector<Block> made;
    std::vector<char> written;
    {
        Block top;
        top.key = 0;
        top.level = 0;
        top.originX = top.originY = top.originZ = -half;
        top.cellSize = x;
        top.first = -1;
        made.push_back(top);
        written.push_back(0);
        tableIndex.emplace(0, 0);
    }
    // The points of the blocks that several groups share, kept until the
    // last group: their indices among all points, their attributes, and the
    // positions of each block's points.
    struct Kept {
        std::vector<std::uint32_t> global;
        std::vector<PointRecord> points;
        std::vector<std::vector<std::uint32_t>> of;
    } kept;

    // A block file's points: their places in the point arrays in scan
    // order, as one run, or as runs of several parts merged before the file
    // is coded.
    struct Points {
        const PointRecord *points;
    };
    struct Run {
        const std::uint32_t *members;
        std::uint32_t count;
    };
    struct Job {
        quint64 key = 0;
        double originX = 0.0, originY = 0.0, originZ = 0.0;
        size_t count = 0;
        std::vector<Run> runs;
    };
    // What a worker keeps from one block file to the next: matrices whose
    // first rows hold a block (sized by the largest block so far, filled up
    // to its points and zeros after them, instead of new matrices cleared
    // for every block), the merged runs of a block, and a writer that codes
    // one container after the other with the same buffers.
    struct Coder {
        std::unique_ptr<zrd::ZRDWriter> writer;
        std::shared_ptr<zrd::ScanLineBlock> block = std::make_shared<zrd::ScanLineBlock>();
        cv::Mat_<double> xs, ys, zs;
        cv::Mat_<uchar> valids, refls;
        cv::Mat_<cv::Vec3b> colors;
        std::vector<std::uint32_t> merged;
    };
    auto jobOf = [](const auto &b) {
        Job job;
        job.key = b.key;
        job.originX = b.originX;
        job.originY = b.originY;
        job.originZ = b.originZ;
        return job;
    };
    // Codes the block file of a job in memory on the calling thread, by its
    // own writer, and places it through a temporary name without a sync: the
    // file system is synced once before the index is saved.
    auto writeJob = [&](const Job &job, const Points &from, Coder &coder) {
        const QString name = QString::number(job.key);
        const int n = int(job.count);
        const int R = std::max(1, int(std::ceil(double(n) / 256.0)));
        const size_t samples = size_t(R) * 256;
        const std::uint32_t *members = nullptr;
        if (job.runs.size() == 1) {
            members = job.runs.front().members;
        } else {
            coder.merged.clear();
            for (const Run &r : job.runs)
                coder.merged.insert(coder.merged.end(), r.members, r.members + r.count);
            std::sort(coder.merged.begin(), coder.merged.end());
            members = coder.merged.data();
        }
        auto rowsOf = [](auto &store, int rows) {
            if (store.rows < rows)
                store.create(rows, 256);
            return store.rowRange(0, rows);
        };
        const std::shared_ptr<zrd::ScanLineBlock> &block = coder.block;
        block->X = rowsOf(coder.xs, R);
        block->Y = rowsOf(coder.ys, R);
        block->Z = rowsOf(coder.zs, R);
        block->valid = rowsOf(coder.valids, R);
        std::memset(block->valid.ptr<uchar>(0), 1, size_t(n));
        std::memset(block->valid.ptr<uchar>(0) + n, 0, samples - size_t(n));
        double *X = block->X.ptr<double>(0);
        double *Y = block->Y.ptr<double>(0);
        double *Z = block->Z.ptr<double>(0);
        block->refl.release();
        block->color.release();
        uchar *refl = nullptr;
        uchar *color = nullptr;
        if (hasRefl) {
            block->refl = rowsOf(coder.refls, R);
            refl = block->refl.ptr<uchar>(0);
            std::memset(refl + n, 0, samples - size_t(n));
        }
        if (hasColor) {
            block->color = rowsOf(coder.colors, R);
            color = block->color.ptr<uchar>(0);
            std::memset(color + 3 * size_t(n), 0, 3 * (samples - size_t(n)));
        }
        // One pass over the block's points: each point's record is one
        // place in memory.
        for (int k = 0; k < n; ++k) {
            if (k + kPrefetchAhead < std::uint32_t(n))
                __builtin_prefetch(&from.points[members[k + kPrefetchAhead]]);
            const PointRecord &r = from.points[members[k]];
            X[k] = r.x - job.originX;
            Y[k] = r.y - job.originY;
            Z[k] = r.z - job.originZ;
            if (refl)
                refl[k] = r.refl;
            if (color)
                std::memcpy(color + 3 * size_t(k), r.color, 3);
        }
        std::fill(X + n, X + samples, 0.0);
        std::fill(Y + n, Y + samples, 0.0);
        std::fill(Z + n, Z + samples, 0.0);
        setBlockExtent(*block, R);
        if (!coder.writer) {
            coder.writer = std::make_unique<zrd::ZRDWriter>(version, 9);
            coder.writer->setQuanti(m_quanti);
            coder.writer->setCodeOnCallingThread(true);
        }
        zrd::ZRDWriter &writer = *coder.writer;
        QByteArray bytes;
        if (writer.createInMemory() && writer.writeScanLineBlock(block) >= 0)
            bytes = writer.takeContainer();
        const QString target = folder + QStringLiteral("/%1.zrd").arg(name);
        const QString temp = folder + QStringLiteral("/.%1.zrd.part").arg(name);
        QFile file(temp);
        QString why;
        if (bytes.isEmpty()) {
            why = QStringLiteral("the block could not be coded");
        } else if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why = file.errorString();
        } else if (file.write(bytes) != bytes.size() || !file.flush()) {
            why = qvdefs::writeFailureReason(file);
        } else {
            // The disk starts on the file now, while the other blocks are
            // coded, so that the sync before the index waits for little.
            ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        file.close();
        if (why.isEmpty() && file.error() != QFileDevice::NoError)
            why = file.errorString();
        if (why.isEmpty() &&
            std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            why = QString::fromLocal8Bit(std::strerror(errno));
        if (!why.isEmpty()) {
            QFile::remove(temp);
            noteWriteError(target, why);
        }
        return why.isEmpty();
    };

    // The index lists the blocks in key order, the same in every run of the
    // same scan (each key once: where one pass made a block twice, the
    // last made counts). The entries are made, and the index
    // coded, as soon as the table is complete, beside the block files still
    // written.
    bool listed = false;
    QByteArray indexBytes;
    auto listBlocks = [&]() {
        std::vector<std::uint32_t> byCreation(made.size());
        for (size_t k = 0; k < made.size(); ++k)
            byCreation[k] = std::uint32_t(k);
        std::sort(byCreation.begin(), byCreation.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return made[a].first < made[b].first; });
        // Stable: blocks of one key stay in creation order, the last kept.
        std::stable_sort(byCreation.begin(), byCreation.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return made[a].key < made[b].key; });
        m_table.clear();
        m_table.reserve(made.size());
        for (std::uint32_t k : byCreation) {
            if (!m_table.empty() && m_table.back().key == made[k].key)
                m_table.back() = made[k];
            else
                m_table.push_back(made[k]);
        }

        for (size_t i = 0; i < m_table.size(); ++i) {
            const Block &b = m_table[i];
            const quint64 key = b.key;
            const int n = int(b.count);
            const int R = std::max(1, int(std::ceil(double(n) / 256.0)));
            const QString name = QString::number(key);
            QDomElement entry = lod->getScanElement(qint64(key));
            entry.setAttribute(QStringLiteral("datatype"), QStringLiteral("cube"));
            QDomElement file = appendText(entry, QStringLiteral("FilePath"), name + QStringLiteral(".zrd"));
            file.setAttribute(QStringLiteral("type"), QStringLiteral("zrd"));
            appendText(entry, QStringLiteral("Name"), name);
            cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
            motion(0, 3) = b.originX + m_centre[0];
            motion(1, 3) = b.originY + m_centre[1];
            motion(2, 3) = b.originZ + m_centre[2];
            appendText(entry, QStringLiteral("Motion"), cv::mat2QString(motion, 16));
            appendText(entry, QStringLiteral("CubeSize"), QString::number(b.cellSize, 'g'));
            appendText(entry, QStringLiteral("LevelOfDetail"), QString::number(b.level));
            appendText(entry, QStringLiteral("PointCount"), QString::number(n));
            appendText(entry, QStringLiteral("ColCount"), QStringLiteral("256"));
            appendText(entry, QStringLiteral("RowCount"), QString::number(R));
            lod->setCompression(qint64(key), version < 2.0f ? 1.0f : 2.0f);
            QDomElement crypto = entry.ownerDocument().createElement(QStringLiteral("Crypto"));
            crypto.setAttribute(QStringLiteral("type"), QStringLiteral("none"));
            entry.appendChild(crypto);
            QDomElement types = entry.ownerDocument().createElement(QStringLiteral("DataTypes"));
            QStringList words{QStringLiteral("points")};
            if (hasRefl)
                words << QStringLiteral("reflection");
            if (hasColor)
                words << QStringLiteral("color");
            words << QStringLiteral("valid");
            for (const QString &w : qAsConst(words)) {
                QDomElement data = entry.ownerDocument().createElement(QStringLiteral("Data"));
                data.setAttribute(QStringLiteral("type"), w);
                types.appendChild(data);
            }
            entry.appendChild(types);
        }
        indexBytes = lod->toXmlBytes();
        listed = true;
    };

    for (size_t group = 0; group < groupCount; ++group) {
        if (!(group == 0 && m_held)) {
            zrd::ZRDReader reader{QString()};
            reader.setPassword(scan->getPassword());
            if (!reader.open(m_path) || !readPoints(reader, int(group), nullptr)) {
                qWarning() << "LODScanRunner::createCachedDataStruct" << "Error read: " << m_path;
                return false;
            }
        }
        if (isTryStop())
            return false;
        const size_t count = m_count;
        auto global = [&](std::uint32_t i) { return m_global ? m_global[i] : i; };
        auto part = [&](std::uint64_t m) { return m_partOf[size_t(m >> shiftP)]; };

        // The points of each part in scan order, then ordered by block in
        // place.
        Array<std::uint32_t> &order = m_order;
        std::vector<std::uint32_t> partStart;
        try {
            mapAtLeast(order, count);
            bucketSort(count, m_partOf.size(), [&](size_t i) { return part(m_points[i].code); }, order.get(),
                       partStart);
        } catch (const std::bad_alloc &) {
            m_outOfMemory = true;
            qWarning() << "LODScanRunner::createCachedDataStruct" << " Out of memory";
            return false;
        }
        std::vector<std::uint32_t> parts;
        for (size_t p = 0; p < m_partOf.size(); ++p) {
            if (partStart[p + 1] > partStart[p])
                parts.push_back(std::uint32_t(p));
        }
        // Largest parts first, so that no core is left with a big one at the end.
        std::sort(parts.begin(), parts.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t na = partStart[a + 1] - partStart[a], nb = partStart[b + 1] - partStart[b];
            return na != nb ? na > nb : a < b;
        });
        std::vector<std::vector<std::unique_ptr<PartBlock>>> partBlocks(parts.size());
        const Points from{m_points.get()};

        // Each part sorts its points into blocks: a point goes one level below
        // the deepest block whose sub-cell of it is taken (the deepest level
        // keeps it in its own block), into the top block when none is; it
        // takes that sub-cell. The part's points are then placed back in order
        // block after block, in scan order within a block. local holds the
        // block of each of the part's points among its blocks. The blocks of
        // the partition level and below lie in this part alone: they are
        // returned to be written at once.
        auto sortPart = [&](size_t pi, std::vector<std::uint32_t> &local, std::vector<std::uint32_t> &moved,
                            std::vector<Job> &done) {
            const std::uint32_t p = parts[pi];
            const std::uint32_t start = partStart[p], end = partStart[p + 1];
            auto &blocks = partBlocks[pi];
            std::unordered_map<quint64, PartBlock *> byKey;
            // The block last looked up at each level, and the sub-cell of
            // it last looked up with whether it was taken: the points of a
            // scan line often share the sub-cells of the coarser levels, and
            // a set changes only by the insertions made here.
            quint64 lastKey[8];
            PartBlock *lastBlock[8];
            qint64 lastCell[8];
            bool lastTaken[8];
            for (int L = 0; L < 8; ++L) {
                lastKey[L] = ~quint64(0);
                lastBlock[L] = nullptr;
                lastCell[L] = -1;
                lastTaken[L] = false;
            }
            auto find = [&](quint64 key, int L) -> PartBlock * {
                if (lastKey[L] == key)
                    return lastBlock[L];
                const auto it = byKey.find(key);
                lastKey[L] = key;
                lastBlock[L] = it == byKey.end() ? nullptr : it->second;
                lastCell[L] = -1;
                return lastBlock[L];
            };
            auto cellOf = [](const PartBlock &b, double px, double py, double pz) {
                return DynamicLODPointBuffer::cellKey(px - b.originX, py - b.originY, pz - b.originZ, b.cellScale);
            };
            local.resize(end - start);
            for (std::uint32_t j = start; j < end; ++j) {
                const std::uint32_t i = order[j];
                if (j + kPrefetchAhead < end)
                    __builtin_prefetch(&m_points[order[j + kPrefetchAhead]]);
                const PointRecord &point = m_points[i];
                const std::uint32_t m = point.code;
                const double px = point.x, py = point.y, pz = point.z;
                int taken = -1;
                for (int L = numLOD; L >= 0; --L) {
                    const PartBlock *b = find(blockKey(m, L), L);
                    if (!b)
                        continue;
                    const qint64 cell = cellOf(*b, px, py, pz);
                    if (cell != lastCell[L]) {
                        lastCell[L] = cell;
                        lastTaken[L] = b->keys.contains(cell);
                    }
                    if (lastTaken[L]) {
                        taken = L;
                        break;
                    }
                }
                const int L = taken < 0 ? 0 : std::min(taken + 1, numLOD);
                const quint64 key = blockKey(m, L);
                PartBlock *b = find(key, L);
                if (!b) {
                    auto fresh = std::make_unique<PartBlock>();
                    fresh->key = key;
                    fresh->level = L;
                    fresh->cellSize = L == 0 ? x : x / std::pow(2.0, L);
                    fresh->cellScale = 256.0 / fresh->cellSize;
                    if (L == 0) {
                        fresh->originX = fresh->originY = fresh->originZ = -half;
                    } else {
                        mortonDecodePosition((m >> (21 - 3 * L)) << (21 - 3 * L), c, box, fresh->originX,
                                             fresh->originY, fresh->originZ);
                    }
                    fresh->first = global(i);
                    fresh->index = std::uint32_t(blocks.size());
                    b = fresh.get();
                    byKey.emplace(key, b);
                    lastKey[L] = key;
                    lastBlock[L] = b;
                    lastCell[L] = cellOf(*b, px, py, pz);
                    lastTaken[L] = false;
                    blocks.push_back(std::move(fresh));
                }
                // The deepest level keeps points of a taken sub-cell. Below
                // it, the point's sub-cell at its level was looked up above
                // (or with the new block).
                if (taken != numLOD) {
                    b->keys.insert(lastCell[L]);
                    lastTaken[L] = true;
                }
                ++b->count;
                local[j - start] = b->index;
            }
            // The sub-cells are not needed any more.
            std::vector<std::uint32_t> next(blocks.size());
            std::uint32_t at = start;
            for (size_t k = 0; k < blocks.size(); ++k) {
                PartBlock &b = *blocks[k];
                b.keys = CellKeySet();
                b.offset = at;
                next[k] = at;
                at += b.count;
            }
            moved.assign(order.get() + start, order.get() + end);
            for (std::uint32_t j = start; j < end; ++j)
                order[next[local[j - start]]++] = moved[j - start];
            for (const auto &b : blocks) {
                if (b->level < P)
                    continue;
                Job job = jobOf(*b);
                job.count = b->count;
                job.runs.push_back(Run{order.get() + b->offset, b->count});
                done.push_back(std::move(job));
            }
        };

        // After the last part: the group's blocks join those of the groups
        // before; the blocks the parts share (coarser than the partition
        // level) are merged from the parts' runs, to be written with the
        // group when it is the only one, else kept for the last group.
        auto joinParts = [&]() {
            std::vector<Job> shared;
            std::vector<std::vector<Run>> runsOf;
            for (size_t pi = 0; pi < parts.size(); ++pi) {
                for (const auto &b : partBlocks[pi]) {
                    auto it = tableIndex.find(b->key);
                    if (it == tableIndex.end()) {
                        Block e;
                        e.key = b->key;
                        e.level = b->level;
                        e.originX = b->originX;
                        e.originY = b->originY;
                        e.originZ = b->originZ;
                        e.cellSize = b->cellSize;
                        e.first = b->first;
                        it = tableIndex.emplace(b->key, made.size()).first;
                        made.push_back(e);
                        written.push_back(0);
                    } else if (made[it->second].key != 0) {
                        made[it->second].first = std::min<qint64>(made[it->second].first, b->first);
                    }
                    const size_t t = it->second;
                    made[t].count += b->count;
                    if (b->level >= P) {
                        written[t] = 1;
                        continue;
                    }
                    if (runsOf.size() <= t)
                        runsOf.resize(made.size());
                    runsOf[t].push_back(Run{order.get() + b->offset, b->count});
                }
            }
            partBlocks.clear();
            kept.of.resize(made.size());
            for (size_t t = 0; t < runsOf.size(); ++t) {
                if (runsOf[t].empty())
                    continue;
                if (groupCount == 1) {
                    Job job = jobOf(made[t]);
                    for (const Run &r : runsOf[t])
                        job.count += r.count;
                    job.runs = std::move(runsOf[t]);
                    shared.push_back(std::move(job));
                    written[t] = 1;
                    continue;
                }
                for (const Run &r : runsOf[t]) {
                    for (std::uint32_t k = 0; k < r.count; ++k) {
                        const std::uint32_t i = r.members[k];
                        kept.of[t].push_back(std::uint32_t(kept.global.size()));
                        kept.global.push_back(global(i));
                        kept.points.push_back(m_points[i]);
                    }
                }
            }
            return shared;
        };

        // The parts are sorted first, on all cores; the block files a part
        // completes are written while the other parts are still sorted, the
        // largest waiting block first, so that no core waits for a step to
        // end before the next one starts.
        std::mutex mutex;
        std::condition_variable wake;
        std::vector<Job> ready; // a heap, the largest block on top
        auto smaller = [](const Job &a, const Job &b) { return a.count < b.count; };
        size_t partsLeft = parts.size();
        bool joined = false;
        std::atomic<size_t> nextPart{0};
        std::atomic<bool> halted{false};
        std::atomic<bool> outOfMemory{false};
        auto halt = [&]() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                halted = true;
            }
            wake.notify_all();
        };
        try {
            if (parts.empty()) {
                ready = joinParts();
                std::make_heap(ready.begin(), ready.end(), smaller);
                joined = true;
                if (group + 1 == groupCount)
                    listBlocks();
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            halted = true;
        }
        const int workers = taskCount();
        cv::parallelRun(workers, [&](int, int) {
            Coder coder;
            std::vector<std::uint32_t> local, moved;
            while (!halted.load()) {
                if (isTryStop()) {
                    halt();
                    return;
                }
                const size_t pi = nextPart.fetch_add(1);
                if (pi < parts.size()) {
                    std::vector<Job> done;
                    try {
                        sortPart(pi, local, moved, done);
                    } catch (const std::bad_alloc &) {
                        outOfMemory = true;
                        halt();
                        return;
                    }
                    bool last = false;
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        for (Job &job : done) {
                            ready.push_back(std::move(job));
                            std::push_heap(ready.begin(), ready.end(), smaller);
                        }
                        last = --partsLeft == 0;
                    }
                    wake.notify_all();
                    if (last) {
                        std::vector<Job> shared;
                        try {
                            shared = joinParts();
                        } catch (const std::bad_alloc &) {
                            outOfMemory = true;
                            halt();
                            return;
                        }
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            for (Job &job : shared) {
                                ready.push_back(std::move(job));
                                std::push_heap(ready.begin(), ready.end(), smaller);
                            }
                            joined = true;
                        }
                        wake.notify_all();
                        if (group + 1 == groupCount) {
                            try {
                                listBlocks();
                            } catch (const std::bad_alloc &) {
                                outOfMemory = true;
                                halt();
                                return;
                            }
                        }
                    }
                    continue;
                }
                Job job;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    wake.wait(lock, [&] { return !ready.empty() || joined || halted.load(); });
                    if (halted.load() || ready.empty())
                        return;
                    std::pop_heap(ready.begin(), ready.end(), smaller);
                    job = std::move(ready.back());
                    ready.pop_back();
                }
                if (!writeJob(job, from, coder)) {
                    halt();
                    return;
                }
            }
        });
        if (outOfMemory.load()) {
            m_outOfMemory = true;
            qWarning() << "LODScanRunner::createCachedDataStruct" << " Out of memory";
            return false;
        }
        if (halted.load() || isTryStop())
            return false;
        // The order is not held while the next group is read.
        release(m_order);
        // The point arrays are kept for the next group's points, which the
        // next read needs at once.
        if (group + 1 == groupCount) {
            release(m_points);
            release(m_global);
        }
    }

    // The blocks not written yet: those the groups share, with their points
    // in scan order, and an empty top block. Coded on all cores, the largest
    // first, so that no worker is left with a big one at the end.
    {
        std::vector<Job> jobs;
        kept.of.resize(made.size());
        for (size_t b = 0; b < made.size(); ++b) {
            if (written[b])
                continue;
            auto &positions = kept.of[b];
            std::sort(positions.begin(), positions.end(),
                      [&](std::uint32_t u, std::uint32_t v) { return kept.global[u] < kept.global[v]; });
            Job job = jobOf(made[b]);
            job.count = positions.size();
            if (!positions.empty())
                job.runs.push_back(Run{positions.data(), std::uint32_t(positions.size())});
            jobs.push_back(std::move(job));
        }
        std::stable_sort(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.count > b.count; });
        const Points from{kept.points.data()};
        std::atomic<size_t> next{0};
        std::atomic<bool> stopped{false};
        const int workers = int(std::max<size_t>(1, std::min<size_t>(size_t(taskCount()), jobs.size())));
        cv::parallelRun(workers, [&](int, int) {
            Coder coder;
            while (!stopped.load()) {
                if (isTryStop()) {
                    stopped = true;
                    return;
                }
                const size_t at = next.fetch_add(1);
                if (at >= jobs.size())
                    return;
                if (!writeJob(jobs[at], from, coder)) {
                    stopped = true;
                    return;
                }
            }
        });
        if (stopped.load())
            return false;
    }
    kept = Kept();

    if (!listed)
        listBlocks();
    // The block files reach the disk before the index that lists them.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::syncfs(dir) == 0;
    const int error = errno;
    if (dir >= 0)
        ::close(dir);
    if (!synced) {
        noteWriteError(folder, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // An index that is not on disk would leave the scan looking done.
    if (!lod->saveZRDxXMLFile(QString(), indexBytes)) {
        noteWriteError(lod->getFilePath(), QStringLiteral("the block index was not saved"));
        return false;
    }
    scan->setLODContainer(lod);
    return true;
}

bool LODScanRunner::writeSliceFile(std::shared_ptr<ElementScan> scan)
{
    const QString folder = lodFolder(scan);
    if (folder.isEmpty() || !m_slice)
        return false;
    const int n = int(m_slice->pointCount());
    qDebug() << "SlicePoints: " << n;
    const qint64 id = scan->getScanID();
    const bool hasRefl = scan->getZRDx()->hasDataType(id, LayerRefl);
    const bool hasColor = scan->getZRDx()->hasDataType(id, LayerColor);
    return writeBlockFile(folder + QStringLiteral("/%1.zrd").arg(QStringLiteral("Slice")), m_quanti, n,
                          m_slice->xData(), m_slice->yData(), m_slice->zData(),
                          hasRefl ? m_slice->reflectanceData() : nullptr, hasColor ? m_slice->colorData() : nullptr);
}
