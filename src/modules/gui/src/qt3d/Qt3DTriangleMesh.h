#pragma once

#include <QList>
#include <Qt3DRender/QGeometryRenderer>

#include <memory>

class Triangle;

namespace Qt3DRender {
class QAttribute;
class QBuffer;
class QGeometry;
} // namespace Qt3DRender

// Flat-shaded triangle geometry: every triangle gets three vertices of its
// own (position and face normal, 24 bytes each), with the corner order and
// the normal reversed with respect to the triangle's own.
class Qt3DTriangleMesh : public Qt3DRender::QGeometryRenderer
{
    Q_OBJECT
public:
    explicit Qt3DTriangleMesh(Qt3DCore::QNode *parent = nullptr);

    // Builds new buffers from the triangles (already in scene coordinates)
    // and releases those of an earlier call. Triangles with an empty corner
    // or normal are skipped with a log line; an empty list changes nothing.
    void setTriangles(QList<std::shared_ptr<Triangle>> triangles);

private:
    Qt3DRender::QGeometry *m_geometry = nullptr;
    Qt3DRender::QAttribute *m_position = nullptr;
    Qt3DRender::QAttribute *m_normal = nullptr;
    Qt3DRender::QAttribute *m_index = nullptr;
    Qt3DRender::QBuffer *m_vertexBuffer = nullptr;
    Qt3DRender::QBuffer *m_indexBuffer = nullptr;
};
