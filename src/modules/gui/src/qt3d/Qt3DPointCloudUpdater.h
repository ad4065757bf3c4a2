#pragma once

#include "mvc/ScanMetaType.h"
#include "parallel/CodingTasks.h"
#include "qt3d/Qt3DPointCloudMesh.h"
#include "status/CStatusAdapter.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QSet>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class ElementScan;
class QColorizedPointCloudMaterial;

namespace zrd {
class ZRDx;
}

// Reads a scan's level-of-detail block index on a loader thread. It gets
// the index when it is made and never writes the scan: when the index
// cannot be read (or is not version 1.0) it reports the failure, and the
// GUI thread clears the scan's reference.
class LoadScanRunner : public QObject, public QRunnable, public CStatusAdapter
{
    Q_OBJECT
public:
    LoadScanRunner();
    ~LoadScanRunner() override;

    virtual std::shared_ptr<ElementScan> getScan() const { return m_scan; }
    virtual void setScan(std::shared_ptr<ElementScan> scan) { m_scan = std::move(scan); }

    void setIndex(std::shared_ptr<zrd::ZRDx> index) { m_index = std::move(index); }
    std::shared_ptr<zrd::ZRDx> getIndex() const { return m_index; }
    // Set by run() when the index could not be read; read after finished().
    bool hasFailed() const { return m_failed.load(); }
    // The scan was removed while the runner ran: its blocks are not built.
    bool isWithdrawn() const { return m_withdrawn; }
    void withdraw() { m_withdrawn = true; }

    void run() override;

signals:
    void finished();

private:
    std::shared_ptr<ElementScan> m_scan;
    std::shared_ptr<zrd::ZRDx> m_index;
    std::atomic<bool> m_failed{false};
    bool m_withdrawn = false; // GUI thread only
};

// Reads one block file and builds the block's vertex records on a block
// thread. It reads only the block's file path and layer flags, which never
// change, and sets the block's vertex data once at its end.
class UpdateBlockRunner : public QObject, public QRunnable, public CStatusAdapter
{
    Q_OBJECT
public:
    UpdateBlockRunner();
    ~UpdateBlockRunner() override;

    virtual Qt3DPointCloudBlockEntity *getBlock() const { return m_block; }
    virtual void setBlock(Qt3DPointCloudBlockEntity *block) { m_block = block; }

    // Called on the block thread before the file is read (tests hold a
    // runner there).
    void setHook(std::function<void(Qt3DPointCloudBlockEntity *)> hook) { m_hook = std::move(hook); }

    void run() override;

    // The vertex records of a block file's valid cells: position relative
    // to the block, colour (else reflectance three times, else grey 128),
    // cell index. Empty (errorText set) when the file does not open or
    // holds no decodable block.
    static QByteArray readVertexData(const QString &path, bool reflectance, bool color, QString *errorText,
                                     bool *openFailed);

signals:
    void finished();

private:
    Qt3DPointCloudBlockEntity *m_block = nullptr;
    std::function<void(Qt3DPointCloudBlockEntity *)> m_hook;
};

// The loading side of the level-of-detail point cloud: builds each scan's
// block tree from its block index on a loader pool, loads the vertex data
// of the blocks a frame names on a block pool (at most four at a time,
// coarsest first), hands loaded blocks back in batches and frees the data
// of blocks outside the frame when memory runs low. Lives on the GUI thread.
//
// A block a runner holds is not given to a second runner, not freed and not
// read here until that runner's completion has arrived; a removed scan's
// held blocks are deleted only then.
class Qt3DPointCloudUpdater : public QObject, public CStatusAdapter
{
    Q_OBJECT
public:
    explicit Qt3DPointCloudUpdater(QObject *parent = nullptr);
    ~Qt3DPointCloudUpdater() override;

    void startScheduledRunners();
    Qt3DPointCloudBlockEntity *getSuperBlock(const std::shared_ptr<ElementScan> &scan);

    // Withdraws the scan from the updater: its loader's result is dropped,
    // its blocks leave the registry, the schedule and the ready batch and
    // are taken out of their tree; blocks no runner holds are deleted at
    // once, held ones when their runner has ended.
    void removeScan(const std::shared_ptr<ElementScan> &scan);

    // The material every block made here draws with.
    void setPointCloudMaterial(QColorizedPointCloudMaterial *material) { m_material = material; }

    // Blocks of the scan in registry order (the block created last first).
    QList<Qt3DPointCloudBlockEntity *> getBlocks(const std::shared_ptr<ElementScan> &scan);
    int runningBlockRunnerCount() const { return m_runningBlockRunners.size(); }
    int runningLoaderCount() const { return m_runningLoaders.size(); }
    int scheduledBlockCount() const { return m_scheduledBlocks.size(); }
    int readyBlockCount() const { return m_readyBlocks.size(); }
    bool isHeld(Qt3DPointCloudBlockEntity *block) const { return m_heldBlocks.contains(block); }
    // Waits until every loader and block runner started has run (runs no
    // events).
    void waitForPools();
    // Called by every block runner on its thread before it reads.
    void setBlockRunnerHook(std::function<void(Qt3DPointCloudBlockEntity *)> hook) { m_hook = std::move(hook); }

signals:
    void insertScan(std::shared_ptr<ElementScan> scan);
    void frameUpdate(std::shared_ptr<FrameBlockUpdate> update);

public slots:
    void updateScan(std::shared_ptr<ElementScan> scan);
    void updateFrame(std::shared_ptr<FrameBlockUpdate> update);
    void computeScheduledScan();
    void onBlockReady();
    QList<Qt3DPointCloudBlockEntity *> garbage(std::shared_ptr<FrameBlockUpdate> update);

private:
    void registerBlock(const std::shared_ptr<ElementScan> &scan, Qt3DPointCloudBlockEntity *block);

    // Starts runner on tasks. Unless a thread of tasks took it, the runner
    // runs on the calling thread in runUnstarted(), once m_mutex is free: the
    // system started none of the threads.
    static void start(cv::CodingTasks &tasks, QRunnable *runner);
    static void runUnstarted(cv::CodingTasks &tasks);

    // Threads of their own: a thread the system refuses is left out.
    cv::CodingTasks m_blockTasks;
    cv::CodingTasks m_loadTasks;
    QMutex m_mutex;
    QList<UpdateBlockRunner *> m_runningBlockRunners;
    QList<LoadScanRunner *> m_runningLoaders;
    QList<Qt3DPointCloudBlockEntity *> m_scheduledBlocks;
    // Per scan (ordered by its address) its blocks, the block created last
    // first.
    std::map<std::shared_ptr<ElementScan>, QList<Qt3DPointCloudBlockEntity *>> m_blockRegistry;
    QList<Qt3DPointCloudBlockEntity *> m_readyBlocks;
    // Blocks a runner holds, and those of them whose scan was removed.
    QSet<Qt3DPointCloudBlockEntity *> m_heldBlocks;
    QSet<Qt3DPointCloudBlockEntity *> m_orphanBlocks;
    QPointer<QColorizedPointCloudMaterial> m_material;
    std::function<void(Qt3DPointCloudBlockEntity *)> m_hook;
};
