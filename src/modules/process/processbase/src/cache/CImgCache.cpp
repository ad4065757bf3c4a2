/*
 * Keeps the tiles of image sheets in memory up to a byte limit and moves released ones out to
 * files in a folder of the cache's own. A caller takes a tile with requestTile, which marks it
 * taken, and returns it with freeTile, which appends it to the garbage list. Both run tryGarbage,
 * which unloads tiles from that list once memory reaches its threshold, itself or through
 * SwapWriters. The cache mutex guards the maps and the list; the tile state keeps a second user or
 * a writer off a tile in use. The imgcache helpers supply matrices on huge pages.
 */
#include "cache/CImgCache.h"

#include "app/QuarvindApplication.h"
#include "cache/CImgCacheFactory.h"
#include "cache/HugePages.h"
#include "cache/MatTile.h"
#include "cache/UnfilledTiles.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "memory/AvailableMemory.h"
#include "parallel/CodingTasks.h"
#include "parallel/ParallelRun.h"
#include "platform/HugePageAdvice.h"
#include "util/RandomHelpers.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTime>
#include <QWaitCondition>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

const double CImgCache::NoDataElevation = qvdefs::sheetKind(qvdefs::SHEET_ELEVATION)->noData;
const double CImgCache::NoDataElevationInteger = qvdefs::sheetKind(qvdefs::SHEET_ELEVATIONMAXINTEGER)->noData;

namespace {

// Identifies a cache among those alive at the same time (folder names).
std::atomic<quint64> g_cacheNumber{0};

// Random back-off between attempts: 1 to min(attempt, 20) ms.
void backOff(int attempt)
{
    // The range grows with the attempts, 1 ms at first and 1 to 20 ms from the twentieth on. Being
    // random, it keeps waiting threads from trying in step.
    QThread::msleep(static_cast<unsigned long>(randomInt(1, std::min(attempt, 20))));
}

QString createCacheFolder(const QString &name)
{
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        return app->createTmpPath(name);
    }
    const QString base = QuarvindApplication::currentTmpPath();
    QDir().mkpath(base);
    return QuarvindApplication::createSubFolder(base, name);
}

// A new tile's matrix, its memory not yet touched, its whole 2 MiB pages
// asked for as huge pages.
cv::Mat newTileMatrix(int rows, int cols, int type)
{
    cv::Mat m(rows, cols, type);
    imgcache::adviseHugePages(m);
    return m;
}

// Matrix memory from imgcache::mapHugePages.
class HugePageMatAllocator : public cv::MatAllocator
{
public:
    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data0, size_t *step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        // Works from the last dimension outwards: 100 x 200 pixels of 3 bytes give steps of 600
        // and 3 and a total of 60000. A step that comes with the caller's own memory is kept
        // instead.
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP) {
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= size_t(sizes[i]);
        }
        void *data = data0 ? data0 : imgcache::mapHugePages(total);
        if (!data) {
            CV_Error(cv::Error::StsNoMem, "no memory for a huge-page matrix");
        }
        auto *u = new cv::UMatData(this);
        u->data = u->origdata = static_cast<uchar *>(data);
        u->size = total;
        if (data0) {
            // Memory that came with the call is the caller's; the flag keeps deallocate() from
            // unmapping it.
            u->flags |= cv::UMatData::USER_ALLOCATED;
        }
        return u;
    }

    bool allocate(cv::UMatData *u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData *u) const override
    {
        if (!u) {
            return;
        }
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            imgcache::unmapHugePages(u->origdata, u->size);
            u->origdata = nullptr;
        }
        delete u;
    }
};

// Lives as long as the process: matrices may outlast every static object.
const cv::MatAllocator *hugePageMatAllocator()
{
    static const cv::MatAllocator *allocator = new HugePageMatAllocator();
    return allocator;
}

// Bytes of a removed sheet from which the freed memory is handed back.
constexpr qint64 kReturnBytes = qint64(64) << 20;

// Hands the free memory of the allocator's heaps back to the system: the
// tiles of a large sheet are freed into the heaps of the threads that made
// them, which keep it (counted as the process's) until the same threads
// allocate again.
void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The cache whose new tiles this thread takes without their default value.
thread_local const CImgCache *t_unfilledTilesOf = nullptr;

} // namespace

namespace imgcache {

void adviseHugePages(const cv::Mat &m)
{
    if (m.datastart && m.dataend > m.datastart) {
        qvplatform::adviseHugePages(m.datastart, std::size_t(m.dataend - m.datastart));
    }
}

#ifdef __linux__
namespace {

std::size_t pageRounded(std::size_t bytes)
{
    const std::size_t page = std::size_t(::getpagesize());
    // With 4096-byte pages 4097 gives 8192, and 0 counts as 1 and gives 4096. mapHugePages and
    // unmapHugePages both round here, so the lengths they use agree.
    return (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
}

} // namespace

void *mapHugePages(std::size_t bytes)
{
    // A mapping 2 MiB longer, cut at both ends.
    const std::size_t length = pageRounded(bytes);
    void *p =
        ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    // Rounds up to the next multiple of 2 MiB; the mask needs a power of two. If the mapping
    // begins 0.5 MiB past a boundary, 1.5 MiB are cut at the front and 0.5 MiB at the back, which
    // leaves exactly length bytes.
    const uintptr_t aligned = (begin + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    if (aligned > begin) {
        ::munmap(p, aligned - begin);
    }
    const uintptr_t end = begin + length + kHugePageBytes;
    if (end > aligned + length) {
        ::munmap(reinterpret_cast<void *>(aligned + length), end - (aligned + length));
    }
    qvplatform::adviseHugePages(reinterpret_cast<void *>(aligned), length);
    return reinterpret_cast<void *>(aligned);
}

void unmapHugePages(void *data, std::size_t bytes)
{
    if (data) {
        ::munmap(data, pageRounded(bytes));
    }
}
#else
void *mapHugePages(std::size_t bytes)
{
    return cv::fastMalloc(std::max<std::size_t>(bytes, 1));
}

void unmapHugePages(void *data, std::size_t)
{
    cv::fastFree(data);
}
#endif

void createHugePaged(cv::Mat &m, int rows, int cols, int type)
{
    // Released first, so that create() allocates anew even when size and type already fit, and
    // this matrix lets go of its old buffer before the new one is made.
    m.release();
    const std::size_t bytes = std::size_t(std::max(rows, 0)) * std::size_t(std::max(cols, 0)) *
                              std::size_t(CV_ELEM_SIZE(type));
    if (bytes >= kHugePageBytes) {
        m.allocator = const_cast<cv::MatAllocator *>(hugePageMatAllocator());
    }
    m.create(rows, cols, type);
    // The buffer keeps its own link to the allocator that made it and is freed through that. The
    // reset makes a later create() on the same matrix go to the default allocator.
    m.allocator = nullptr;
    adviseHugePages(m);
}

void createFilled(cv::Mat &m, int rows, int cols, int type, const cv::Scalar &fill)
{
    if (m.dims != 2 || m.rows != rows || m.cols != cols || m.type() != CV_MAT_TYPE(type) || !m.data) {
        createHugePaged(m, rows, cols, type);
    }
    m.setTo(fill);
}

void populatePages(void *data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    // Rounded inwards to whole pages: with 4096-byte pages, 10000 bytes from address 4196 leave
    // 8192 to 12288, one page. Pages at the edges, or all of them if the call fails, come in at
    // their first write.
    const uintptr_t page = uintptr_t(::getpagesize());
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

// Remembers the thread's former cache, so scopes may be nested. The object has to end on the
// thread that made it, and the inner one first, or the wrong cache is restored.
UnfilledTiles::UnfilledTiles(const CImgCache *cache) : m_previous(t_unfilledTilesOf)
{
    t_unfilledTilesOf = cache;
}

UnfilledTiles::~UnfilledTiles()
{
    t_unfilledTilesOf = m_previous;
}

bool UnfilledTiles::active(const CImgCache *cache)
{
    return t_unfilledTilesOf == cache;
}

} // namespace imgcache

// Tiles handed over by the swapping step are written on threads of their
// own; their bytes stay booked until written, and count as pending
// meanwhile. The buffers of written tiles are kept for new tiles (up to the
// headroom, and counted against the limit): fresh memory costs a page fault
// per page, which costs more than filling it. When the system starts none
// of the threads (no thread or no address space left for their stacks),
// the swapping step writes its tiles itself.
class CImgCache::SwapWriters
{
public:
    // The headroom is a quarter of the limit but at most 256 MiB: 800 MiB give 200, 4 GiB give
    // 256. It is fixed here and doesn't follow later changes of the cache's limit.
    explicit SwapWriters(qint64 limit)
        : headroom(std::min<qint64>(limit / 4, qint64(256) << 20)),
          tasks(std::max(2, cv::usableProcessorCount() - 1))
    {
    }
    ~SwapWriters() { tasks.wait(); }

    qint64 pending() const { return m_pending.load(); }

    void post(CImgCache *cache, const std::shared_ptr<Tile> &tile)
    {
        const qint64 bytes = tile->getMemSize();
        // Booked before the task starts: a quick writer could otherwise subtract bytes that were
        // not yet added.
        m_pending += bytes;
        try {
            start(cache, tile, bytes);
        } catch (...) {
            m_pending -= bytes;
            throw;
        }
        if (tasks.threadCount() == 0) {
            tasks.wait();
        }
    }

    // A kept buffer of the size and type, empty when there is none.
    cv::Mat takeSpare(int rows, int cols, int type)
    {
        // The buffer still holds the pixels of the tile that was written; requestTileImpl fills it
        // unless the caller asked for unfilled tiles.
        QMutexLocker lock(&mutex);
        for (size_t i = 0; i < m_spares.size(); ++i) {
            if (m_spares[i].rows == rows && m_spares[i].cols == cols && m_spares[i].type() == type) {
                cv::Mat m = m_spares[i];
                m_spares.erase(m_spares.begin() + long(i));
                m_spareBytes -= qint64(m.total() * m.elemSize());
                return m;
            }
        }
        return cv::Mat();
    }

    // Waits while writes are pending and the cache's memory, with the
    // pending writes' buffers and the kept buffers, reaches its limit.
    void waitWhileFull(const CImgCache &cache)
    {
        QMutexLocker lock(&mutex);
        while (m_pending.load() > 0 &&
               cache.getMemoryUsed() + m_pending.load() + m_spareBytes >= cache.getMemoryLimit()) {
            // The loop ends at the latest when nothing is pending, even if memory is still over
            // the limit. The wait is bounded to 20 ms because memory can also fall without a
            // wake-up, as when a sheet is removed.
            written.wait(&mutex, 20);
        }
    }

    void waitForAll() { tasks.wait(); }

    // How far below the limit the writing starts.
    const qint64 headroom;

private:
    void start(CImgCache *cache, const std::shared_ptr<Tile> &tile, qint64 bytes)
    {
        // The shared pointer keeps the tile alive if its sheet is removed before the write. The
        // cache comes as a plain pointer and has to outlive the task.
        tasks.start([this, cache, tile, bytes]() {
            cv::Mat buffer;
            if (auto *matTile = dynamic_cast<MatTile *>(tile.get())) {
                if (tile->getMemSize() > 0) {
                    // A second header on the same buffer, taken before the unload, so the memory
                    // survives when the tile lets go of it.
                    buffer = matTile->getData();
                }
            }
            // The bytes stop being pending however the write ends: the
            // swapping step waits for them.
            bool unloaded = false;
            try {
                unloaded = tile->unload();
            } catch (...) {
            }
            if (unloaded) {
                ++cache->m_swapCount;
            }
            // Free again whether the write worked or not, so a requester can take the tile;
            // tryGarbage had marked it taken.
            tile->setState(Tile::StateFree);
            // The pending bytes fall and the wake-up is sent under the mutex, so a waiter between
            // its test and its wait cannot miss them.
            QMutexLocker lock(&mutex);
            m_pending -= bytes;
            // Kept when nobody else shares it.
            if (unloaded && buffer.u && buffer.u->refcount == 1 && buffer.isContinuous()) {
                const qint64 size = qint64(buffer.total() * buffer.elemSize());
                if (m_spareBytes + size <= headroom) {
                    try {
                        m_spares.push_back(buffer);
                        m_spareBytes += size;
                    } catch (const std::bad_alloc &) {
                    }
                }
            }
            written.wakeAll();
        }, 0);
    }

    std::atomic<qint64> m_pending{0};
    QMutex mutex;
    QWaitCondition written;
    std::vector<cv::Mat> m_spares; // guarded by mutex
    qint64 m_spareBytes = 0;
    // Last: its threads end before what they write to goes.
    cv::CodingTasks tasks;
};

std::shared_ptr<CImgCache::SwapWriters> CImgCache::startParallelSwap()
{
    // Made before the lock and declared before it, so a set that turns out to be superfluous is
    // destroyed after the mutex is released.
    auto writers = std::make_shared<SwapWriters>(computeMemoryLimit());
    QMutexLocker lock(&cacheMutex());
    if (m_swapWriters) {
        return m_swapWriters;
    }
    m_swapWriters = writers;
    return writers;
}

void CImgCache::stopParallelSwap(const std::shared_ptr<SwapWriters> &writers)
{
    {
        QMutexLocker lock(&cacheMutex());
        // Given a set that isn't the current one, this leaves the cache's own in place. The wait
        // comes after the mutex is released, so requests can go on meanwhile.
        if (m_swapWriters == writers) {
            m_swapWriters.reset();
        }
    }
    if (writers) {
        writers->waitForAll();
    }
}

CImgCache::CImgCache() : QObject(nullptr), CBase(TypeImageCache), MemChangeAdapter(100000000)
{
    auto config = ConfigFileHandler::getInstance();
    m_minFreeMem = config->getLong(QStringLiteral("MinFreeProcessingMem"), 1048576000);
    // A first limit from the available memory less the reserve, 1000 MiB by default. The fixed
    // size, 100 MiB by default, replaces it when the dynamic limit is off.
    setMemoryLimit(processmem::availablePhysicalMemory() - m_minFreeMem.load());
    m_dynamicLimit = config->getBool(QStringLiteral("DynamicImageCache"), true);
    if (!m_dynamicLimit) {
        m_fixedLimit = config->getLong(QStringLiteral("MaxImageCacheSize"), 104857600);
        setMemoryLimit(m_fixedLimit);
    }
    const QString name = QStringLiteral("CI_") + QTime::currentTime().toString(QStringLiteral("hhmmsszzz")) +
                         QStringLiteral("_") + QString::number(++g_cacheNumber);
    m_tmpPath = createCacheFolder(name);
    for (const qvdefs::SheetKind &kind : qvdefs::sheetKindTable()) {
        if (kind.hasNoData) {
            QMutexLocker lock(&cacheMutex());
            m_defaultValues.insert(kind.bit, cv::Scalar(kind.noData, 0, 0, 0));
        }
    }
}

CImgCache::~CImgCache()
{
    clear();
    // The folder goes when no tile file is left in it.
    if (!m_tmpPath.isEmpty()) {
        QDir().rmdir(m_tmpPath);
    }
}

bool CImgCache::compute(std::shared_ptr<CCommand>)
{
    return true;
}

double CImgCache::getNoDataValue(quint64 sheet)
{
    const qvdefs::SheetKind *kind = qvdefs::sheetKind(sheet);
    return kind && kind->hasNoData ? kind->noData : 0.0;
}

qint64 CImgCache::tileKey(int column, int row)
{
    // The column fills the upper 32 bits and the row the lower: column 1, row 2 give 4294967298.
    // The cast to quint32 keeps a negative row out of the column's half, so column 0, row -1 give
    // 4294967295.
    return static_cast<qint64>((quint64(quint32(column)) << 32) + quint64(quint32(row)));
}

QString CImgCache::tileFileName(const QString &folder, quint64 sheet, int column, int row, int type)
{
    const QString pattern =
        MatTile::isImageType(type) ? QStringLiteral("/%1_%2_%3.png") : QStringLiteral("/%1_%2_%3.tmp");
    return folder + pattern.arg(sheet).arg(column).arg(row);
}

void CImgCache::pixelToTile(qint64 &x, qint64 &y, qint64 &column, qint64 &row, QSize tileSize, int topDown)
{
    const int w = tileSize.width();
    const int h = tileSize.height();
    if (w <= 0 || h <= 0) {
        column = row = 0;
        return;
    }
    // Integer division would put -1 into tile 0; with floor and a width of 256, x = -1 gives
    // column -1 and x 255. For y = 300 and a height of 256 the row is 1, and y becomes 44 top down
    // or 211 bottom up.
    column = static_cast<qint64>(std::floor(double(x) / w));
    row = static_cast<qint64>(std::floor(double(y) / h));
    x = x - column * w;
    y = topDown ? y - row * h : row * h + (h - 1) - y;
}

int CImgCache::inTileRow(qint64 y, qint64 row, int tileHeight) const
{
    // The same rule as in pixelToTile for a row already known; y has to lie in that row, or the
    // result falls outside 0 to tileHeight - 1.
    return static_cast<int>(isTopDown() ? y - row * tileHeight : row * tileHeight + (tileHeight - 1) - y);
}

void CImgCache::setTileSize(quint64 sheet, QSize size)
{
    QMutexLocker lock(&cacheMutex());
    m_tileSizes.insert(sheet, size);
}

QSize CImgCache::tileSizeLocked(quint64 sheet) const
{
    auto it = m_tileSizes.constFind(sheet);
    if (it != m_tileSizes.constEnd()) {
        return it.value();
    }
    // Sheet 0 gets the first size stored for whichever sheet. Otherwise 0 x 0 means not set, which
    // requestTileImpl refuses. The caller holds the cache mutex.
    if (sheet == 0 && !m_tileSizes.isEmpty()) {
        return m_tileSizes.constBegin().value();
    }
    return QSize(0, 0);
}

QSize CImgCache::getTileSize(quint64 sheet)
{
    QMutexLocker lock(&cacheMutex());
    return tileSizeLocked(sheet);
}

void CImgCache::setDefaultValue(quint64 sheet, cv::Scalar value)
{
    QMutexLocker lock(&cacheMutex());
    m_defaultValues.insert(sheet, value);
}

cv::Scalar CImgCache::getDefaultValue(quint64 sheet)
{
    QMutexLocker lock(&cacheMutex());
    return m_defaultValues.value(sheet, cv::Scalar(0, 0, 0, 0));
}

bool CImgCache::hasSheet(quint64 sheet)
{
    // Locked, unlike a plain read of the map: another thread may be adding
    // the first tile of a sheet meanwhile.
    QMutexLocker lock(&cacheMutex());
    return m_tiles.contains(sheet);
}

bool CImgCache::hasTile(int column, int row, quint64 sheet)
{
    QMutexLocker lock(&cacheMutex());
    auto it = m_tiles.constFind(sheet);
    return it != m_tiles.constEnd() && it.value().contains(tileKey(column, row));
}

qint64 CImgCache::computeMemoryLimit() const
{
    if (!m_dynamicLimit) {
        return m_fixedLimit;
    }
    // Memory the cache already uses is missing from the available figure, so it is added back:
    // 3000 MiB available, 2000 used and 1000 to be kept free give 4000. A result below
    // MinMemoryLimit, even a negative one, is lifted to it.
    const qint64 room = processmem::availablePhysicalMemory() + getMemoryUsed() - m_minFreeMem.load();
    return std::max(MinMemoryLimit, room);
}

void CImgCache::dropFromGarbage(const std::shared_ptr<Tile> &tile)
{
    // The counter spares a search through the whole list for tiles that aren't in it. freeTile can
    // add a tile more than once, hence removeAll. The caller holds the cache mutex.
    if (tile->garbageEntries > 0) {
        m_garbage.removeAll(tile);
        tile->garbageEntries = 0;
    }
}

void CImgCache::forgetTile(const std::shared_ptr<Tile> &tile)
{
    if (!tile) {
        return;
    }
    dropFromGarbage(tile);
    // Subtracted before the adapter goes. After that a tile still held by a user no longer reports
    // to this cache, so its bytes cannot be taken off twice.
    addMemChange(-tile->getMemSize());
    tile->setMemChangeAdapter(nullptr);
}

std::shared_ptr<Tile> CImgCache::requestTileImpl(int column, int row, quint64 sheet, int type)
{
    // Makes room before the mutex is taken, since tryGarbage locks it itself and may write tiles.
    tryGarbage();
    const QSize size = getTileSize(sheet);
    cv::Scalar fill;
    {
        QMutexLocker lock(&cacheMutex());
        auto it = m_defaultValues.find(sheet);
        if (it == m_defaultValues.end()) {
            it = m_defaultValues.insert(sheet, cv::Scalar(0, 0, 0, 0));
        }
        fill = it.value();
    }
    if (!cacheMutex().tryLock()) {
        return nullptr;
    }
    std::unique_lock<QMutex> lock(cacheMutex(), std::adopt_lock);
    if (size.width() == 0) {
        qWarning() << " ERROR: No TileSize set: " << column << row << sheet;
        return nullptr;
    }
    setMemoryLimit(computeMemoryLimit());

    const qint64 key = tileKey(column, row);
    TileMap &tiles = m_tiles[sheet];
    auto it = tiles.find(key);
    if (it != tiles.end() && it.value()) {
        std::shared_ptr<Tile> tile = it.value();
        // Out of the garbage list, so the swapping step doesn't claim a tile that is in use again.
        dropFromGarbage(tile);
        if (tile->getState() == Tile::StateTaken) {
            return nullptr;
        }
        tile->setState(Tile::StateTaken);
        return tile;
    }

    cv::Mat data;
    // Filling a tile the caller overwrites costs as much as writing it, on
    // the requesting thread, and touches fresh pages there.
    const bool fillIt = !imgcache::UnfilledTiles::active(this);
    try {
        // A negative type is no element type (OpenCV would read its bits as
        // some other type); the tile is not created.
        if (type < 0) {
            qWarning() << "CImgCache::requestTileImpl" << "Tile will created but type can not be -1";
        } else if (m_swapWriters && !(data = m_swapWriters->takeSpare(size.height(), size.width(), type)).empty()) {
            if (fillIt) {
                data.setTo(fill);
            }
        } else {
            data = newTileMatrix(size.height(), size.width(), type);
            if (fillIt) {
                data.setTo(fill);
            }
        }
    } catch (...) {
        qWarning() << "Cannot initialize matrix in" << "CImgCache::requestTileImpl";
        data.release();
    }
    if (data.empty()) {
        qWarning() << "Mem allocation failed ... try again after Garbage ... in CImgCache : " << size.height()
                   << size.width() << sheet;
        return nullptr;
    }
    auto tile = std::make_shared<MatTile>();
    tile->setMemChangeAdapter(this);
    tile->setState(Tile::StateTaken);
    tile->setIndex(column, row);
    tile->setType(type);
    tile->setTileSize(cv::Size(size.width(), size.height()));
    tiles.insert(key, tile);
    tile->setData(data, tileFileName(getTmpPath(), sheet, column, row, type));
    addMemChange(tile->getMemSize());
    return tile;
}

std::shared_ptr<Tile> CImgCache::requestTile(int column, int row, quint64 sheet, int type)
{
    QElapsedTimer waited;
    waited.start();
    // A null looks the same here whether the tile is taken, the mutex busy or no tile size set, so
    // a lasting error also costs the whole waiting time. At least one attempt is made, even with a
    // timeout of 0.
    for (int attempt = 1;; ++attempt) {
        if (std::shared_ptr<Tile> tile = requestTileImpl(column, row, sheet, type)) {
            return tile;
        }
        if (waited.elapsed() >= m_requestTimeoutMs.load()) {
            qWarning() << "CImgCache::requestTile" << " Gave up on tile " << column << row << " of sheet " << sheet
                       << qvdefs::layerTypes2QString(sheet) << " after " << waited.elapsed() << " ms";
            return nullptr;
        }
        backOff(attempt);
    }
}

// On true the mutex is held by the calling thread, which has to adopt and release it; on false it
// is not held.
bool CImgCache::lockPolling(const char *where, int column, int row, quint64 sheet)
{
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 1; !cacheMutex().tryLock(); ++attempt) {
        if (waited.elapsed() >= m_requestTimeoutMs.load()) {
            qWarning() << where << " Gave up waiting for the cache, tile " << column << row << " of sheet " << sheet
                       << qvdefs::layerTypes2QString(sheet);
            return false;
        }
        backOff(attempt);
    }
    return true;
}

bool CImgCache::freeTile(int column, int row, quint64 sheet)
{
    if (!lockPolling("CImgCache::freeTile", column, row, sheet)) {
        return false;
    }
    {
        std::unique_lock<QMutex> lock(cacheMutex(), std::adopt_lock);
        auto sheetIt = m_tiles.find(sheet);
        if (sheetIt == m_tiles.end()) {
            qDebug() << " No such sheet : " << sheet;
            // A sheet removed while its tile was in use is no error: there is nothing left to give
            // back.
            return true;
        }
        auto it = sheetIt.value().find(tileKey(column, row));
        if (it == sheetIt.value().end()) {
            qWarning() << "FreeTile ERROR: ... hash not in this sheet";
            return false;
        }
        const std::shared_ptr<Tile> &tile = it.value();
        if (tile) {
            tile->setState(Tile::StateFree);
            // Appended at the end while tryGarbage takes from the front, so the tile released
            // longest ago is swapped first.
            m_garbage.append(tile);
            ++tile->garbageEntries;
        }
    }
    tryGarbage();
    return true;
}

bool CImgCache::isTileAvailable(int column, int row, quint64 sheet)
{
    QElapsedTimer waited;
    waited.start();
    while (!cacheMutex().tryLock()) {
        if (waited.elapsed() >= m_requestTimeoutMs.load()) {
            qWarning() << "CImgCache::isTileAvailable" << " Gave up waiting for the cache, tile " << column << row
                       << " of sheet " << sheet << qvdefs::layerTypes2QString(sheet);
            return false;
        }
        QThread::msleep(1);
    }
    std::unique_lock<QMutex> lock(cacheMutex(), std::adopt_lock);
    auto sheetIt = m_tiles.constFind(sheet);
    if (sheetIt == m_tiles.constEnd()) {
        // A missing sheet or tile counts as available, since no one holds it. The answer is true
        // for the moment only: another thread may take the tile right after.
        return true;
    }
    auto it = sheetIt.value().constFind(tileKey(column, row));
    return it == sheetIt.value().constEnd() || !it.value() || it.value()->getState() != Tile::StateTaken;
}

bool CImgCache::tryGarbage()
{
    CImgCacheFactory::getInstance()->cleanUp();
    std::shared_ptr<SwapWriters> writers;
    {
        QMutexLocker lock(&cacheMutex());
        writers = m_swapWriters;
    }
    // The bytes still to be freed (pending writes free theirs by themselves)
    // against the point where swapping starts.
    const auto owed = [&]() { return getMemoryUsed() - (writers ? writers->pending() : 0); };
    // With writers on, swapping begins earlier by the headroom. For a limit of 1000 MiB, a
    // headroom of 250, 900 used and 200 pending, 700 is below 750 and nothing is started.
    const auto start = [&]() { return getMemoryLimit() - (writers ? writers->headroom : 0); };
    if (owed() < start()) {
        return false;
    }
    while (owed() >= start()) {
        std::shared_ptr<Tile> claimed;
        {
            QMutexLocker lock(&cacheMutex());
            if (m_garbage.isEmpty()) {
                break;
            }
            std::shared_ptr<Tile> tile = m_garbage.takeFirst();
            --tile->garbageEntries;
            // A tile taken meanwhile, or claimed through an earlier entry of its own, just loses
            // this entry.
            if (tile->getState() != Tile::StateTaken) {
                // Marks the claim, so requests are refused while the tile is written outside the
                // mutex.
                tile->setState(Tile::StateTaken);
                claimed = tile;
            }
        }
        if (claimed) {
            if (writers) {
                // The posted bytes count as pending at once, which lowers owed and lets the loop
                // end without waiting for the disk.
                writers->post(this, claimed);
                continue;
            }
            if (claimed->unload()) {
                ++m_swapCount;
            }
            claimed->setState(Tile::StateFree);
        }
    }
    if (writers) {
        writers->waitWhileFull(*this);
    }
    // True says that the threshold was reached, not that memory was freed: the list may have been
    // empty.
    return true;
}

bool CImgCache::removeSheet(quint64 sheet)
{
    qint64 dropped = 0;
    {
        QMutexLocker lock(&cacheMutex());
        auto sheetIt = m_tiles.find(sheet);
        if (sheetIt == m_tiles.end()) {
            return true;
        }
        for (const std::shared_ptr<Tile> &tile : qAsConst(sheetIt.value())) {
            if (tile) {
                dropped += tile->getMemSize();
            }
            forgetTile(tile);
        }
        m_tiles.erase(sheetIt);
        if (m_tileSizes.remove(sheet) == 0) {
            qDebug() << "CImgCache::removeSheet" << " No TileSize for sheet: " << sheet;
        }
    }
    // Done after the mutex is released, so other threads can use the cache while the heaps are
    // trimmed, and skipped below 64 MiB.
    if (dropped >= kReturnBytes) {
        returnFreedMemory();
    }
    return true;
}

void CImgCache::clear()
{
    QMutexLocker lock(&cacheMutex());
    for (const TileMap &tiles : qAsConst(m_tiles)) {
        for (const std::shared_ptr<Tile> &tile : tiles) {
            if (tile) {
                tile->garbageEntries = 0;
                // Detached before the maps are cleared, so tiles that die or live on report
                // nothing; the total is then brought to 0 in one step at the end.
                tile->setMemChangeAdapter(nullptr);
            }
        }
    }
    m_tileSizes.clear();
    m_tiles.clear();
    m_garbage.clear();
    addMemChange(-getMemoryUsed());
}

int CImgCache::determineSheetType(quint64 sheet)
{
    QMutexLocker lock(&cacheMutex());
    auto it = m_tiles.constFind(sheet);
    if (it == m_tiles.constEnd()) {
        qWarning() << "CImgCache::determineSheetType" << " sheet not available: " << sheet
                   << qvdefs::layerTypes2QString(sheet);
        return -1;
    }
    if (it.value().isEmpty()) {
        qWarning() << "CImgCache::determineSheetType" << " lmap size cannot be zero " << it.value().size();
        return -1;
    }
    const std::shared_ptr<Tile> &first = it.value().constBegin().value();
    return first ? first->getType() : -1;
}

void CImgCache::print()
{
    QMutexLocker lock(&cacheMutex());
    qDebug() << "------- CImgCache ------- " << static_cast<void *>(this);
    qDebug() << "Temp Path: " << m_tmpPath;
    qDebug() << "Garbage: " << m_garbage.size();
    for (auto it = m_tiles.constBegin(); it != m_tiles.constEnd(); ++it) {
        // tileSizeLocked and not getTileSize, which would lock the mutex held here a second time.
        qDebug() << "sheet: " << it.key() << " has " << it.value().size() << " Tiles with "
                 << tileSizeLocked(it.key()) << " TilePix";
    }
}
