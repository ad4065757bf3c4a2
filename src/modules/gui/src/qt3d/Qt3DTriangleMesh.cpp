/*
 * Turns a list of triangles into one Qt3D geometry with an interleaved vertex buffer and an index
 * buffer. The helpers check and convert the matrix corners to floats and describe the buffer
 * layout as attributes. Each call collects the bytes first, then fills new buffers, installs the
 * new geometry in the renderer and only then deletes the one before it.
 */
#include "qt3d/Qt3DTriangleMesh.h"

#include "mesh/Triangle.h"

#include <QDebug>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>

#include <cstring>

namespace {

// Three position floats and three normal floats, 6 * 4 bytes; the normal therefore starts at byte
// 12.
constexpr int kVertexBytes = 24;

void appendFloats(QByteArray &bytes, const float *values, int n)
{
    bytes.append(reinterpret_cast<const char *>(values), n * static_cast<int>(sizeof(float)));
}

float element(const cv::Mat_<double> &m, int i)
{
    return static_cast<float>(m(i));
}

// Guards element(), which reads indices 0 to 2 without a check of its own. Row and column vectors
// both pass, as only the total number of elements counts.
bool hasXyz(const cv::Mat &m)
{
    return !m.empty() && m.total() >= 3;
}

QString rowText(const cv::Mat_<double> &m)
{
    QStringList parts;
    for (size_t i = 0; i < m.total(); ++i) {
        parts << QString::number(m(static_cast<int>(i)));
    }
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

Qt3DRender::QAttribute *makeAttribute(const QString &name, Qt3DRender::QAttribute::VertexBaseType type, uint size,
                                      Qt3DRender::QAttribute::AttributeType kind, Qt3DRender::QBuffer *buffer,
                                      uint stride, uint offset, uint count)
{
    auto *attribute = new Qt3DRender::QAttribute();
    attribute->setName(name);
    attribute->setVertexBaseType(type);
    attribute->setVertexSize(size);
    attribute->setAttributeType(kind);
    attribute->setBuffer(buffer);
    attribute->setByteStride(stride);
    attribute->setByteOffset(offset);
    attribute->setCount(count);
    return attribute;
}

} // namespace

Qt3DTriangleMesh::Qt3DTriangleMesh(Qt3DCore::QNode *parent) : Qt3DRender::QGeometryRenderer(parent) {}

void Qt3DTriangleMesh::setTriangles(QList<std::shared_ptr<Triangle>> triangles)
{
    if (triangles.isEmpty()) {
        qDebug() << "Qt3DTriangleMesh::setTriangles" << triangles.size();
        return;
    }
    Qt3DRender::QGeometry *previous = m_geometry;
    m_geometry = new Qt3DRender::QGeometry(this);
    m_vertexBuffer = new Qt3DRender::QBuffer(m_geometry);
    m_indexBuffer = new Qt3DRender::QBuffer(m_geometry);

    QByteArray vertices;
    QByteArray indices;
    vertices.reserve(triangles.size() * 3 * kVertexBytes);
    indices.reserve(triangles.size() * 3 * static_cast<int>(sizeof(quint32)));
    // Counts the vertices written, not the triangles seen, so skipped triangles leave no gap in
    // the indices. If the second of three is skipped, the third gets indices 3, 4, 5 and the final
    // count is 6.
    quint32 written = 0;
    for (const std::shared_ptr<Triangle> &t : triangles) {
        if (!t) {
            continue;
        }
        const cv::Mat normal = t->getNormal();
        if (!hasXyz(t->p1) || !hasXyz(t->p2) || !hasXyz(t->p3) || !hasXyz(normal)) {
            qDebug() << "Qt3DTriangleMesh::setTriangles"
                     << "Upps...";
            qDebug().noquote() << rowText(t->p1) << rowText(t->p2) << rowText(t->p3) << t->vertexIds[0]
                               << t->vertexIds[1] << t->vertexIds[2];
            continue;
        }
        const cv::Mat_<double> n(normal);
        const float flipped[3] = {-element(n, 0), -element(n, 1), -element(n, 2)};
        // Swapping p2 and p3 reverses the winding so that it agrees with the negated normal.
        // Corners (0,0,0), (1,0,0), (0,1,0) with normal (0,0,1) are written as (0,0,0), (0,1,0),
        // (1,0,0), whose right-hand normal is (0,0,-1).
        for (const cv::Mat_<double> *corner : {&t->p1, &t->p3, &t->p2}) {
            const float xyz[3] = {element(*corner, 0), element(*corner, 1), element(*corner, 2)};
            appendFloats(vertices, xyz, 3);
            appendFloats(vertices, flipped, 3);
        }
        // No vertex is shared between triangles, because each carries its own face normal; the
        // indices simply run 0, 1, 2, 3 and so on.
        for (quint32 k = 0; k < 3; ++k) {
            const quint32 index = written + k;
            indices.append(reinterpret_cast<const char *>(&index), sizeof(index));
        }
        written += 3;
    }
    m_vertexBuffer->setData(vertices);
    m_indexBuffer->setData(indices);

    m_position = makeAttribute(Qt3DRender::QAttribute::defaultPositionAttributeName(), Qt3DRender::QAttribute::Float, 3,
                               Qt3DRender::QAttribute::VertexAttribute, m_vertexBuffer, kVertexBytes, 0, written);
    m_normal = makeAttribute(Qt3DRender::QAttribute::defaultNormalAttributeName(), Qt3DRender::QAttribute::Float, 3,
                             Qt3DRender::QAttribute::VertexAttribute, m_vertexBuffer, kVertexBytes, 12, written);
    // The index stride is the size of one index.
    m_index = makeAttribute(QString(), Qt3DRender::QAttribute::UnsignedInt, 1, Qt3DRender::QAttribute::IndexAttribute,
                            m_indexBuffer, sizeof(quint32), 0, written);
    m_geometry->addAttribute(m_position);
    m_geometry->addAttribute(m_normal);
    m_geometry->addAttribute(m_index);

    setFirstInstance(0);
    setFirstVertex(0);
    setIndexOffset(0);
    setPrimitiveRestartEnabled(false);
    setRestartIndexValue(-1);
    setInstanceCount(1);
    setPrimitiveType(Qt3DRender::QGeometryRenderer::Triangles);
    setGeometry(m_geometry);
    // Deleted only after setGeometry() has moved the renderer to the new geometry. The old buffers
    // are its children and go with it; on the first call the pointer is null and nothing happens.
    delete previous;
}
