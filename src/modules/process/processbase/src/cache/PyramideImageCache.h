#pragma once

#include "elements/MemChangeAdapter.h"
#include "parallel/CodingTasks.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class PyramideImageCache;
class Tile;

// The resolution pyramid of one image: level 0 is the image (a file or an
// image in memory), each further level halves the previous one. Built once
// on the pyramid cache's workers; its levels are QImageTile objects leased
// one holder at a time (requestTile ... freeLevel) and swapped to PNG files in
// the cache's folder under the cache's memory budget.
//
// Made by PyramideImageCache::createPyramideFromFile/-FromImage, handed to
// addPyramideImage, finished() when complete (emitted on the thread that
// built it), taken out again with removePyramideImage.
class PyramideImageRunnable : public QObject, public QRunnable
{
    Q_OBJECT
public:
    PyramideImageRunnable();
    // Takes the bytes of the levels it still holds off the cache's account.
    ~PyramideImageRunnable() override;

    virtual bool isStopped() const { return m_stopped.load(); }
    virtual void setStopped(bool stopped) { m_stopped = stopped; }

    void run() override;

    // Takes a level: empty while another holder has it, and for a level
    // that does not exist (yet).
    std::shared_ptr<Tile> requestTile(int level);
    // Gives a level back to the cache's swapping; a level beyond the list is
    // ignored. Always true.
    bool freeLevel(int level);
    // The level's file name, empty outside the list.
    QString getLevelFileName(int level) const;
    // Levels built so far (level 0 included).
    int getLevelCount() const;
    // Whether the image is a sparse sheet (isSparseSheet): known once the
    // levels are built. Its levels keep the darkest pixel of those they
    // merge (halveKeepingDarkest) and go on down to a single pixel, so
    // that every point it shows is still there in its smallest levels.
    bool isSparse() const { return m_sparse.load(); }

    // A sheet whose pixels are nearly all white background: fewer than
    // kSparseShare of them hold anything (a survey's points far apart).
    static constexpr double kSparseShare = 0.03;
    static bool isSparseSheet(const QImage &image);
    // The image at half its size (odd sizes rounded up), each pixel the
    // darkest (least grey value) of the two by two it stands for.
    static QImage halveKeepingDarkest(const QImage &image);

signals:
    void finished();

private:
    friend class PyramideImageCache;

    // The build for the cache that runs it. The cache waits for its builds
    // before it goes, so a build holds no reference of its own: the last
    // reference dropped inside a build would end the cache on its own
    // thread, which cannot wait for itself.
    void build(PyramideImageCache *cache);
    std::shared_ptr<Tile> levelAt(int level) const;
    // Identity of this pyramid in level file names and tile indexes.
    qint64 identity() const { return qint64(reinterpret_cast<quintptr>(this)); }

    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_sparse{false};
    QString m_tmpPath;
    // Guards the level list, which the builder extends while views read it.
    mutable QMutex m_levelMutex;
    QList<std::shared_ptr<Tile>> m_levels;
    int m_resizeMode = 0;
    int m_maxLevel = 4;
    std::weak_ptr<PyramideImageCache> m_cache;
};

// Process-wide builder and keeper of image pyramids: its own thread (an
// event loop that starts the builds and builds too) with worker threads of
// its own, "PyrCacheThreads" builds at once (else usable processors minus
// one, at least two where there are two), and a memory budget of a
// quarter of the available memory, at least 100,000,000 and at most
// 256,000,000 bytes, beyond which free levels are written to PNG files in
// the cache's temporary folder and dropped from memory (each level file is
// written once and reloaded on use), by the cache thread and by each build
// as it ends.
//
// Lock order: a pyramid's level mutex may be taken while the cache mutex is
// held, never the other way round. Neither is held while tile data is
// scaled, written or read.
class PyramideImageCache : public QThread,
                           public MemChangeAdapter,
                           public std::enable_shared_from_this<PyramideImageCache>
{
    Q_OBJECT
public:
    static std::shared_ptr<PyramideImageCache> getInstance();
    // One per process through getInstance; tests make their own, always
    // held by std::shared_ptr (the pyramids reach their cache through it).
    PyramideImageCache();
    ~PyramideImageCache() override;

    // Level 0 reads the file on the first build; the file is never written
    // or deleted. Not queued: pass it to addPyramideImage.
    std::shared_ptr<PyramideImageRunnable> createPyramideFromFile(const QString &fileName, int maxLevel);
    // Level 0 holds the image; with save it is written once as
    // "singlePyrImage.png" in a fresh temporary folder when built.
    std::shared_ptr<PyramideImageRunnable> createPyramideFromImage(std::shared_ptr<QImage> image, int maxLevel,
                                                                  bool save);
    // Stops a pyramid: it leaves the queue (started but not begun, it ends
    // at once) and the swapping; one being built stops after its current
    // level and emits no finished().
    void removePyramideImage(std::shared_ptr<PyramideImageRunnable> pyramid);
    // Stops the cache thread, drops queued work, waits for running work and
    // empties the cache.
    void clear();

    // Which queued pyramid is built next: 1 the newest, 2 a random one,
    // 3 a random one of the newest 100, any other the oldest. The main
    // window and the viewers set it.
    std::atomic<int> pickMode{0};

    // Position in a queue of count pyramids that mode takes next.
    static int pickIndex(int mode, int count);

    QString getTmpPath() const { return m_tmpPath; }
    int getThreadCount() const;
    int getQueuedCount() const;
    int getRunningCount() const;

signals:
    void compute();

public slots:
    void addPyramideImage(std::shared_ptr<PyramideImageRunnable> pyramid);
    void computePyrMulti();
    // The swapping step: unloads free levels, oldest freed first, while the
    // memory in use is at or above the limit. False when below it.
    bool tryGarbage();

protected:
    void run() override;

private:
    friend class PyramideImageRunnable;

    static qint64 budget();
    // Whether pyramid waits in the queue (mutex held).
    bool isQueued(const PyramideImageRunnable *pyramid) const;
    // Whether a holder has level 0 of the pyramid (mutex held).
    static bool levelZeroHeld(const PyramideImageRunnable &pyramid);
    // Runs a started build on the calling thread, or ends it at once when it
    // was stopped (or the cache is being cleared) before it began.
    void runBuild(PyramideImageRunnable *build);
    // Removes every garbage-list entry of tile (mutex held).
    void dropFromGarbage(const std::shared_ptr<Tile> &tile);
    void stopThread();

    QString m_tmpPath;
    QList<std::shared_ptr<PyramideImageRunnable>> m_queue;
    QMap<PyramideImageRunnable *, std::shared_ptr<PyramideImageRunnable>> m_running;
    // Builds that ended, released by the cache thread once the workers are
    // idle (a worker never drops the last reference of its own build).
    QList<std::shared_ptr<PyramideImageRunnable>> m_ended;
    QList<std::shared_ptr<Tile>> m_garbage;
    mutable QMutex m_mutex;
    // Builds at once: the cache thread builds beside m_threadCount - 1
    // threads of their own, and what no thread has taken (a thread the
    // system refuses is left out).
    const int m_threadCount;
    cv::CodingTasks m_tasks;
    // While set, builds not yet begun are dropped (clear()).
    std::atomic<bool> m_dropping{false};
    std::atomic<qint64> m_fileCounter{0};
};
