/*
 * Nests the blocks of a scan in an octree and turns their loaded point records into drawable
 * meshes. addChildLOD finds a block's place by comparing ids through isUnder and positions it
 * relative to its parent. The vertex data drives the drawing: set or clear it first, then call
 * updateMesh, which builds or destroys the mesh to match. Frame updates carry blocks by guarded
 * pointer, while the scan entities give access to the root block and draw the station marker.
 */
#include "qt3d/Qt3DPointCloudMesh.h"

#include "elements/ElementScan.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DObjects.h"

#include <QColor>
#include <QDebug>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QMaterial>

namespace {

// The low 56 bits of a block id place the block in the octree; the top
// byte is not part of the place.
constexpr quint64 kPlaceMask = (quint64(1) << 56) - 1;

// Marker colours of the origin scan and of a virtual scan.
const QColor kOriginScanColor(255, 0, 255);
const QColor kVirtualScanColor(0, 0, 0);

} // namespace

// --- mesh -------------------------------------------------------------------

Qt3DPointCloudMesh::Qt3DPointCloudMesh(Qt3DCore::QNode *parent) : Qt3DRender::QGeometryRenderer(parent) {}

// The attributes describe the record layout that UpdateBlockRunner::readVertexData writes, so the
// two must change together. The point count is an integer division: 40 bytes give 2 points and
// leave 2 bytes undrawn.
void Qt3DPointCloudMesh::setVertexData(const QByteArray &data)
{
    // The geometry is a child of the mesh, and the buffer and attributes are children of the
    // geometry, so deleting the mesh frees them all.
    m_geometry = new Qt3DRender::QGeometry(this);
    m_buffer = new Qt3DRender::QBuffer(m_geometry);
    m_buffer->setData(data);
    const uint n = uint(data.size() / kPointRecordSize);

    m_position = new Qt3DRender::QAttribute(m_geometry);
    m_position->setName(Qt3DRender::QAttribute::defaultPositionAttributeName());
    m_position->setAttributeType(Qt3DRender::QAttribute::VertexAttribute);
    m_position->setVertexBaseType(Qt3DRender::QAttribute::Float);
    m_position->setVertexSize(3);
    m_position->setByteStride(kPointRecordSize);
    m_position->setByteOffset(0);
    m_position->setCount(n);
    m_position->setBuffer(m_buffer);

    m_color = new Qt3DRender::QAttribute(m_geometry);
    m_color->setName(Qt3DRender::QAttribute::defaultColorAttributeName());
    m_color->setAttributeType(Qt3DRender::QAttribute::VertexAttribute);
    m_color->setVertexBaseType(Qt3DRender::QAttribute::UnsignedByte);
    m_color->setVertexSize(3);
    m_color->setByteStride(kPointRecordSize);
    m_color->setByteOffset(12);
    m_color->setCount(n);
    m_color->setBuffer(m_buffer);

    m_index = new Qt3DRender::QAttribute(m_geometry);
    m_index->setName(QStringLiteral("vertexIndex"));
    m_index->setAttributeType(Qt3DRender::QAttribute::VertexAttribute);
    m_index->setVertexBaseType(Qt3DRender::QAttribute::Float);
    m_index->setVertexSize(1);
    m_index->setByteStride(kPointRecordSize);
    m_index->setByteOffset(15);
    m_index->setCount(n);
    m_index->setBuffer(m_buffer);

    m_geometry->addAttribute(m_position);
    m_geometry->addAttribute(m_color);
    m_geometry->addAttribute(m_index);
    m_geometry->setBoundingVolumePositionAttribute(m_position);

    // Instance, offsets and primitive restart keep Qt3D's defaults: one
    // instance drawn from the first vertex, no restart index.
    setVertexCount(int(n));
    setPrimitiveType(Qt3DRender::QGeometryRenderer::Points);
    setGeometry(m_geometry);
}

// --- block ------------------------------------------------------------------

Qt3DPointCloudBlockEntity::Qt3DPointCloudBlockEntity(Qt3DCore::QNode *parent) : QEntity(parent) {}

Qt3DPointCloudBlockEntity::~Qt3DPointCloudBlockEntity() = default;

bool Qt3DPointCloudBlockEntity::isUnder(qint64 parentID, int parentLevel, qint64 childID)
{
    // Each level takes three id bits, and the shift counts the bits left below the parent. At
    // parent level 6 the shift is 3: child id 13 is cut to 8 and so lies under block 8, while
    // child id 16 stays 16 and does not. Level 7 gives shift 0, where just the same id matches;
    // level 8 gives a negative shift and is refused.
    const int shift = 21 - 3 * parentLevel;
    if (shift < 0 || shift > 56) {
        return false;
    }
    const quint64 kb = quint64(parentID) & kPlaceMask;
    const quint64 kc = quint64(childID) & kPlaceMask;
    return kb == ((kc >> shift) << shift);
}

// A block that is not under this one is refused silently, which lets the recursion try one child
// after another. Parents must already be in the tree: if the level between is absent, a deeper
// block finds no taker, a warning is logged and the block keeps its old parent.
bool Qt3DPointCloudBlockEntity::addChildLOD(Qt3DPointCloudBlockEntity *block)
{
    if (!block || block == this || !isUnder(m_blockID, m_level, block->getBlockID())) {
        return false;
    }
    if (block->getLevel() == m_level + 1) {
        auto *transform = new Qt3DCore::QTransform(block);
        // Subtracted in double and narrowed afterwards, so that large world coordinates cancel out
        // before precision is lost.
        const cv::Vec3d offset = block->getExactPosition() - m_exactPosition;
        transform->setTranslation(QVector3D(float(offset[0]), float(offset[1]), float(offset[2])));
        block->addComponent(transform);
        block->setParent(this);
        return true;
    }
    if (block->getLevel() > m_level + 1) {
        const QObjectList kids = children();
        for (QObject *child : kids) {
            auto *b = qobject_cast<Qt3DPointCloudBlockEntity *>(child);
            if (b && b->addChildLOD(block)) {
                return true;
            }
        }
    }
    qWarning() << "Qt3DPointCloudBlockEntity::addChildLOD"
               << "Error: insert block LOD " << block->getLevel();
    return false;
}

// Acts just when data and mesh disagree. New data set while a mesh is attached is therefore not
// picked up until the data has been cleared, this has run, and the data is set again.
void Qt3DPointCloudBlockEntity::updateMesh()
{
    if (m_meshAttached && m_vertexData.isEmpty()) {
        if (Qt3DRender::QGeometryRenderer *mesh = Qt3DExtrasQV::getGeometryRenderer(this)) {
            removeComponent(mesh);
            delete mesh;
        }
        // The material is detached but not deleted, because other blocks draw with it too.
        if (Qt3DRender::QMaterial *material = Qt3DExtrasQV::getMaterial(this)) {
            removeComponent(material);
        }
        m_meshAttached = false;
    } else if (!m_meshAttached && !m_vertexData.isEmpty()) {
        auto *mesh = new Qt3DPointCloudMesh(nullptr);
        mesh->setVertexData(m_vertexData);
        addComponent(mesh);
        // The entity takes no ownership of a parentless component.
        mesh->setParent(this);
        if (m_material) {
            addComponent(m_material);
        }
        setEnabled(true);
        m_meshAttached = true;
    }
}

// --- frame update -----------------------------------------------------------

bool FrameBlockUpdate::contains(Qt3DPointCloudBlockEntity *block) const
{
    // An entry whose block was destroyed reads as null, so a null argument matches such an entry.
    for (const auto &b : blocks) {
        if (b.data() == block) {
            return true;
        }
    }
    return false;
}

// --- scan entities ----------------------------------------------------------

Qt3DScanEntity::Qt3DScanEntity(Qt3DCore::QNode *parent) : QEntity(parent) {}

Qt3DPointCloudBlockEntity *Qt3DScanEntity::rootBlock() const
{
    // Looks at direct children alone; deeper blocks hang below the root block and are not reached.
    for (QObject *child : children()) {
        if (auto *b = qobject_cast<Qt3DPointCloudBlockEntity *>(child)) {
            return b;
        }
    }
    return nullptr;
}

Qt3DPositionScanEntity::Qt3DPositionScanEntity(Qt3DCore::QNode *parent) : QEntity(parent)
{
    m_objectBuffer = new Qt3DExtrasQV::Qt3DObjectBuffer();
    m_objectBuffer->setParent(this);
}

void Qt3DPositionScanEntity::setScan(const std::shared_ptr<ElementScan> &scan)
{
    if (!scan) {
        return;
    }
    // Later assignments win: red for an unregistered scan, the scan's own colour once registered,
    // and the origin or virtual colour above both.
    QColor color(255, 0, 0);
    const float radius = scan->isRectLinear() ? 0.2f : 20.0f;
    if (scan->isRegistered()) {
        color = scan->getScanColor();
    }
    if (scan->getRegStatus() == ElementScan::REG_ORIGIN) {
        color = kOriginScanColor;
    } else if (scan->getRegStatus() == ElementScan::REG_VIRTUAL) {
        color = kVirtualScanColor;
    }
    color.setAlpha(255);

    auto *sphere = new Qt3DExtras::QSphereMesh(this);
    sphere->setRadius(radius);
    sphere->setRings(100);
    sphere->setSlices(100);
    addComponent(sphere);
    // The ambient part is half the diffuse colour in integer steps, so 255 becomes 127.
    const QColor ambient(color.red() / 2, color.green() / 2, color.blue() / 2, 255);
    addComponent(m_objectBuffer->getPhongMaterial(ambient, color, 0.0f));
}
