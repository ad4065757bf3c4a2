#include "cache/PyramideImageCache.h"

#include "app/QuarvindApplication.h"
#include "cache/QImageTile.h"
#include "config/ConfigFileHandler.h"
#include "files/AtomicFile.h"
#include "memory/AvailableMemory.h"
#include "parallel/ParallelRun.h"
#include "util/Timing.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// An image as 32-bit RGB pixels: itself when it holds them already.
QImage inRgb32(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
               ? image
               : image.convertToFormat(QImage::Format_ARGB32);
}

constexpr qint64 kMinBudget = 100000000;
// At most this much: the views draw a small level of each tile when they
// show many tiles and the large levels of a few when zoomed in, so what
// they show takes far less; kept beyond that, the free levels of a survey
// of thousands of tiles held gigabytes with the project open.
constexpr qint64 kMaxBudget = 256000000;
constexpr int kQueueReserve = 5000;

// "PyrCacheThreads" counts only when config.xml holds it; asking for it
// through a getter would store a default.
int configuredThreadCount()
{
    auto config = ConfigFileHandler::getInstance();
    QDomDocument doc;
    if (doc.setContent(config->toXmlString()) &&
        !doc.documentElement().firstChildElement(QStringLiteral("PyrCacheThreads")).isNull()) {
        const qint64 value = config->getLong(QStringLiteral("PyrCacheThreads"), 1);
        return value < 2 ? 1 : int(std::min<qint64>(value, 1024));
    }
    // One processor is left to the rest of the program, but never the only
    // other one: while a project opens, the views wait for their pyramids,
    // and on two processors a single build at a time left one of them idle.
    const int usable = cv::usableProcessorCount();
    return std::max(std::min(2, usable), usable - 1);
}

QString freshTmpFolder()
{
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        return app->createTmpPath(QString());
    }
    return QuarvindApplication::createSubFolder(QuarvindApplication::currentTmpPath(), QString());
}

} // namespace

// --- PyramideImageRunnable --------------------------------------------------

PyramideImageRunnable::PyramideImageRunnable()
{
    setAutoDelete(false);
}

PyramideImageRunnable::~PyramideImageRunnable()
{
    std::shared_ptr<PyramideImageCache> cache = m_cache.lock();
    for (const auto &level : qAsConst(m_levels)) {
        if (cache && level->getMemChangeAdapter() == cache.get()) {
            cache->addMemChange(-level->getMemSize());
        }
        level->setMemChangeAdapter(nullptr);
    }
}

std::shared_ptr<Tile> PyramideImageRunnable::levelAt(int level) const
{
    QMutexLocker lock(&m_levelMutex);
    return level >= 0 && level < m_levels.size() ? m_levels[level] : nullptr;
}

int PyramideImageRunnable::getLevelCount() const
{
    QMutexLocker lock(&m_levelMutex);
    return m_levels.size();
}

QString PyramideImageRunnable::getLevelFileName(int level) const
{
    std::shared_ptr<Tile> tile = levelAt(level);
    return tile ? tile->getFileName() : QString();
}

std::shared_ptr<Tile> PyramideImageRunnable::requestTile(int level)
{
    if (level < 0) {
        qWarning() << "PyramideImageRunnable::requestTile" << " Level does not exist: " << level << getLevelCount();
        return nullptr;
    }
    std::shared_ptr<Tile> tile = levelAt(level);
    std::shared_ptr<PyramideImageCache> cache = m_cache.lock();
    if (!tile || !cache) {
        return nullptr;
    }
    // Claimed under the cache mutex, like the swapping step claims it.
    QMutexLocker lock(&cache->m_mutex);
    if (tile->getState() == Tile::StateTaken) {
        return nullptr;
    }
    tile->setState(Tile::StateTaken);
    cache->dropFromGarbage(tile);
    return tile;
}

bool PyramideImageRunnable::freeLevel(int level)
{
    std::shared_ptr<Tile> tile = levelAt(level);
    std::shared_ptr<PyramideImageCache> cache = m_cache.lock();
    if (tile && cache) {
        bool waiting = false;
        {
            QMutexLocker lock(&cache->m_mutex);
            tile->setState(Tile::StateFree);
            cache->m_garbage.append(tile);
            // A build held back while a view drew level 0 can start now.
            waiting = level == 0 && cache->isQueued(this);
        }
        if (waiting) {
            emit cache->compute();
        }
    }
    return true;
}

void PyramideImageRunnable::run()
{
    const std::shared_ptr<PyramideImageCache> cache = m_cache.lock();
    build(cache.get());
}

void PyramideImageRunnable::build(PyramideImageCache *cache)
{
    // A build that cannot start still leaves the running list, else the
    // cache would hold it (and count it running) for good.
    auto abandon = [this, &cache](const char *why) {
        qDebug() << "PyramideImageRunnable::run" << why;
        if (cache) {
            QMutexLocker lock(&cache->m_mutex);
            if (auto self = cache->m_running.take(this)) {
                cache->m_ended.append(self);
            }
        }
    };
    auto level0 = std::dynamic_pointer_cast<QImageTile>(levelAt(0));
    if (!level0 || !cache) {
        abandon("Empty Level Tile");
        return;
    }
    // A file-based level 0 is booked when getData loads it; an image given
    // in memory is booked with the other levels when the pyramid is done.
    const bool bookedOnLoad = level0->getMemSize() == 0;
    std::shared_ptr<QImage> image = level0->getData();
    if (!image) {
        abandon("Empty Image");
        return;
    }
    if (level0->getFileMode() & Tile::FileKeep) {
        if (!AtomicFile::writeImage(level0->getFileName(), *image)) {
            qWarning() << "PyramideImageRunnable::run" << " Image not written: " << level0->getFileName();
        }
        level0->setFileMode(level0->getFileMode() & ~Tile::FileKeep);
    }

    const Qt::TransformationMode mode = m_resizeMode == 1 ? Qt::SmoothTransformation : Qt::FastTransformation;
    const int low = int(quint64(identity()) & 0xffffffffu);
    QImage current = *image;
    // A sparse sheet's points are a pixel or a few of a tile: averaged or
    // skipped when the levels halve it, they would be gone from the views
    // zoomed out. A dense sheet's levels average as they always have.
    const bool sparse = isSparseSheet(current);
    m_sparse = sparse;
    for (int k = 0; (k <= m_maxLevel || (sparse && (current.width() > 1 || current.height() > 1))) && !isStopped();
         ++k) {
        const int width = int(std::floor(current.width() * 0.5 + 0.5));
        const int height = int(std::floor(current.height() * 0.5 + 0.5));
        current = current.isNull() ? QImage()
                  : sparse         ? halveKeepingDarkest(current)
                                   : current.scaled(width, height, Qt::IgnoreAspectRatio, mode);
        auto tile = std::make_shared<QImageTile>();
        tile->setFileMode(Tile::FileSwap);
        tile->setIndex(low, low);
        tile->setData(std::make_shared<QImage>(current),
                      m_tmpPath + QLatin1Char('/') + QStringLiteral("%1_%2.png").arg(identity()).arg(k));
        tile->setState(Tile::StateFree);
        QMutexLocker lock(&m_levelMutex);
        m_levels.append(tile);
    }

    bool complete = false;
    {
        QList<std::shared_ptr<Tile>> levels;
        {
            QMutexLocker lock(&m_levelMutex);
            levels = m_levels;
        }
        QMutexLocker lock(&cache->m_mutex);
        if (!isStopped()) {
            for (int k = 0; k < levels.size(); ++k) {
                const std::shared_ptr<Tile> &tile = levels[k];
                tile->setState(Tile::StateFree);
                if (k > 0 || !bookedOnLoad) {
                    tile->setMemChangeAdapter(cache);
                    cache->addMemChange(tile->getMemSize());
                } else if (tile->getFileMode() == Tile::FileReadOnly && tile->unload()) {
                    // Level 0 read from its file goes at once: it is read
                    // again from there (nothing is written) when a view
                    // zoomed in to full size asks for it, and a view
                    // showing many tiles draws their smaller levels. Kept,
                    // it made the memory grow with the number of tiles, not
                    // with what the views show.
                    continue;
                }
                cache->m_garbage.append(tile);
            }
            complete = true;
        }
        if (auto self = cache->m_running.take(this)) {
            cache->m_ended.append(self);
        }
    }
    if (complete) {
        emit finished();
        // The builds swap free levels out beside the cache thread, each on
        // its own worker, while the memory in use is at or above the limit.
        cache->tryGarbage();
    }
}

bool PyramideImageRunnable::isSparseSheet(const QImage &image)
{
    if (image.isNull()) {
        return false;
    }
    const qint64 pixels = qint64(image.width()) * image.height();
    const qint64 most = qint64(std::floor(kSparseShare * double(pixels)));
    qint64 marked = 0;
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] != 255 && ++marked > most) {
                    return false;
                }
            }
        }
        return true;
    }
    const QImage rgb = inRgb32(image);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if ((line[x] & 0xffffffu) != 0xffffffu && ++marked > most) {
                return false;
            }
        }
    }
    return true;
}

QImage PyramideImageRunnable::halveKeepingDarkest(const QImage &image)
{
    if (image.isNull()) {
        return QImage();
    }
    const int width = (image.width() + 1) / 2;
    const int height = (image.height() + 1) / 2;
    if (image.format() == QImage::Format_Grayscale8) {
        QImage out(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            const uchar *a = image.constScanLine(2 * y);
            const uchar *b = image.constScanLine(std::min(2 * y + 1, image.height() - 1));
            uchar *line = out.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const int x1 = std::min(2 * x + 1, image.width() - 1);
                line[x] = std::min(std::min(a[2 * x], a[x1]), std::min(b[2 * x], b[x1]));
            }
        }
        return out;
    }
    const QImage rgb = inRgb32(image);
    QImage out(width, height, rgb.format());
    for (int y = 0; y < height; ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(rgb.constScanLine(2 * y));
        const auto *b = reinterpret_cast<const QRgb *>(rgb.constScanLine(std::min(2 * y + 1, rgb.height() - 1)));
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int x1 = std::min(2 * x + 1, rgb.width() - 1);
            QRgb darkest = a[2 * x];
            for (const QRgb p : {a[x1], b[2 * x], b[x1]}) {
                if (qGray(p) < qGray(darkest)) {
                    darkest = p;
                }
            }
            line[x] = darkest;
        }
    }
    return out;
}

// --- PyramideImageCache -----------------------------------------------------

namespace {
// Builds still running when the application object goes would otherwise run
// on into the static destruction of the cache and the services they use.
void clearPyramidCacheAtExit()
{
    PyramideImageCache::getInstance()->clear();
}
} // namespace

std::shared_ptr<PyramideImageCache> PyramideImageCache::getInstance()
{
    static const std::shared_ptr<PyramideImageCache> cache = [] {
        qAddPostRoutine(clearPyramidCacheAtExit);
        return std::make_shared<PyramideImageCache>();
    }();
    return cache;
}

qint64 PyramideImageCache::budget()
{
    return std::min(kMaxBudget,
                    std::max<qint64>(kMinBudget, qint64(double(processmem::availablePhysicalMemory()) * 0.25)));
}

PyramideImageCache::PyramideImageCache()
    : QThread(nullptr), MemChangeAdapter(kMinBudget), m_threadCount(configuredThreadCount()),
      m_tasks(m_threadCount - 1)
{
    moveToThread(this);
    m_tmpPath = freshTmpFolder();
    m_garbage.reserve(kQueueReserve);
    m_queue.reserve(kQueueReserve);
    pickMode = 2;
    setMemoryLimit(budget());
    const int threads = m_threadCount;
    connect(this, &PyramideImageCache::compute, this, &PyramideImageCache::computePyrMulti,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    qDebug() << "------------";
    qDebug() << "Pyramide Cache Threads: " << threads;
    qDebug().noquote() << QStringLiteral("Pyramide Cache Memory : %1 KB").arg(getMemoryLimit() / 1024);
    qDebug() << "------------";
    start(QThread::LowestPriority);
}

PyramideImageCache::~PyramideImageCache()
{
    clear();
}

void PyramideImageCache::run()
{
    exec();
}

int PyramideImageCache::getThreadCount() const
{
    return m_threadCount;
}

int PyramideImageCache::getQueuedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

int PyramideImageCache::getRunningCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_running.size();
}

int PyramideImageCache::pickIndex(int mode, int count)
{
    if (count < 2) {
        return 0;
    }
    switch (mode) {
    case 1:
        return count - 1;
    case 2:
        return int(QRandomGenerator::global()->bounded(count));
    case 3: {
        const int last = std::min(count, 100);
        return count - 1 - int(QRandomGenerator::global()->bounded(last));
    }
    default:
        return 0;
    }
}

std::shared_ptr<PyramideImageRunnable> PyramideImageCache::createPyramideFromFile(const QString &fileName,
                                                                                  int maxLevel)
{
    if (!isRunning()) {
        start(QThread::LowestPriority);
    }
    auto pyramid = std::make_shared<PyramideImageRunnable>();
    const qint64 id = ++m_fileCounter;
    auto level0 = std::make_shared<QImageTile>();
    level0->setIndex(int(id), int(id));
    level0->setMemChangeAdapter(this);
    level0->setFileName(fileName);
    level0->setFileMode(Tile::FileReadOnly);
    level0->setState(Tile::StateFree);
    pyramid->m_levels.append(level0);
    pyramid->m_resizeMode = int(ConfigFileHandler::getInstance()->getLong(QStringLiteral("ImageResizeMethod"), 0));
    pyramid->m_maxLevel = maxLevel;
    pyramid->m_tmpPath = m_tmpPath;
    pyramid->m_cache = weak_from_this();
    return pyramid;
}

std::shared_ptr<PyramideImageRunnable> PyramideImageCache::createPyramideFromImage(std::shared_ptr<QImage> image,
                                                                                   int maxLevel, bool save)
{
    auto pyramid = std::make_shared<PyramideImageRunnable>();
    const int low = int(quint64(pyramid->identity()) & 0xffffffffu);
    auto level0 = std::make_shared<QImageTile>();
    level0->setIndex(low, low);
    level0->setData(std::move(image), freshTmpFolder() + QStringLiteral("/singlePyrImage.png"));
    // Without save the image is written at its first unload (a swap file),
    // so that swapping never drops the only copy.
    level0->setFileMode(save ? Tile::FileKeep : Tile::FileSwap);
    level0->setState(Tile::StateFree);
    pyramid->m_levels.append(level0);
    pyramid->m_resizeMode = int(ConfigFileHandler::getInstance()->getLong(QStringLiteral("ImageResizeMethod"), 0));
    pyramid->m_maxLevel = maxLevel;
    pyramid->m_tmpPath = m_tmpPath;
    pyramid->m_cache = weak_from_this();
    return pyramid;
}

void PyramideImageCache::addPyramideImage(std::shared_ptr<PyramideImageRunnable> pyramid)
{
    if (!pyramid) {
        return;
    }
    bool idle = false;
    {
        QMutexLocker lock(&m_mutex);
        m_queue.append(std::move(pyramid));
        if (!isRunning()) {
            start(QThread::LowestPriority);
        }
        idle = m_running.isEmpty();
    }
    if (idle) {
        emit compute();
    }
}

void PyramideImageCache::removePyramideImage(std::shared_ptr<PyramideImageRunnable> pyramid)
{
    if (!pyramid) {
        return;
    }
    std::shared_ptr<PyramideImageRunnable> dropped;
    QMutexLocker lock(&m_mutex);
    pyramid->setStopped(true);
    const int queued = m_queue.indexOf(pyramid);
    if (queued >= 0) {
        dropped = m_queue.takeAt(queued);
    }
    // A build started but not yet begun ends at once as stopped.
    QList<std::shared_ptr<Tile>> levels;
    {
        QMutexLocker levelLock(&pyramid->m_levelMutex);
        levels = pyramid->m_levels;
    }
    for (const auto &tile : qAsConst(levels)) {
        dropFromGarbage(tile);
    }
    lock.unlock();
}

void PyramideImageCache::runBuild(PyramideImageRunnable *build)
{
    if (m_dropping || build->isStopped()) {
        QMutexLocker lock(&m_mutex);
        if (auto self = m_running.take(build)) {
            m_ended.append(self);
        }
        return;
    }
    build->build(this);
}

void PyramideImageCache::dropFromGarbage(const std::shared_ptr<Tile> &tile)
{
    m_garbage.removeAll(tile);
}

bool PyramideImageCache::isQueued(const PyramideImageRunnable *pyramid) const
{
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [pyramid](const std::shared_ptr<PyramideImageRunnable> &p) { return p.get() == pyramid; });
}

bool PyramideImageCache::levelZeroHeld(const PyramideImageRunnable &pyramid)
{
    const std::shared_ptr<Tile> level0 = pyramid.levelAt(0);
    return level0 && level0->getState() == Tile::StateTaken;
}

void PyramideImageCache::computePyrMulti()
{
    tryGarbage();
    {
        QMutexLocker lock(&m_mutex);
        int started = 0;
        // The build is level 0's holder while it runs: one whose level 0 a
        // view holds this moment waits, else the view's freeLevel would
        // free level 0 under the build. freeLevel asks for the next round.
        QList<std::shared_ptr<PyramideImageRunnable>> held;
        while (!m_queue.isEmpty()) {
            std::shared_ptr<PyramideImageRunnable> pyramid = m_queue.takeAt(pickIndex(pickMode.load(), m_queue.size()));
            if (pyramid->isStopped()) {
                continue;
            }
            if (levelZeroHeld(*pyramid)) {
                held.append(std::move(pyramid));
                continue;
            }
            if (std::shared_ptr<Tile> level0 = pyramid->levelAt(0)) {
                level0->setState(Tile::StateTaken);
                dropFromGarbage(level0);
            }
            m_running.insert(pyramid.get(), pyramid);
            PyramideImageRunnable *build = pyramid.get();
            m_tasks.start([this, build]() { runBuild(build); }, 1);
            if (++started >= 4 * m_threadCount) {
                break;
            }
        }
        m_queue = held + m_queue;
    }
    m_tasks.wait();
    QList<std::shared_ptr<PyramideImageRunnable>> ended;
    bool more = false;
    {
        QMutexLocker lock(&m_mutex);
        ended.swap(m_ended);
        more = std::any_of(m_queue.cbegin(), m_queue.cend(),
                           [](const std::shared_ptr<PyramideImageRunnable> &p) { return !levelZeroHeld(*p); });
    }
    ended.clear();
    if (more) {
        emit compute();
    }
}

bool PyramideImageCache::tryGarbage()
{
    setMemoryLimit(budget());
    if (getMemoryUsed() < getMemoryLimit()) {
        return false;
    }
    for (;;) {
        std::shared_ptr<Tile> tile;
        {
            QMutexLocker lock(&m_mutex);
            if (m_garbage.isEmpty() || getMemoryUsed() < getMemoryLimit()) {
                break;
            }
            tile = m_garbage.takeFirst();
            if (tile->getState() == Tile::StateTaken) {
                continue;
            }
            tile->setState(Tile::StateTaken);
        }
        // A level file is written at the first unload only (then the file
        // mode is 0); a level whose file cannot be written stays in memory.
        if (tile->unload()) {
            tile->setFileMode(Tile::FileReadOnly);
        }
        QMutexLocker lock(&m_mutex);
        tile->setState(Tile::StateFree);
    }
    return true;
}

void PyramideImageCache::stopThread()
{
    while (isRunning()) {
        quit();
        wait(1);
    }
}

void PyramideImageCache::clear()
{
    stopThread();
    // Not under the mutex: a finishing build takes it for its last step.
    m_dropping = true;
    m_tasks.wait();
    m_dropping = false;
    QList<std::shared_ptr<PyramideImageRunnable>> queue, ended;
    QMap<PyramideImageRunnable *, std::shared_ptr<PyramideImageRunnable>> running;
    QList<std::shared_ptr<Tile>> garbage;
    {
        QMutexLocker lock(&m_mutex);
        queue.swap(m_queue);
        running.swap(m_running);
        ended.swap(m_ended);
        garbage.swap(m_garbage);
    }
}
