/*
 * Packs two points into a vertex buffer and shows them as one line primitive. Each setLine call
 * builds a complete new geometry and hands it to the renderer before the previous one is deleted,
 * so the renderer never refers to a deleted geometry.
 */
#include "qt3d/Qt3DLineMesh.h"

#include <QByteArray>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>

#include <cstring>

Qt3DLineMesh::Qt3DLineMesh(Qt3DCore::QNode *parent) : Qt3DRender::QGeometryRenderer(parent) {}

void Qt3DLineMesh::setLine(cv::Mat_<double> start, cv::Mat_<double> end)
{
    float xyz[6] = {};
    for (int i = 0; i < 3; ++i) {
        // Elements a point lacks count as 0 and a fourth is ignored without dividing by it: a 2x1
        // point lies at z = 0.
        xyz[i] = i < static_cast<int>(start.total()) ? static_cast<float>(start(i)) : 0.0f;
        xyz[3 + i] = i < static_cast<int>(end.total()) ? static_cast<float>(end(i)) : 0.0f;
    }
    QByteArray bytes(static_cast<int>(sizeof(xyz)), Qt::Uninitialized);
    std::memcpy(bytes.data(), xyz, sizeof(xyz));

    Qt3DRender::QGeometry *previous = m_geometry;
    m_geometry = new Qt3DRender::QGeometry(this);
    m_vertexBuffer = new Qt3DRender::QBuffer(m_geometry);
    m_vertexBuffer->setData(bytes);

    m_position = new Qt3DRender::QAttribute();
    m_position->setName(Qt3DRender::QAttribute::defaultPositionAttributeName());
    m_position->setAttributeType(Qt3DRender::QAttribute::VertexAttribute);
    m_position->setVertexBaseType(Qt3DRender::QAttribute::Float);
    m_position->setVertexSize(3);
    m_position->setBuffer(m_vertexBuffer);
    // Three floats of 4 bytes: the start begins at byte 0, the end at byte 12.
    m_position->setByteStride(12);
    m_position->setByteOffset(0);
    m_position->setCount(2);
    m_geometry->addAttribute(m_position);

    // Instance, offsets and primitive restart keep Qt3D's defaults: one
    // instance drawn from the first vertex, no restart index.
    setVertexCount(2);
    setPrimitiveType(Qt3DRender::QGeometryRenderer::Lines);
    setGeometry(m_geometry);
    // The renderer keeps only the geometry it shows.
    delete previous;
}
