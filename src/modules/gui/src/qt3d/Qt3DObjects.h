#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QMatrix4x4>
#include <QString>
#include <Qt3DCore/QNode>
#include <opencv2/core.hpp>

namespace Qt3DCore {
class QEntity;
class QTransform;
} // namespace Qt3DCore

namespace Qt3DRender {
class QAttribute;
class QCamera;
class QCullFace;
class QGeometryRenderer;
class QMaterial;
class QRenderState;
} // namespace Qt3DRender

namespace Qt3DExtras {
class QCuboidMesh;
class QSphereMesh;
} // namespace Qt3DExtras

class QColorizedPointCloudMaterial;

namespace Qt3DExtrasQV {

// Hands out shared meshes and materials: the first request with a set of
// parameters creates the component (shareable, a child of the buffer), every
// later request with the same parameters gets that same instance. A buffer
// caches only for its own users; the caller gives it its parent.
class Qt3DObjectBuffer : public Qt3DCore::QNode
{
    Q_OBJECT
public:
    Qt3DObjectBuffer();
    ~Qt3DObjectBuffer() override;

    // Radius 1, 20 rings and 20 slices.
    Qt3DExtras::QSphereMesh *getUnitSphere();
    // Extents 1, 1, 1.
    Qt3DExtras::QCuboidMesh *getUnitCube();
    // A Phong material, or a Phong alpha material (drawn from both sides)
    // when either colour is translucent. An invalid diffuse takes the
    // ambient colour.
    Qt3DRender::QMaterial *getPhongMaterial(QColor ambient, QColor diffuse, float shininess);
    // One line material per colour, drawn from both sides.
    Qt3DRender::QMaterial *getLineMaterial(QColor color);
    QColorizedPointCloudMaterial *getPointCloudMaterial();
    // Gives every line material of the cache the width.
    void updateVecLineWidth(double width);

private:
    QMap<QString, Qt3DRender::QMaterial *> m_materials;
    Qt3DExtras::QSphereMesh *m_unitSphere = nullptr;
    Qt3DExtras::QCuboidMesh *m_unitCube = nullptr;
    Qt3DRender::QCullFace *m_cullFace = nullptr;
    QColorizedPointCloudMaterial *m_pointCloudMaterial = nullptr;
};

// False (with a log line) for a null material or one without an effect.
bool checkAddRenderState(Qt3DRender::QMaterial *material);
// Adds the state to every render pass of the material. With replace, states
// of a pass that carry the new state's object name (when it has one) are
// removed first; true when anything was removed.
bool AddRenderState(Qt3DRender::QMaterial *material, Qt3DRender::QRenderState *state, bool replace);

// A parentless entity with an extruded text placed at the position with
// the alignment (Qt::Alignment flags; the position is moved into the
// vertices), a material of the colour and, with a camera, a component that
// keeps the text facing that camera.
Qt3DCore::QEntity *createTextEntity(QString text, QColor color, Qt3DRender::QCamera *camera,
                                    cv::Mat_<double> position, int alignment, QFont font);
// Moves the vertices of the geometry so that its bounds sit at the position
// with the alignment. The centre flags shift by half the extent.
void alignGeometry(Qt3DRender::QGeometryRenderer *renderer, int alignment, cv::Mat_<double> position);
// Bounding box of the attribute's vertices (three floats each); with keep
// the given bounds are extended instead of restarted.
void getAttributeBounds(Qt3DRender::QAttribute *attribute, double &minX, double &maxX, double &minY, double &maxY,
                        double &minZ, double &maxZ, bool keep);

// First component of the kind, in the entity's component order; null when
// the entity is null or has none.
Qt3DRender::QGeometryRenderer *getGeometryRenderer(Qt3DCore::QEntity *entity);
Qt3DRender::QMaterial *getMaterial(Qt3DCore::QEntity *entity);
Qt3DCore::QTransform *getTransform(Qt3DCore::QEntity *entity);

// World matrix of the entity's parent frame: T(root) * ... * T(parent), the
// entity's own transform not included; identity without a parent.
QMatrix4x4 getAncestorMatrix(Qt3DCore::QEntity *entity);
// Same elements (row, column) as a 4x4 double matrix.
cv::Mat_<double> toCvMat(const QMatrix4x4 &matrix);
// Puts the camera at (x, y, z) looking straight down the world z axis at its
// current distance, then turns it by Rz(yaw) Ry(pitch) Rx(roll) (degrees).
void setCameraPose(Qt3DRender::QCamera *camera, double x, double y, double z, double roll, double pitch, double yaw);

} // namespace Qt3DExtrasQV
