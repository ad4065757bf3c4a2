#pragma once

#include "status/CStatusAdapter.h"

#include <QObject>
#include <QRunnable>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <atomic>
#include <mutex>
#include <vector>

class DynamicPointBuffer;
class ElementScan;
namespace zrd {
class ZRDReader;
}

// Unmaps the per-point arrays of the level-of-detail build.
struct LodArrayUnmap {
    size_t bytes = 0;
    void operator()(void *p) const;
};

// Turns one converted scan into level-of-detail data for the 3D view: every
// valid point of the top cube (edge cube size, centred on the origin of the
// container's coordinates, see getCentre) is sorted into a hierarchy of
// Morton-keyed cubes,
// coarse levels holding at most one point per sub-cell, and the points of
// seven rows around the scan's middle row are collected as the slice. Both
// are written as containers with a block index beside the project's scan
// index ("LevelOfDetail/<scan uuid>"), and the index is attached to the
// scan.
//
// A point's block depends only on the points before it that share one of
// its sub-cells, so the points are split by the block of the partition
// level that holds them and each part is sorted on its own core, in scan
// order; the parts' choices are then merged by scan order into exactly the
// blocks one pass over all points gives. A point whose sub-cell of a coarser
// level reaches into another part (a rounding at a part's border) joins the
// two parts into one.
//
// At most a chunk of points is held at once: a scan of more samples is
// counted in a first read and then built in groups of whole parts, each
// read again from the container blocks that hold its points. The blocks of the partition level and
// below lie in one part and are written with their group; the coarser
// blocks, shared by parts, keep their points (one per sub-cell) until the
// last group and are written then. The block files are written on all
// cores without a sync each, those of a part as soon as the part is sorted,
// beside the parts still sorted; the file system is synced once before the
// index is saved. The outcome is the adapter's error code:
// STATUSERROR_NONE when done, STATUSERROR_LOAD when reading or writing
// failed, JOB_INTERRUPTED after a stop before writing.
class LODScanRunner : public QObject, public QRunnable, public CStatusAdapter
{
    Q_OBJECT
public:
    LODScanRunner();
    ~LODScanRunner() override;

    virtual std::shared_ptr<ElementScan> getScan() const { return m_scan; }
    virtual void setScan(std::shared_ptr<ElementScan> scan) { m_scan = std::move(scan); }
    virtual double getCubeSize() const { return m_cubeSize; }
    virtual void setCubeSize(double size) { m_cubeSize = size; }
    virtual double getQuanti() const { return m_quanti; }
    virtual void setQuanti(double step) { m_quanti = step; }

    void run() override;
    // After run(): whether it failed for want of memory.
    bool outOfMemory() const { return m_outOfMemory.load(); }

    // Reads the scan once: the slice, the points outside the top cube, the
    // points of each part and the groups they are built in; the points
    // themselves when the scan's samples fit one chunk. False when the
    // container cannot be opened or a buffer ran out of memory.
    bool computeBlockBuffers(std::shared_ptr<ElementScan> scan, double cubeSize);
    // Sorts the points into blocks group after group (reading again a group
    // the first read did not hold) and writes the block files, then builds,
    // saves and attaches the block index. False (nothing attached) after a
    // stop, a read or a block file that failed or an index that could not be
    // saved.
    bool createCachedDataStruct(std::shared_ptr<ElementScan> scan);
    // Writes the slice file ("Slice.zrd").
    bool writeSliceFile(std::shared_ptr<ElementScan> scan);
    // One container with one block of max(1, ceil(n / 256)) rows of 256
    // samples holding the n points; reflectance and colour when given.
    static bool writeBlockFile(const QString &path, double quanti, int n, const double *X, const double *Y,
                               const double *Z, const uchar *reflectance, const uchar *color);

    // The scan's level-of-detail folder: "<index folder>/LevelOfDetail/<uuid>".
    static QString lodFolder(const std::shared_ptr<ElementScan> &scan);
    // Levels below the top cube for a top cube edge (7 for 256).
    static int levelCount(double cubeSize);
    // Points of the last computeBlockBuffers that were valid but outside the
    // top cube.
    qint64 getOutsidePoints() const { return m_outside; }
    // Where the last computeBlockBuffers centred the top cube, in container
    // coordinates: the origin, unless the scan's points do not lie around
    // it (a file that holds world coordinates under an identity header).
    // The top cube then holds fewer than half of the valid points and their
    // mean lies outside it, and it is centred on that mean, rounded to whole
    // finest cube edges, so that the 3D view shows the scan. The blocks'
    // motions carry the shift; their keys and sub-cells are those of the
    // cube as if centred on the origin.
    void getCentre(double &x, double &y, double &z) const
    {
        x = m_centre[0];
        y = m_centre[1];
        z = m_centre[2];
    }
    int getBlockCount() const { return int(m_table.size()); }
    // Level whose blocks split the points into parts built in parallel
    // (5 by default); 0 builds all points in one pass.
    void setPartitionLevel(int level) { m_partitionLevel = level; }
    // Parts the last computeBlockBuffers used (1: one pass).
    int getPartCount() const { return m_parts; }
    // Points held at once (about 40 bytes each while they are sorted into
    // blocks). A scan of more samples is built in groups of parts.
    void setChunkPoints(size_t points) { m_chunkPoints = std::max<size_t>(1, points); }
    size_t getChunkPoints() const { return m_chunkPoints; }
    // Groups of parts the last computeBlockBuffers planned (0 for a scan
    // without points in the cube).
    int getGroupCount() const { return int(m_groupPoints.size()); }

    // Per-point arrays, mapped with large pages: a scan of 20 M points takes
    // about a gigabyte, and touching it in small pages costs more than
    // sorting it.
    using Unmap = LodArrayUnmap;
    template <typename T>
    using Array = std::unique_ptr<T[], LodArrayUnmap>;

private:
    struct FirstRead;

    // Frees the block table and the point arrays of the last build.
    void releasePointBuffers();
    // Reads the points of the cube whose part is in group into the point
    // arrays, in scan order, with their indices among all points of the cube
    // in m_global. Group -1 is the first read: it fills the slice and the
    // counts of first, and keeps every point when m_held.
    bool readPoints(zrd::ZRDReader &reader, int group, FirstRead *first);

    // A point as the build sorts it and writes it to its block: in one
    // record, so that the points of a block, scattered over those of its
    // part, are each found in one place in memory. Reflectance and colour
    // are 0 where the scan has none.
    struct PointRecord {
        double x, y, z;
        std::uint32_t code; // Morton code of the finest cell (21 bits: 7 a axis)
        uchar refl;
        uchar color[3];
    };
    static_assert(sizeof(PointRecord) == 32, "two records a cache line");

    struct Block {
        quint64 key = 0;
        int level = 0;
        double originX = 0.0, originY = 0.0, originZ = 0.0;
        double cellSize = 0.0;
        qint64 first = -1;   // scan-order index of its first point
        size_t count = 0;
    };

    static bool writeBlockFile(const QString &path, float version, double quanti, int n, const double *X,
                               const double *Y, const double *Z, const uchar *reflectance, const uchar *color);

    std::shared_ptr<ElementScan> m_scan;
    double m_cubeSize = 256.0;
    double m_quanti = 0.001;
    // The blocks in the order the index lists them; the points of the cube
    // (of one group) in scan order and, read in groups, their indices among
    // all points of the cube.
    std::vector<Block> m_table;
    Array<PointRecord> m_points;
    Array<std::uint32_t> m_global;
    // The points of each part in scan order, ordered by block within the
    // part once it is sorted.
    Array<std::uint32_t> m_order;
    size_t m_count = 0;
    // The build between the first read and the blocks: the container, the
    // part of each region of the partition level (its lowest region), the
    // group of each part and the points of each group.
    QString m_path;
    int m_rows = 0, m_cols = 0;
    double m_buildCube = 256.0;
    int m_level = 0;
    std::vector<std::uint32_t> m_partOf;
    std::vector<int> m_groupOf;
    std::vector<size_t> m_groupPoints;
    // A scan built in groups: the container's blocks in the order the
    // first read met them, with their points in the cube and the groups
    // those points are built in.
    struct WalkBlock {
        int row = 0, col = 0;
        size_t inside = 0;
        std::vector<int> groups;
    };
    std::vector<WalkBlock> m_walk;
    bool m_held = false;
    size_t m_chunkPoints = size_t(24) << 20;
    bool m_hasRefl = false;
    bool m_hasColor = false;
    std::shared_ptr<DynamicPointBuffer> m_slice;
    qint64 m_outside = 0;
    double m_centre[3] = {0.0, 0.0, 0.0};
    int m_partitionLevel = 5;
    int m_parts = 0;
    // The first file the level-of-detail step could not write and why;
    // block writers on several threads may fail at once.
    void noteWriteError(const QString &file, const QString &reason);
    std::mutex m_writeErrorMutex;
    QString m_writeError;
    std::atomic<bool> m_outOfMemory{false};
};
