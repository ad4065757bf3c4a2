/*
 * Loads the block index of a scan and the points of its blocks on worker threads, and hands the
 * results to the GUI thread by signal. updateScan starts a loader; its completion reaches
 * computeScheduledScan, which creates the block entities, builds their tree and emits insertScan.
 * updateFrame then takes the blocks wanted for a frame, reports those already loaded and queues
 * the others, largest cube first, for a few block runners, whose completions onBlockReady gathers
 * into frameUpdate batches. The set of held blocks ties this together: while a runner holds a
 * block, nothing else may read its vertex data, free it or delete it.
 */
#include "qt3d/Qt3DPointCloudUpdater.h"

#include "app/QuarvindApplication.h"
#include "block/ScanLineBlock.h"
#include "defs/EnumTexts.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "index/ZRDx.h"
#include "matrix/MatPrint.h"
#include "memory/AvailableMemory.h"
#include "platform/ProcessorCount.h"
#include "ProjectHelpers.h"
#include "reader/ZRDReader.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QtEndian>

#include <cstring>
#include <exception>

namespace {

// Limit on block runners in flight, whatever the size of the pool. A small number keeps most of
// the queue in m_scheduledBlocks, where the next frame can still replace it.
constexpr int kMaxBlockRunners = 4;
constexpr int kBatchSize = 100;
// One GiB of available physical memory; at or below it, garbage starts to free vertex data.
constexpr qint64 kLowMemory = qint64(1) << 30;
constexpr int kRunnerPriority = 1;
// Deepest level of the tree: isUnder has 21 bits to share out at three per level, so none are left
// below level 7.
constexpr int kLastTreeLevel = 7;

// Layer types of a block file.
constexpr int kLayerX = 1;
constexpr int kLayerY = 2;
constexpr int kLayerZ = 3;
constexpr int kLayerRefl = 5;
constexpr int kLayerValid = 8;

constexpr uint kStatusRunning = 64;
constexpr uint kStatusReadError = 1024;

int poolSize()
{
    // Leaves one processor for the GUI thread, but a machine with a single processor still gets a
    // pool of one.
    return qMax(1, qvplatform::usableProcessorCount() - 1);
}

void checkGuiThread()
{
    // Without the application object, as when just a plain QCoreApplication exists, a wrong thread
    // is logged here instead. With no application at all there is no GUI thread to compare with,
    // and nothing is checked.
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        app->checkMainThread();
    } else if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qWarning() << "Qt3DPointCloudUpdater: called outside the GUI thread";
    }
}

// Writes through a byte pointer because the target is often unaligned: records are 19 bytes long,
// so the second one starts at byte 19.
void putFloat(char *out, float value)
{
    qToLittleEndian(value, out);
}

} // namespace

// --- loader -----------------------------------------------------------------

LoadScanRunner::LoadScanRunner()
{
    // The updater deletes the loader, either once its queued completion has been handled or in its
    // own destructor. It must outlive run, since computeScheduledScan finds it through sender().
    setAutoDelete(false);
}

LoadScanRunner::~LoadScanRunner()
{
    // Loaders deleted by the updater's destructor have not passed through computeScheduledScan, so
    // the link made in updateScan is undone here as well.
    CStatusAdapter::unlink(this);
}

// Every way out emits finished, also after a stop or an exception. Without it the loader would
// stay in m_runningLoaders, and updateScan would turn down each later request for the same scan.
void LoadScanRunner::run()
{
    try {
        if (isTryStop() || !m_index) {
            emit finished();
            return;
        }
        const QString path = m_index->getFilePath();
        // An index that already lists blocks is taken as it is, with neither a second read nor a
        // version check.
        if (m_index->getScanIDs().isEmpty()) {
            // The index is read only while its scan has no blocks, so no
            // other thread reads it meanwhile.
            if (!m_index->readZRDxXMLFile(path) || m_index->getZRDxVersion() != 1.0) {
                // Nothing is deleted: the data may come from a newer version,
                // and the level-of-detail job writes it again.
                qWarning() << "Scan can not be read or wrong version" << path;
                m_failed = true;
            }
        }
    } catch (const std::exception &e) {
        qWarning() << "LoadScanRunner::run"
                   << "Exception Catch" << e.what();
        m_failed = true;
    } catch (...) {
        qWarning() << "LoadScanRunner::run"
                   << "Exception Catch";
        m_failed = true;
    }
    emit finished();
}

// --- block runner -----------------------------------------------------------

UpdateBlockRunner::UpdateBlockRunner()
{
    setAutoDelete(false);
}

UpdateBlockRunner::~UpdateBlockRunner() = default;

// Returns one packed record per valid point, or an empty array when there is nothing to draw.
// Empty does not always mean an error: a file without an X layer position and a block without
// valid points both give an empty array and no error text. Just a failed open sets openFailed.
QByteArray UpdateBlockRunner::readVertexData(const QString &path, bool reflectance, bool color, QString *errorText,
                                             bool *openFailed)
{
    QList<int> types{kLayerX, kLayerY, kLayerZ, kLayerValid};
    if (reflectance) {
        types << kLayerRefl;
    }
    if (color) {
        types << kLayerColor;
    }
    zrd::ZRDReader reader{QString()};
    reader.setDataTypes(types);
    if (!reader.open(path)) {
        if (errorText) {
            *errorText = QStringLiteral("Error read: ") + path;
        }
        if (openFailed) {
            *openFailed = true;
        }
        return {};
    }
    // The position of the first X layer, number 0, selects the block that is read.
    int row = 0, col = 0;
    if (!reader.getBlockPosition(kLayerX, 0, row, col)) {
        return {};
    }
    std::shared_ptr<zrd::ScanLineBlock> block = reader.getZRDBlock(row, col);
    if (!block || block->X.empty()) {
        if (errorText) {
            *errorText = QStringLiteral(" Error: no SLB data");
        }
        return {};
    }
    const size_t n = block->X.total();
    // A layer of another size than X is not used: reading past its end
    // would take cells of no point.
    const bool validOk = block->valid.total() == n;
    // Colour wins over reflectance, so a block holding both is drawn in colour. A colour or
    // reflectance layer of the wrong size is merely ignored, whereas a wrong size in Y, Z or the
    // valid layer rejects the whole block below.
    const bool useColor = !block->color.empty() && block->color.total() == n;
    const bool useRefl = !useColor && !block->refl.empty() && block->refl.total() == n;
    // The loops below walk each layer through one raw pointer as a single run of n cells. That
    // holds just for matrices without gaps between their rows, hence the isContinuous tests.
    if (!validOk || block->Y.total() != n || block->Z.total() != n || !block->X.isContinuous() ||
        !block->Y.isContinuous() || !block->Z.isContinuous() || !block->valid.isContinuous() ||
        (useColor && !block->color.isContinuous()) || (useRefl && !block->refl.isContinuous())) {
        if (errorText) {
            *errorText = QStringLiteral(" Error: no SLB data");
        }
        return {};
    }
    const double *X = block->X.ptr<double>();
    const double *Y = block->Y.ptr<double>();
    const double *Z = block->Z.ptr<double>();
    const uchar *valid = block->valid.ptr<uchar>();
    // The containers keep colours in OpenCV's order, blue, green, red (as
    // the scan readers write them); the vertex record holds red, green, blue.
    const uchar *bgr = useColor ? block->color.ptr<uchar>() : nullptr;
    const uchar *refl = useRefl ? block->refl.ptr<uchar>() : nullptr;

    // Counting first lets the array be sized once and exactly: 3 valid cells out of 10 give 3 * 19
    // = 57 bytes.
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        count += valid[i] != 0 ? 1 : 0;
    }
    QByteArray data;
    if (count == 0) {
        return data;
    }
    data.resize(int(count * kPointRecordSize));
    char *out = data.data();
    for (size_t i = 0; i < n; ++i) {
        if (valid[i] == 0) {
            continue;
        }
        putFloat(out, float(X[i]));
        putFloat(out + 4, float(Y[i]));
        putFloat(out + 8, float(Z[i]));
        if (bgr) {
            out[12] = char(bgr[3 * i + 2]);
            out[13] = char(bgr[3 * i + 1]);
            out[14] = char(bgr[3 * i]);
        } else if (refl) {
            // Reflectance is drawn as grey, with the same value in all three channels; with
            // neither layer the point gets a fixed mid grey.
            out[12] = out[13] = out[14] = char(refl[i]);
        } else {
            out[12] = out[13] = out[14] = char(128);
        }
        // Stores the cell index, not the number of the record: with valid flags 0, 1, 1 the two
        // records carry 1 and 2. This lets a drawn point be traced back to its cell in the block
        // file. A float holds whole numbers exactly up to 16777216.
        putFloat(out + 15, float(i));
        out += kPointRecordSize;
    }
    return data;
}

// Runs on a pool thread while the block is in m_heldBlocks, which is what permits it to write the
// vertex data. As in the loader, finished is emitted on every path, because onBlockReady must
// release the block and free the runner's slot.
void UpdateBlockRunner::run()
{
    setErrorCode(kStatusRunning);
    try {
        if (m_block && !m_block->hasVertexData()) {
            // The hook is called on the worker thread too, before the file is opened.
            if (m_hook) {
                m_hook(m_block);
            }
            QString error;
            bool openFailed = false;
            const QByteArray data = readVertexData(m_block->getFilePath(), m_block->hasReflectance(),
                                                   m_block->hasColor(), &error, &openFailed);
            if (!error.isEmpty()) {
                qWarning() << "UpdateBlockRunner::run" << error;
            }
            if (openFailed) {
                setErrorCode(kStatusReadError);
            }
            // An empty result leaves the block without data, so a later frame that names the block
            // schedules it again.
            if (!data.isEmpty()) {
                m_block->setVertexData(data);
            }
        }
    } catch (const std::exception &e) {
        qWarning() << "UpdateBlockRunner::run"
                   << "Exception Catch" << e.what();
    } catch (...) {
        qWarning() << "UpdateBlockRunner::run"
                   << "Exception Catch";
    }
    emit finished();
}

// --- updater ----------------------------------------------------------------

Qt3DPointCloudUpdater::Qt3DPointCloudUpdater(QObject *parent)
    : QObject(parent), m_blockTasks(poolSize()), m_loadTasks(poolSize())
{
    // Qt needs these shared pointer types registered before a queued connection can carry them as
    // arguments.
    qRegisterMetaType<std::shared_ptr<Element>>("sptr_<Element>");
    qRegisterMetaType<std::shared_ptr<ElementScan>>("sptr_<ElementScan>");
    qRegisterMetaType<std::shared_ptr<FrameBlockUpdate>>("sptr_<FrameBlockUpdate>");
}

Qt3DPointCloudUpdater::~Qt3DPointCloudUpdater()
{
    qDebug() << "Qt3DPointCloudUpdater::~Qt3DPointCloudUpdater";
    // The order matters: ask for a stop, wait until both pools are idle, and then delete. Deleting
    // a runner earlier would pull it away from under its task, and an orphan block may still be
    // written to by its runner.
    setTryStop(true);
    waitForPools();
    // Completions not delivered any more: the runners have ended.
    qDeleteAll(m_runningBlockRunners);
    qDeleteAll(m_runningLoaders);
    // Orphans were taken out of their tree in removeScan and have no parent left to delete them.
    qDeleteAll(m_orphanBlocks);
    m_runningBlockRunners.clear();
    m_runningLoaders.clear();
}

void Qt3DPointCloudUpdater::waitForPools()
{
    m_blockTasks.wait();
    m_loadTasks.wait();
}

// The task captures the bare pointer, so the runner must stay alive until its run has returned.
void Qt3DPointCloudUpdater::start(cv::CodingTasks &tasks, QRunnable *runner)
{
    tasks.start([runner] { runner->run(); }, kRunnerPriority);
}

// With no worker threads, nothing else would carry out the started tasks, so the caller waits on
// the pool itself. Callers release m_mutex first, so that it is not held during that work.
void Qt3DPointCloudUpdater::runUnstarted(cv::CodingTasks &tasks)
{
    if (tasks.threadCount() == 0) {
        tasks.wait();
    }
}

void Qt3DPointCloudUpdater::updateScan(std::shared_ptr<ElementScan> scan)
{
    checkGuiThread();
    if (!scan) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    auto it = m_blockRegistry.find(scan);
    if (it != m_blockRegistry.end() && !it->second.isEmpty()) {
        return;
    }
    // One loader per scan at a time: a second would build its blocks twice.
    for (LoadScanRunner *loader : qAsConst(m_runningLoaders)) {
        // A withdrawn loader does not count: its result will be dropped, so a scan that was
        // removed and then added again needs a new one.
        if (loader->getScan() == scan && !loader->isWithdrawn()) {
            return;
        }
    }
    auto *loader = new LoadScanRunner();
    loader->setScan(scan);
    loader->setIndex(scan->getLODContainer());
    CStatusAdapter::link(this, loader);
    m_runningLoaders.append(loader);
    // The queued connection brings the completion to the updater's thread, where the block
    // entities are created, instead of running the slot on the worker.
    connect(loader, &LoadScanRunner::finished, this, &Qt3DPointCloudUpdater::computeScheduledScan,
            Qt::QueuedConnection);
    start(m_loadTasks, loader);
    lock.unlock();
    runUnstarted(m_loadTasks);
}

// The caller holds m_mutex. Prepending keeps the newest block first, an order getSuperBlock
// depends on.
void Qt3DPointCloudUpdater::registerBlock(const std::shared_ptr<ElementScan> &scan, Qt3DPointCloudBlockEntity *block)
{
    m_blockRegistry[scan].prepend(block);
}

void Qt3DPointCloudUpdater::computeScheduledScan()
{
    auto *loader = qobject_cast<LoadScanRunner *>(sender());
    if (!loader) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    // The loader's place in this list marks its result as pending. If it is no longer there, the
    // completion has been dealt with and is ignored.
    if (!m_runningLoaders.removeOne(loader)) {
        return;
    }
    // Scan, index and flags are copied out before the loader is given up for deletion.
    std::shared_ptr<ElementScan> scan = loader->getScan();
    std::shared_ptr<zrd::ZRDx> index = loader->getIndex();
    const bool failed = loader->hasFailed();
    const bool withdrawn = loader->isWithdrawn();
    CStatusAdapter::unlink(loader);
    loader->deleteLater();
    if (withdrawn || !scan || !index) {
        return;
    }
    if (failed) {
        // The loader never writes the scan; its reference is cleared here,
        // unless the scan has been given another index meanwhile.
        if (scan->getLODContainer() == index) {
            scan->setLODContainer(nullptr);
        }
        return;
    }
    // Checked again because time has passed since updateScan looked; registering a second set
    // would give the scan its blocks twice.
    auto existing = m_blockRegistry.find(scan);
    if (existing != m_blockRegistry.end() && !existing->second.isEmpty()) {
        return;
    }
    const QList<qint64> ids = index->getScanIDs();
    if (ids.isEmpty()) {
        return;
    }
    const QList<double> sizes = index->getScanCubeSizes();
    const QList<cv::Mat_<double>> motions = index->getScanMotions(cv::Mat_<double>::eye(4, 4));
    // The three lists are read in parallel by position, so differing lengths would pair a block
    // with the wrong size or motion, or read past an end.
    if (sizes.size() != ids.size() || motions.size() != ids.size()) {
        qWarning() << "Qt3DPointCloudUpdater::computeScheduledScan"
                   << "Error: index lists" << ids.size() << "blocks with" << sizes.size() << "cube sizes and"
                   << motions.size() << "motions";
        return;
    }

    // Per level the blocks, the one created last first.
    std::map<int, QList<Qt3DPointCloudBlockEntity *>> byLevel;
    int created = 0;
    for (int i = 0; i < ids.size() && !isTryStop(); ++i) {
        const qint64 id = ids.at(i);
        auto *block = new Qt3DPointCloudBlockEntity(nullptr);
        // Stays disabled until updateMesh attaches its first mesh.
        block->setEnabled(false);
        block->setBlockID(id);
        block->setLODIndex(index);
        block->setCubeSize(sizes.at(i));
        block->setPointCount(index->getPointCount(id));
        block->setLevel(index->getLevelOfDetail(id));
        const cv::Mat_<double> &m = motions.at(i);
        // The fourth column of the motion is the block's translation. A matrix too small to have
        // one leaves the position at zero.
        if (m.rows >= 3 && m.cols >= 4) {
            block->setExactPosition(cv::Vec3d(m(0, 3), m(1, 3), m(2, 3)));
        }
        block->setFilePath(index->getScanFilePath(id));
        block->setLayers(index->hasDataType(id, kLayerRefl), index->hasDataType(id, kLayerColor));
        block->setMaterial(m_material);
        registerBlock(scan, block);
        byLevel[block->getLevel()].prepend(block);
        ++created;
    }
    // Tested with count first, because operator[] on the map would add an empty entry for level 0.
    const int superBlocks = byLevel.count(0) ? byLevel[0].size() : 0;
    qDebug() << "Number of LOD - scans: " << created;
    qDebug() << "Number of SuperBlocks: " << superBlocks;
    // The warning covers a missing root as well as several. With none, no tree is built, but the
    // blocks stay registered and insertScan is still emitted.
    if (superBlocks != 1) {
        qWarning() << "Error: We have more than one superBlock: " << superBlocks;
    }
    if (superBlocks > 0) {
        // Of several level 0 blocks the one created last becomes the root. getSuperBlock returns
        // the same one, since the registry is newest first too.
        Qt3DPointCloudBlockEntity *root = byLevel[0].first();
        // Goes from coarse to fine because addChildLOD can place a block just below a parent that
        // is already in the tree.
        for (int level = 1; level <= kLastTreeLevel; ++level) {
            auto it = byLevel.find(level);
            if (it == byLevel.end()) {
                continue;
            }
            for (Qt3DPointCloudBlockEntity *block : qAsConst(it->second)) {
                if (!root->addChildLOD(block)) {
                    const quint64 id = quint64(block->getBlockID());
                    char bytes[8];
                    std::memcpy(bytes, &id, sizeof bytes);
                    qWarning() << " ++ In " << cv::bits2QString(bytes, 64) << "LOD: " << level
                               << " ++ ERROR: Could not be inserted in the hierarchy from superblock";
                }
            }
        }
    }
    // Released before the signal: a directly connected slot may call getBlocks or getSuperBlock,
    // which lock m_mutex themselves.
    lock.unlock();
    emit insertScan(scan);
}

// The list is a copy, but its pointers are not guarded: removeScan deletes the blocks, so the list
// must not be kept beyond that.
QList<Qt3DPointCloudBlockEntity *> Qt3DPointCloudUpdater::getBlocks(const std::shared_ptr<ElementScan> &scan)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_blockRegistry.find(scan);
    return it == m_blockRegistry.end() ? QList<Qt3DPointCloudBlockEntity *>() : it->second;
}

Qt3DPointCloudBlockEntity *Qt3DPointCloudUpdater::getSuperBlock(const std::shared_ptr<ElementScan> &scan)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_blockRegistry.find(scan);
    if (it == m_blockRegistry.end()) {
        return nullptr;
    }
    for (Qt3DPointCloudBlockEntity *block : qAsConst(it->second)) {
        if (block->getLevel() == 0) {
            return block;
        }
    }
    return nullptr;
}

void Qt3DPointCloudUpdater::updateFrame(std::shared_ptr<FrameBlockUpdate> update)
{
    checkGuiThread();
    if (!update) {
        return;
    }
    // Runs before anything is sorted, and is given the frame so that the blocks wanted now keep
    // their data.
    garbage(update);
    auto loaded = std::make_shared<FrameBlockUpdate>();
    // Ascending cube size; among equal sizes the block that came later in
    // the frame first, so the largest end holds the coarsest block that
    // came first.
    std::multimap<double, Qt3DPointCloudBlockEntity *> bySize;
    QSet<Qt3DPointCloudBlockEntity *> seen;
    for (const auto &b : update->blocks) {
        Qt3DPointCloudBlockEntity *block = b.data();
        // A removed scan's block reads null; a held block is still being
        // read and will be reported by its runner; a block named twice is
        // scheduled once.
        if (!block || m_heldBlocks.contains(block) || seen.contains(block)) {
            continue;
        }
        seen.insert(block);
        if (block->hasVertexData()) {
            loaded->blocks.append(block);
        } else {
            // The hint puts a new block in front of those of equal size. Blocks A, B and C with
            // sizes 4, 8 and 8 end up as A, C, B; runners take from the back, so they start B,
            // then C, then A.
            bySize.emplace_hint(bySize.lower_bound(block->getCubeSize()), block->getCubeSize(), block);
        }
    }
    if (!loaded->blocks.isEmpty()) {
        emit frameUpdate(loaded);
    }
    {
        QMutexLocker lock(&m_mutex);
        // The new frame replaces the old queue. Blocks that were waiting but are not named again
        // are dropped, while those already being read carry on.
        m_scheduledBlocks.clear();
        for (const auto &kv : bySize) {
            m_scheduledBlocks.append(kv.second);
        }
    }
    startScheduledRunners();
}

// Fills the free runner slots from the back of the queue. It is called for a new frame and again
// after each completion, which keeps reading going without a thread of its own.
void Qt3DPointCloudUpdater::startScheduledRunners()
{
    QMutexLocker lock(&m_mutex);
    if (isTryStop()) {
        // After a stop the registry is emptied too, so getBlocks and getSuperBlock find nothing
        // from then on.
        m_blockRegistry.clear();
        m_scheduledBlocks.clear();
        qDebug() << "Qt3DPointCloudUpdater::startScheduledRunners"
                 << " Stop requested";
        return;
    }
    while (!m_scheduledBlocks.isEmpty() && m_runningBlockRunners.size() < kMaxBlockRunners) {
        Qt3DPointCloudBlockEntity *block = m_scheduledBlocks.takeLast();
        if (m_heldBlocks.contains(block)) {
            continue;
        }
        auto *runner = new UpdateBlockRunner();
        runner->setBlock(block);
        runner->setHook(m_hook);
        // Marked as held before the task starts, so that there is no moment at which a runner
        // works on an unmarked block.
        m_heldBlocks.insert(block);
        m_runningBlockRunners.append(runner);
        connect(runner, &UpdateBlockRunner::finished, this, &Qt3DPointCloudUpdater::onBlockReady,
                Qt::QueuedConnection);
        start(m_blockTasks, runner);
    }
    lock.unlock();
    runUnstarted(m_blockTasks);
}

// Releases the block, then either starts more reading or reports what has been gathered. A block
// whose read gave no data is reported as well.
void Qt3DPointCloudUpdater::onBlockReady()
{
    checkGuiThread();
    auto *runner = qobject_cast<UpdateBlockRunner *>(sender());
    if (!runner) {
        return;
    }
    disconnect(runner, &UpdateBlockRunner::finished, this, &Qt3DPointCloudUpdater::onBlockReady);
    if (runner->hasError()) {
        qWarning() << "Qt3DPointCloudUpdater::onBlockReady"
                   << "Error: " << qvdefs::jobStatus2QString(runner->getErrorCode());
    }
    Qt3DPointCloudBlockEntity *block = runner->getBlock();
    {
        QMutexLocker lock(&m_mutex);
        m_runningBlockRunners.removeOne(runner);
    }
    m_heldBlocks.remove(block);
    // The runner may still be returning from its emission; it goes once
    // control is back in the event loop.
    runner->deleteLater();
    // removeScan could not delete this block while it was being read, so it is deleted now and not
    // reported.
    if (m_orphanBlocks.remove(block)) {
        // Its scan was removed while it was read.
        delete block;
    } else if (block) {
        m_readyBlocks.append(block);
    }

    // Gathering goes on while work remains and at most 100 blocks are ready, so the 101st triggers
    // an update. A frame of 250 unread blocks is reported as 101, 101 and 48, the last when queue
    // and runners are both empty.
    if (m_readyBlocks.size() <= kBatchSize && (!m_scheduledBlocks.isEmpty() || !m_runningBlockRunners.isEmpty())) {
        startScheduledRunners();
        return;
    }
    if (!m_readyBlocks.isEmpty()) {
        auto update = std::make_shared<FrameBlockUpdate>();
        for (Qt3DPointCloudBlockEntity *b : qAsConst(m_readyBlocks)) {
            update->blocks.append(b);
        }
        // Emptied before the signal, so that a slot leading back into the updater does not meet
        // the same batch again.
        m_readyBlocks.clear();
        emit frameUpdate(update);
    }
    // Reporting a full batch does not end the frame: blocks may still be queued, and a slot is
    // free.
    startScheduledRunners();
}

// Frees the vertex data of every registered block that is neither in the given frame nor held, not
// just enough to get above the limit. The blocks keep their place in the tree and can be read
// again. A null update protects no blocks but the held ones.
QList<Qt3DPointCloudBlockEntity *> Qt3DPointCloudUpdater::garbage(std::shared_ptr<FrameBlockUpdate> update)
{
    QList<Qt3DPointCloudBlockEntity *> freed;
    const qint64 avail = processmem::availablePhysicalMemory();
    if (avail > kLowMemory) {
        return freed;
    }
    TicTocHelper timer(QStringLiteral("Qt3DPointCloudUpdater::garbage"));
    QSet<Qt3DPointCloudBlockEntity *> inFrame;
    if (update) {
        for (const auto &b : update->blocks) {
            if (b) {
                inFrame.insert(b.data());
            }
        }
    }
    for (const auto &kv : m_blockRegistry) {
        for (Qt3DPointCloudBlockEntity *block : kv.second) {
            // The order counts here too: a held block is skipped before its data is looked at.
            if (inFrame.contains(block) || m_heldBlocks.contains(block) || !block->hasVertexData()) {
                continue;
            }
            block->clearVertexData();
            freed.append(block);
        }
    }
    if (!freed.isEmpty()) {
        auto out = std::make_shared<FrameBlockUpdate>();
        for (Qt3DPointCloudBlockEntity *b : qAsConst(freed)) {
            out->blocks.append(b);
        }
        // A mesh buffer shares the bytes just cleared, so memory is regained once the receiver
        // calls updateMesh on these blocks and their meshes are destroyed.
        emit frameUpdate(out);
    }
    timer.setText(QStringLiteral("%1 GarbageBlocks: %2")
                      .arg(QStringLiteral("Qt3DPointCloudUpdater::garbage"))
                      .arg(freed.size()));
    return freed;
}

void Qt3DPointCloudUpdater::removeScan(const std::shared_ptr<ElementScan> &scan)
{
    checkGuiThread();
    if (!scan) {
        return;
    }
    QList<Qt3DPointCloudBlockEntity *> blocks;
    {
        QMutexLocker lock(&m_mutex);
        for (LoadScanRunner *loader : qAsConst(m_runningLoaders)) {
            if (loader->getScan() == scan) {
                // The loader cannot be deleted while it may be running. It stays in the list, and
                // computeScheduledScan discards its result.
                loader->withdraw();
            }
        }
        auto it = m_blockRegistry.find(scan);
        if (it != m_blockRegistry.end()) {
            blocks = it->second;
            m_blockRegistry.erase(it);
        }
        const QSet<Qt3DPointCloudBlockEntity *> gone(blocks.begin(), blocks.end());
        // True for a block that is going, despite the name, so remove_if drops exactly the blocks
        // of this scan. Both lists hold bare pointers, which would dangle after the deletions
        // below.
        auto notGone = [&gone](Qt3DPointCloudBlockEntity *b) { return gone.contains(b); };
        m_scheduledBlocks.erase(std::remove_if(m_scheduledBlocks.begin(), m_scheduledBlocks.end(), notGone),
                                m_scheduledBlocks.end());
        m_readyBlocks.erase(std::remove_if(m_readyBlocks.begin(), m_readyBlocks.end(), notGone),
                            m_readyBlocks.end());
    }
    // Take every block out of its tree first, so that deleting one never
    // deletes another (held) block below it.
    for (Qt3DPointCloudBlockEntity *block : qAsConst(blocks)) {
        // The cast selects the QNode overload; a bare nullptr would be ambiguous.
        block->setParent(static_cast<Qt3DCore::QNode *>(nullptr));
    }
    for (Qt3DPointCloudBlockEntity *block : qAsConst(blocks)) {
        // A runner still uses this block, so it is handed to onBlockReady, which deletes it when
        // the completion arrives.
        if (m_heldBlocks.contains(block)) {
            m_orphanBlocks.insert(block);
        } else {
            delete block;
        }
    }
}
