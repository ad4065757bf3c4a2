#pragma once

#include "qt3d/QColorizedPointCloudMaterial.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector3D>
#include <Qt3DCore/QEntity>
#include <Qt3DRender/QGeometryRenderer>
#include <opencv2/core.hpp>

#include <memory>

namespace zrd {
class ZRDx;
}
namespace Qt3DRender {
class QAttribute;
class QBuffer;
class QGeometry;
} // namespace Qt3DRender
namespace Qt3DExtrasQV {
class Qt3DObjectBuffer;
}

class ElementScan;

// Bytes of one vertex record: position (3 floats), colour (3 bytes) and the
// point's cell index in its block file (1 float), packed, little-endian.
constexpr int kPointRecordSize = 19;

// Point primitives over one interleaved vertex buffer of 19-byte records.
class Qt3DPointCloudMesh : public Qt3DRender::QGeometryRenderer
{
    Q_OBJECT
public:
    explicit Qt3DPointCloudMesh(Qt3DCore::QNode *parent = nullptr);

    // Builds the geometry over the data; a trailing partial record is not
    // drawn.
    void setVertexData(const QByteArray &data);

    Qt3DRender::QBuffer *vertexBuffer() const { return m_buffer; }

private:
    Qt3DRender::QGeometry *m_geometry = nullptr;
    Qt3DRender::QBuffer *m_buffer = nullptr;
    Qt3DRender::QAttribute *m_position = nullptr;
    Qt3DRender::QAttribute *m_color = nullptr;
    Qt3DRender::QAttribute *m_index = nullptr;
};

// One node of a scan's level-of-detail octree: the block's id, level, cube
// and point count from the scan's block index, the file its points are read
// from and, once loaded, its vertex records.
//
// Everything is created, changed and destroyed on the GUI thread, except the
// vertex data, which a block runner sets once while it holds the block; the
// GUI thread reads it only after that runner's completion has arrived.
class Qt3DPointCloudBlockEntity : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit Qt3DPointCloudBlockEntity(Qt3DCore::QNode *parent = nullptr);
    ~Qt3DPointCloudBlockEntity() override;

    virtual bool isMeshAttached() const { return m_meshAttached; }
    virtual void setMeshAttached(bool attached) { m_meshAttached = attached; }
    virtual std::shared_ptr<zrd::ZRDx> getLODIndex() const { return m_lodIndex; }
    virtual void setLODIndex(std::shared_ptr<zrd::ZRDx> index) { m_lodIndex = std::move(index); }
    virtual qint64 getBlockID() const { return m_blockID; }
    virtual void setBlockID(qint64 id) { m_blockID = id; }
    virtual qint64 getPointCount() const { return m_pointCount; }
    virtual void setPointCount(qint64 count) { m_pointCount = count; }
    virtual double getCubeSize() const { return m_cubeSize; }
    virtual void setCubeSize(double size) { m_cubeSize = size; }
    virtual int getLevel() const { return m_level; }
    virtual void setLevel(int level) { m_level = level; }
    virtual QVector3D getPosition() const { return m_position; }
    virtual void setPosition(const QVector3D &position)
    {
        m_position = position;
        m_exactPosition = cv::Vec3d(double(position.x()), double(position.y()), double(position.z()));
    }
    // The position as the block index gives it, in double: a scan whose
    // points lie far from its own origin (world coordinates) has blocks
    // millions of metres out, where a float is off by decimetres. Offsets
    // between blocks and from the scan's anchor are taken from it.
    cv::Vec3d getExactPosition() const { return m_exactPosition; }
    void setExactPosition(const cv::Vec3d &position)
    {
        m_exactPosition = position;
        m_position = QVector3D(float(position[0]), float(position[1]), float(position[2]));
    }

    // The block file and whether it holds reflectance and colour, copied
    // from the index on the GUI thread when the block is made, so that a
    // block runner never reads the index.
    QString getFilePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }
    bool hasReflectance() const { return m_hasReflectance; }
    bool hasColor() const { return m_hasColor; }
    void setLayers(bool reflectance, bool color)
    {
        m_hasReflectance = reflectance;
        m_hasColor = color;
    }

    QByteArray getVertexData() const { return m_vertexData; }
    bool hasVertexData() const { return !m_vertexData.isEmpty(); }
    void setVertexData(const QByteArray &data) { m_vertexData = data; }
    void clearVertexData() { m_vertexData.clear(); }

    // The material a new mesh is drawn with, shared by all blocks of the
    // cloud so that one point size and height range reach every block (not
    // owned; a mesh attached without one draws with none).
    void setMaterial(QColorizedPointCloudMaterial *material) { m_material = material; }

    // Inserts the block below this one: as a direct child when it is one
    // level deeper and its id lies under this block's id, else into the
    // first child block that takes it. False when it fits nowhere.
    bool addChildLOD(Qt3DPointCloudBlockEntity *block);

    // Attaches a mesh and the material when the block has vertex data and
    // none attached (and enables the block); detaches and destroys the mesh
    // when the data is gone.
    void updateMesh();

    // Whether the low 56 bits of child's id lie under the block of the
    // given id and level.
    static bool isUnder(qint64 parentID, int parentLevel, qint64 childID);

private:
    bool m_meshAttached = false;
    std::shared_ptr<zrd::ZRDx> m_lodIndex;
    qint64 m_blockID = -1;
    qint64 m_pointCount = 0;
    double m_cubeSize = 0.0;
    int m_level = -1;
    QVector3D m_position;
    cv::Vec3d m_exactPosition{0.0, 0.0, 0.0};
    QByteArray m_vertexData;
    QString m_filePath;
    bool m_hasReflectance = false;
    bool m_hasColor = false;
    QPointer<QColorizedPointCloudMaterial> m_material;
};

// Blocks travelling between the point-cloud manager and its updater. It
// does not own them; a block destroyed while an update is on its way (its
// scan was removed) reads as null and is passed over.
class FrameBlockUpdate : public QObject
{
    Q_OBJECT
public:
    FrameBlockUpdate() : QObject(nullptr) {}

    QList<QPointer<Qt3DPointCloudBlockEntity>> blocks;

    bool contains(Qt3DPointCloudBlockEntity *block) const;
};

Q_DECLARE_METATYPE(std::shared_ptr<FrameBlockUpdate>)

// A scan of the point cloud: its pose (a transform added by the manager),
// at most one station marker and the root block of its octree.
class Qt3DScanEntity : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit Qt3DScanEntity(Qt3DCore::QNode *parent = nullptr);

    virtual std::shared_ptr<ElementScan> getScan() const { return m_scan; }
    virtual void setScan(std::shared_ptr<ElementScan> scan) { m_scan = std::move(scan); }

    // The point of the scan's own frame that the entity's origin stands
    // for: zero, unless that frame's origin lies far from the scene (points
    // in world coordinates), when it is the scene's origin seen from the
    // scan. Children in the scan's frame (marker, root block, items below
    // the scan) are placed relative to it, in double before they become
    // floats.
    cv::Vec3d getAnchor() const { return m_anchor; }
    void setAnchor(const cv::Vec3d &anchor) { m_anchor = anchor; }

    // The first child that is a block, null when none.
    Qt3DPointCloudBlockEntity *rootBlock() const;

private:
    std::shared_ptr<ElementScan> m_scan;
    cv::Vec3d m_anchor{0.0, 0.0, 0.0};
};

// Station marker of a scan: a sphere in the scan's colour.
class Qt3DPositionScanEntity : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit Qt3DPositionScanEntity(Qt3DCore::QNode *parent = nullptr);

    void setScan(const std::shared_ptr<ElementScan> &scan);

private:
    Qt3DExtrasQV::Qt3DObjectBuffer *m_objectBuffer = nullptr;
};
