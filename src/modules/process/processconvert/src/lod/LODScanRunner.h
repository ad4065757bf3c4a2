#pragma once

#include "status/CStatusAdapter.h"

#include <QHash>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <memory>

class DynamicLODPointBuffer;
class DynamicPointBuffer;
class ElementScan;

// Turns one converted scan into level-of-detail data for the 3D view: every
// valid point of the top cube (edge cube size, centred on the origin of the
// container's coordinates) is sorted into a hierarchy of Morton-keyed cubes,
// coarse levels holding at most one point per sub-cell, and the points of
// seven rows around the scan's middle row are collected as the slice. Both
// are written as containers with a block index beside the project's scan
// index ("LevelOfDetail/<scan uuid>"), and the index is attached to the
// scan. The outcome is the adapter's error code: STATUSERROR_NONE when
// done, STATUSERROR_LOAD when reading or writing failed, JOB_INTERRUPTED
// after a stop before writing.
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

    // Builds the blocks and the slice in memory. False when the container
    // cannot be opened or a point buffer ran out of memory.
    bool computeBlockBuffers(std::shared_ptr<ElementScan> scan, double cubeSize);
    // Writes the block files, then builds, saves and attaches the block
    // index. False (nothing attached) after a stop, a block file that could
    // not be written or an index that could not be saved.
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
    int getBlockCount() const { return m_blocks.size(); }

private:
    static bool writeBlockFile(const QString &path, float version, double quanti, int n, const double *X,
                               const double *Y, const double *Z, const uchar *reflectance, const uchar *color);

    std::shared_ptr<ElementScan> m_scan;
    double m_cubeSize = 256.0;
    double m_quanti = 0.001;
    QHash<quint64, std::shared_ptr<DynamicLODPointBuffer>> m_blocks;
    std::shared_ptr<DynamicPointBuffer> m_slice;
    qint64 m_outside = 0;
};
