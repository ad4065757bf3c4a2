#pragma once

#include <Qt3DRender/QGeometryRenderer>
#include <opencv2/core.hpp>

namespace Qt3DRender {
class QAttribute;
class QBuffer;
class QGeometry;
} // namespace Qt3DRender

// Geometry renderer holding one line segment: a 24-byte vertex buffer with
// the start and end point as three floats each.
class Qt3DLineMesh : public Qt3DRender::QGeometryRenderer
{
    Q_OBJECT
public:
    explicit Qt3DLineMesh(Qt3DCore::QNode *parent = nullptr);

    // Reads x, y, z of each point (3x1 or homogeneous 4x1); every call
    // replaces the geometry the renderer shows.
    void setLine(cv::Mat_<double> start, cv::Mat_<double> end);

private:
    Qt3DRender::QGeometry *m_geometry = nullptr;
    Qt3DRender::QAttribute *m_position = nullptr;
    Qt3DRender::QBuffer *m_vertexBuffer = nullptr;
};
