/*
 * Helpers for building, measuring and placing Qt3D scene objects. A Qt3DObjectBuffer hands out
 * meshes and materials for entities to share and owns them as child nodes, so it has to live as
 * long as those entities. AddRenderState changes how a material is drawn, for the buffer as well
 * as for other callers. createTextEntity joins a buffer, alignGeometry and, given a camera, a
 * facing action; alignGeometry measures with getAttributeBounds before it moves vertices. The
 * component lookups work on a single entity, and getAncestorMatrix applies one of them all the way
 * up the tree.
 */
#include "qt3d/Qt3DObjects.h"

#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "qt3d/QColorizedLineMaterial.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DLogicActions.h"

#include <QDebug>
#include <QQuaternion>
#include <QVector3D>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DExtras/QPhongAlphaMaterial>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QPointSize>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QTechnique>

#include <cstring>
#include <vector>

namespace Qt3DExtrasQV {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
// Nine tenths of the largest double: the start of a bounds search.
constexpr double kBoundsStart = 1.6179238213760842e308;
// Labels are scaled by this factor about their entity's origin.
constexpr float kTextScale = 0.8249191641807556f;

// The key includes alpha, so a translucent colour and its opaque twin get different materials.
QString colorKey(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

// The buffer starts without a parent; its user attaches it to the entity it serves. The point
// cloud material exists from the start, the other materials and the meshes are made on first
// request.
Qt3DObjectBuffer::Qt3DObjectBuffer() : QNode(nullptr)
{
    m_cullFace = new Qt3DRender::QCullFace(this);
    m_cullFace->setObjectName(QStringLiteral("cullface"));
    m_cullFace->setMode(Qt3DRender::QCullFace::NoCulling);

    m_pointCloudMaterial = new QColorizedPointCloudMaterial(this);
    m_pointCloudMaterial->setShareable(true);

    // The point program sets gl_PointSize itself.
    auto *pointSize = new Qt3DRender::QPointSize(this);
    // The name has to be set before AddRenderState runs, which finds the states to replace by
    // name.
    pointSize->setSizeMode(Qt3DRender::QPointSize::Programmable);
    pointSize->setValue(3.0f);
    pointSize->setObjectName(QStringLiteral("pointsize"));
    AddRenderState(m_pointCloudMaterial, pointSize, true);
}

Qt3DObjectBuffer::~Qt3DObjectBuffer() = default;

// All callers get the same mesh, so its radius must not be changed for one of them; size comes
// from the entity's transform.
Qt3DExtras::QSphereMesh *Qt3DObjectBuffer::getUnitSphere()
{
    if (!m_unitSphere) {
        qDebug() << "Create new UnitSphere";
        m_unitSphere = new Qt3DExtras::QSphereMesh(this);
        m_unitSphere->setRadius(1.0f);
        m_unitSphere->setRings(20);
        m_unitSphere->setSlices(20);
        m_unitSphere->setShareable(true);
    }
    return m_unitSphere;
}

Qt3DExtras::QCuboidMesh *Qt3DObjectBuffer::getUnitCube()
{
    if (!m_unitCube) {
        qDebug() << "Create new UnitCube";
        m_unitCube = new Qt3DExtras::QCuboidMesh(this);
        m_unitCube->setXExtent(1.0f);
        m_unitCube->setYExtent(1.0f);
        m_unitCube->setZExtent(1.0f);
        // Two by two vertices per face are just its corners, enough for flat sides.
        m_unitCube->setYZMeshResolution(QSize(2, 2));
        m_unitCube->setXZMeshResolution(QSize(2, 2));
        m_unitCube->setXYMeshResolution(QSize(2, 2));
        m_unitCube->setShareable(true);
    }
    return m_unitCube;
}

// Returns the same material for the same colours and shininess, so changing a returned material
// changes every entity that uses it.
Qt3DRender::QMaterial *Qt3DObjectBuffer::getPhongMaterial(QColor ambient, QColor diffuse, float shininess)
{
    // The key names the colour actually used, so an invalid diffuse and an
    // opaque black one (both named #ff000000) get materials of their own.
    if (!diffuse.isValid()) {
        diffuse = ambient;
    }
    // Example: ambient (60, 60, 60, 255), no diffuse and shininess 0 give
    // "Phong_#ff3c3c3c_#ff3c3c3c_0".
    const QString key = QStringLiteral("Phong_%1_%2_%3")
                            .arg(colorKey(ambient), colorKey(diffuse))
                            .arg(static_cast<double>(shininess));
    if (Qt3DRender::QMaterial *cached = m_materials.value(key)) {
        return cached;
    }
    Qt3DRender::QMaterial *material = nullptr;
    // One translucent colour of the two is enough to need the blending material.
    if (ambient.alpha() == 255 && diffuse.alpha() == 255) {
        auto *phong = new Qt3DExtras::QPhongMaterial(this);
        phong->setAmbient(ambient);
        phong->setDiffuse(diffuse);
        phong->setShininess(shininess);
        material = phong;
    } else {
        auto *phong = new Qt3DExtras::QPhongAlphaMaterial(this);
        phong->setAmbient(ambient);
        phong->setDiffuse(diffuse);
        phong->setShininess(shininess);
        // Translucent surfaces are drawn from both sides.
        AddRenderState(phong, m_cullFace, false);
        material = phong;
    }
    material->setShareable(true);
    m_materials.insert(key, material);
    return material;
}

Qt3DRender::QMaterial *Qt3DObjectBuffer::getLineMaterial(QColor color)
{
    // Line and Phong materials share one map; the prefix keeps their keys apart.
    const QString key = QStringLiteral("Line_%1").arg(colorKey(color));
    if (Qt3DRender::QMaterial *cached = m_materials.value(key)) {
        return cached;
    }
    auto *material = new QColorizedLineMaterial(this);
    material->setColorOverwrite(color);
    material->setShareable(true);
    // Created without a parent: the first render pass it is added to takes it over. Every line
    // material gets a cull state of its own.
    auto *cullFace = new Qt3DRender::QCullFace();
    cullFace->setObjectName(QStringLiteral("cullface"));
    cullFace->setMode(Qt3DRender::QCullFace::NoCulling);
    AddRenderState(material, cullFace, true);
    m_materials.insert(key, material);
    return material;
}

QColorizedPointCloudMaterial *Qt3DObjectBuffer::getPointCloudMaterial()
{
    return m_pointCloudMaterial;
}

// Reaches only the line materials created so far; the cast passes over the Phong materials in the
// same map.
void Qt3DObjectBuffer::updateVecLineWidth(double width)
{
    for (auto it = m_materials.cbegin(); it != m_materials.cend(); ++it) {
        if (auto *line = qobject_cast<QColorizedLineMaterial *>(it.value())) {
            qDebug() << "Qt3DExtrasQV::Qt3DObjectBuffer::updateVecLineWidth"
                     << " Updaten LineWidth Param";
            line->setLineWidth(width);
        }
    }
}

// AddRenderState walks the material's effect, so both the material and the effect must exist.
bool checkAddRenderState(Qt3DRender::QMaterial *material)
{
    if (!material) {
        qWarning() << "Qt3DExtrasQV::checkAddRenderState"
                   << " No Material set";
        return false;
    }
    if (!material->effect()) {
        qWarning() << "Qt3DExtrasQV::checkAddRenderState"
                   << " No Material Effect set";
        return false;
    }
    return true;
}

// Puts the state into every render pass of every technique. With replace set, states of the same
// object name are removed first; a state without a name removes nothing. The result tells whether
// something was removed, so a plain successful addition returns false.
bool AddRenderState(Qt3DRender::QMaterial *material, Qt3DRender::QRenderState *state, bool replace)
{
    if (!checkAddRenderState(material)) {
        qWarning() << "Material has no Effects";
        return false;
    }
    bool replaced = false;
    const QString name = state ? state->objectName() : QString();
    for (Qt3DRender::QTechnique *technique : material->effect()->techniques()) {
        for (Qt3DRender::QRenderPass *pass : technique->renderPasses()) {
            if (replace && !name.isEmpty()) {
                const QVector<Qt3DRender::QRenderState *> states = pass->renderStates();
                // The loop reads a copy of the list, so removing a state from the pass does not
                // shift the indexes.
                for (int i = states.size() - 1; i >= 0; --i) {
                    if (states[i]->objectName() == name) {
                        pass->removeRenderState(states[i]);
                        replaced = true;
                    }
                }
            }
            if (state) {
                // One state node serves all passes. A parent it already has is kept, which is how
                // the buffer's cull state stays with the buffer.
                pass->addRenderState(state);
            }
        }
    }
    return replaced;
}

// The returned entity has no parent and owns its mesh, transform and material buffer. Without a
// camera the text keeps a fixed orientation.
Qt3DCore::QEntity *createTextEntity(QString text, QColor color, Qt3DRender::QCamera *camera, cv::Mat_<double> position,
                                    int alignment, QFont font)
{
    if (position.empty()) {
        position = cv::Mat_<double>::zeros(3, 1);
    }
    auto *entity = new Qt3DCore::QEntity();
    auto *mesh = new Qt3DExtras::QExtrudedTextMesh(entity);
    mesh->setFont(font);
    mesh->setText(text);
    mesh->setDepth(0.01f);
    // Font, text and depth have to be set before this, because the alignment rewrites the vertices
    // they produce.
    alignGeometry(mesh, alignment, position);

    auto *transform = new Qt3DCore::QTransform(entity);
    transform->setObjectName(QStringLiteral("TextTransform"));
    // The position is already part of the vertices, so the scale acts on it as well: a text placed
    // at x = 10 appears at about 8.25.
    transform->setScale(kTextScale);

    auto *buffer = new Qt3DObjectBuffer();
    buffer->setParent(entity);
    Qt3DRender::QMaterial *material = buffer->getPhongMaterial(color, QColor(), 0.0f);

    entity->addComponent(mesh);
    entity->addComponent(material);
    entity->addComponent(transform);

    if (camera) {
        // The action belongs to the label, but it only refers to the camera, which has to outlive
        // it.
        auto *facing = new Qt3DLogicFrontCameraFace(entity);
        facing->setCamera(camera);
        entity->addComponent(facing);
    }
    return entity;
}

namespace {

// Takes the first vertex attribute as the position without looking at its name; index attributes
// are passed over.
Qt3DRender::QAttribute *firstVertexAttribute(Qt3DRender::QGeometryRenderer *renderer)
{
    if (!renderer || !renderer->geometry()) {
        return nullptr;
    }
    for (Qt3DRender::QAttribute *attribute : renderer->geometry()->attributes()) {
        if (attribute->attributeType() == Qt3DRender::QAttribute::VertexAttribute) {
            return attribute;
        }
    }
    return nullptr;
}

// Byte position of vertex i's three floats, or -1 when they lie outside the data.
qint64 vertexPosition(const Qt3DRender::QAttribute *attribute, const QByteArray &data, quint32 i)
{
    // A stride of 0 means tightly packed floats, 12 bytes. Example: with stride 24 and offset 0,
    // vertex 2 starts at byte 48 and needs 60 bytes of data. The 64-bit arithmetic keeps large
    // indexes from wrapping around.
    const qint64 stride = attribute->byteStride() ? attribute->byteStride() : 3 * qint64(sizeof(float));
    const qint64 at = qint64(attribute->byteOffset()) + qint64(i) * stride;
    return at + 3 * qint64(sizeof(float)) <= data.size() ? at : -1;
}

} // namespace

// Moves the vertices themselves and leaves the entity's transform alone, so a second call shifts
// on top of the first. Geometry without a vertex attribute or buffer is left as it is.
void alignGeometry(Qt3DRender::QGeometryRenderer *renderer, int alignment, cv::Mat_<double> position)
{
    Qt3DRender::QAttribute *attribute = firstVertexAttribute(renderer);
    if (!attribute || !attribute->buffer()) {
        return;
    }
    double minX, maxX, minY, maxY, minZ, maxZ;
    getAttributeBounds(attribute, minX, maxX, minY, maxY, minZ, maxZ, false);

    // When several flags are set the last test wins: right beats left, and centre beats both. The
    // vertical flags work the same way.
    double dx = 0.0;
    if (alignment & Qt::AlignLeft) {
        dx = -minX;
    }
    if (alignment & Qt::AlignRight) {
        dx = -maxX;
    }
    if (alignment & Qt::AlignHCenter) {
        // Half the width centres geometry that begins at 0: a range of 0 to 4 moves by -2 and
        // becomes -2 to 2.
        dx = -(maxX - minX) / 2.0;
    }
    double dy = 0.0;
    if (alignment & Qt::AlignBottom) {
        dy = -minY;
    }
    if (alignment & Qt::AlignTop) {
        dy = -maxY;
    }
    if (alignment & Qt::AlignVCenter) {
        dy = -(maxY - minY) / 2.0;
    }
    auto at = [&position](int i) { return i < static_cast<int>(position.total()) ? position(i) : 0.0; };
    const float shift[3] = {static_cast<float>(at(0) + static_cast<float>(dx)),
                            static_cast<float>(at(1) + static_cast<float>(dy)), static_cast<float>(at(2))};

    // All vertices are changed in a local copy that is set once at the end, so the buffer's data
    // is replaced in one update.
    QByteArray data = attribute->buffer()->data();
    for (quint32 i = 0; i < attribute->count(); ++i) {
        const qint64 p = vertexPosition(attribute, data, i);
        if (p < 0) {
            break;
        }
        float xyz[3];
        // Copied bytewise, since stride and offset need not leave the floats aligned.
        std::memcpy(xyz, data.constData() + p, sizeof(xyz));
        for (int k = 0; k < 3; ++k) {
            xyz[k] += shift[k];
        }
        std::memcpy(data.data() + p, xyz, sizeof(xyz));
    }
    attribute->buffer()->setData(data);
}

// With keep set the caller's values are extended, so calls for several attributes add up to common
// bounds; they must then hold valid bounds already.
void getAttributeBounds(Qt3DRender::QAttribute *attribute, double &minX, double &maxX, double &minY, double &maxY,
                        double &minZ, double &maxZ, bool keep)
{
    if (!keep) {
        // Minimum and maximum start swapped, so the first vertex sets both. Without any vertex the
        // minimum stays above the maximum.
        minX = minY = minZ = kBoundsStart;
        maxX = maxY = maxZ = -kBoundsStart;
    }
    if (!attribute || !attribute->buffer()) {
        return;
    }
    const QByteArray data = attribute->buffer()->data();
    for (quint32 i = 0; i < attribute->count(); ++i) {
        const qint64 p = vertexPosition(attribute, data, i);
        if (p < 0) {
            break;
        }
        float xyz[3];
        std::memcpy(xyz, data.constData() + p, sizeof(xyz));
        minX = std::min(minX, double(xyz[0]));
        maxX = std::max(maxX, double(xyz[0]));
        minY = std::min(minY, double(xyz[1]));
        maxY = std::max(maxY, double(xyz[1]));
        minZ = std::min(minZ, double(xyz[2]));
        maxZ = std::max(maxZ, double(xyz[2]));
    }
}

namespace {

// The cast accepts derived classes too, so a Qt3DLineMesh is found when a QGeometryRenderer is
// asked for. A null entity gives null.
template <typename T>
T *firstComponent(Qt3DCore::QEntity *entity)
{
    if (!entity) {
        return nullptr;
    }
    for (Qt3DCore::QComponent *component : entity->components()) {
        if (auto *c = qobject_cast<T *>(component)) {
            return c;
        }
    }
    return nullptr;
}

} // namespace

Qt3DRender::QGeometryRenderer *getGeometryRenderer(Qt3DCore::QEntity *entity)
{
    return firstComponent<Qt3DRender::QGeometryRenderer>(entity);
}

Qt3DRender::QMaterial *getMaterial(Qt3DCore::QEntity *entity)
{
    return firstComponent<Qt3DRender::QMaterial>(entity);
}

Qt3DCore::QTransform *getTransform(Qt3DCore::QEntity *entity)
{
    return firstComponent<Qt3DCore::QTransform>(entity);
}

// The entity's own transform is left out; a null entity gives the identity.
QMatrix4x4 getAncestorMatrix(Qt3DCore::QEntity *entity)
{
    QMatrix4x4 result;
    if (!entity) {
        return result;
    }
    // Walking up from the parent, each ancestor's matrix goes on the left:
    // T(root) * ... * T(parent), the world matrix of the parent frame.
    for (Qt3DCore::QEntity *a = entity->parentEntity(); a; a = a->parentEntity()) {
        // Ancestors without a transform count as the identity. With a root scaled by 2 and a
        // parent moved by (1, 0, 0), the result takes the origin to (2, 0, 0).
        if (Qt3DCore::QTransform *t = getTransform(a)) {
            result = t->matrix() * result;
        }
    }
    return result;
}

cv::Mat_<double> toCvMat(const QMatrix4x4 &matrix)
{
    // QMatrix4x4 stores column by column: read as rows, then transpose.
    cv::Mat_<double> m(4, 4);
    const float *d = matrix.constData();
    for (int i = 0; i < 16; ++i) {
        // Example: the x translation is d[12], lands in row 3, column 0, and the transpose brings
        // it to row 0, column 3.
        m(i / 4, i % 4) = d[i];
    }
    return m.t();
}

// Angles are in degrees. The distance between camera and view centre is kept.
void setCameraPose(Qt3DRender::QCamera *camera, double x, double y, double z, double roll, double pitch, double yaw)
{
    if (!camera) {
        return;
    }
    // Undoing the present rotation brings the up vector back to its reference; otherwise the turns
    // of successive calls would add up.
    camera->rotate(camera->transform()->rotation().inverted());
    const double d = (camera->viewCenter() - camera->position()).length();

    cv::Mat_<double> rotation = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(roll * kDegToRad, pitch * kDegToRad, yaw * kDegToRad, rotation);
    double angle = 0.0;
    cv::Mat axis;
    cv::Rot2AxisAngle(rotation(cv::Rect(0, 0, 3, 3)), angle, axis);
    cv::Mat_<double> a(axis);
    // Without a full axis the z axis stands in, so the element reads below stay within the matrix.
    if (a.total() < 3) {
        a = (cv::Mat_<double>(3, 1) << 0, 0, 1);
    }

    const QVector3D at(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    camera->setPosition(at);
    // The reference view looks along -z from the new position. The rotation comes last because it
    // swings the view centre about that position.
    camera->setViewCenter(QVector3D(at.x(), at.y(), static_cast<float>(z - d)));
    camera->rotate(QQuaternion::fromAxisAndAngle(
        QVector3D(static_cast<float>(a(0)), static_cast<float>(a(1)), static_cast<float>(a(2))),
        static_cast<float>(angle * kRadToDeg)));
}

} // namespace Qt3DExtrasQV
