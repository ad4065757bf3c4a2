// Shared meshes and materials, render-state helpers, geometry alignment,
// matrix helpers and the camera-facing labels.
#include "qt3d/Qt3DObjects.h"

#include "LogCapture.h"
#include "qt3d/QColorizedLineMaterial.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DLogicActions.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QVector3D>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DExtras/QPhongAlphaMaterial>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QDepthTest>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QParameter>
#include <Qt3DRender/QPointSize>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QTechnique>

#include <cstring>
#include <memory>

namespace kvt_qt3d_Qt3DObjectsTest {

using namespace Qt3DRender;
using namespace Qt3DExtrasQV;

namespace {

// Flattens the passes of all techniques into one list, so that a check can cover each pass
// whichever technique the renderer picks. The material must have an effect.
QVector<QRenderPass *> passes(QMaterial *m)
{
    QVector<QRenderPass *> out;
    for (QTechnique *t : m->effect()->techniques()) {
        for (QRenderPass *p : t->renderPasses()) {
            out << p;
        }
    }
    return out;
}

// Copies element by element through (row, column), so the result does not depend on how either
// library stores its matrices. Widening float to double is exact.
Eigen::Matrix4d eig(const QMatrix4x4 &m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            e(r, c) = m(r, c);
        }
    }
    return e;
}

Eigen::Vector3d eig(const QVector3D &v)
{
    return Eigen::Vector3d(v.x(), v.y(), v.z());
}

// A geometry renderer with one vertex attribute of three floats per vertex
// at stride 16 (a float of padding after each position).
Qt3DRender::QGeometryRenderer *pointsRenderer(const std::vector<QVector3D> &points, Qt3DCore::QNode *parent)
{
    // Each object is the child of the one before it: renderer, geometry, buffer, attribute.
    // Deleting the renderer frees them all; with a null parent that is the caller's job.
    auto *renderer = new QGeometryRenderer(parent);
    auto *geometry = new QGeometry(renderer);
    auto *buffer = new Qt3DRender::QBuffer(geometry);
    // The buffer starts as zeros and 12 of every 16 bytes are written. Point 1 fills bytes 16 to
    // 27 and leaves 28 to 31 at zero, which lets a test see whether the padding was touched.
    QByteArray bytes(int(points.size()) * 16, '\0');
    for (size_t i = 0; i < points.size(); ++i) {
        const float xyz[3] = {points[i].x(), points[i].y(), points[i].z()};
        std::memcpy(bytes.data() + i * 16, xyz, 12);
    }
    buffer->setData(bytes);
    auto *a = new QAttribute(buffer, QAttribute::defaultPositionAttributeName(), QAttribute::Float, 3,
                             uint(points.size()), 0, 16);
    geometry->addAttribute(a);
    renderer->setGeometry(geometry);
    return renderer;
}

// Reads the positions back through the attribute's own count, offset and stride, not through the
// constants of pointsRenderer. It takes the first attribute and expects three floats per vertex.
std::vector<QVector3D> readPoints(QGeometryRenderer *r)
{
    QAttribute *a = r->geometry()->attributes().first();
    const QByteArray bytes = a->buffer()->data();
    std::vector<QVector3D> out;
    for (uint i = 0; i < a->count(); ++i) {
        float xyz[3];
        std::memcpy(xyz, bytes.constData() + a->byteOffset() + i * a->byteStride(), 12);
        out.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    return out;
}

} // namespace

TEST(Qt3DObjectBuffer, PhongMaterialsAreSharedByKey)
{
    Qt3DObjectBuffer buffer;
    const QColor c(10, 20, 30);
    QMaterial *a = buffer.getPhongMaterial(c, QColor(40, 50, 60), 0.0f);
    EXPECT_EQ(buffer.getPhongMaterial(c, QColor(40, 50, 60), 0.0f), a);
    EXPECT_TRUE(a->isShareable());
    // addComponent gives a component without a parent to the entity. With the buffer as its
    // parent, a shared material is not deleted along with the first entity that used it.
    EXPECT_EQ(a->parent(), &buffer);
    ASSERT_NE(qobject_cast<Qt3DExtras::QPhongMaterial *>(a), nullptr);

    // Same colours but another shininess must give another material, so the shininess is part of
    // the key.
    QMaterial *shiny = buffer.getPhongMaterial(c, QColor(40, 50, 60), 1.0f);
    EXPECT_NE(shiny, a);
    EXPECT_EQ(qobject_cast<Qt3DExtras::QPhongMaterial *>(shiny)->shininess(), 1.0f);

    // An invalid diffuse takes the ambient colour; it does not share the
    // material of an opaque black diffuse, whatever the order of the calls.
    auto *invalid = qobject_cast<Qt3DExtras::QPhongMaterial *>(buffer.getPhongMaterial(c, QColor(), 0.0f));
    auto *black = qobject_cast<Qt3DExtras::QPhongMaterial *>(buffer.getPhongMaterial(c, QColor(0, 0, 0), 0.0f));
    ASSERT_TRUE(invalid && black);
    EXPECT_NE(invalid, black);
    EXPECT_EQ(invalid->diffuse(), c);
    EXPECT_EQ(black->diffuse(), QColor(0, 0, 0));
    EXPECT_EQ(invalid->ambient(), c);
    // Asking for the ambient colour as diffuse finds the material made for the invalid diffuse:
    // the replacement colour is settled before the lookup, so both requests share one entry.
    EXPECT_EQ(buffer.getPhongMaterial(c, c, 0.0f), invalid);
}

TEST(Qt3DObjectBuffer, TranslucentColourGivesAlphaMaterialDrawnFromBothSides)
{
    Qt3DObjectBuffer buffer;
    // The alpha of 128 in the ambient colour is enough here, since the invalid diffuse takes over
    // that same colour.
    auto *alpha = qobject_cast<Qt3DExtras::QPhongAlphaMaterial *>(
        buffer.getPhongMaterial(QColor(200, 0, 0, 128), QColor(), 0.0f));
    ASSERT_NE(alpha, nullptr);
    // The culling state is a direct child of the buffer with a fixed object name. The loop below
    // looks for this very pointer in the passes, so the state belongs to the buffer and not to one
    // material.
    QCullFace *cull = buffer.findChild<QCullFace *>(QStringLiteral("cullface"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->mode(), QCullFace::NoCulling);
    const auto all = passes(alpha);
    ASSERT_FALSE(all.isEmpty());
    for (QRenderPass *p : all) {
        EXPECT_TRUE(p->renderStates().contains(cull));
    }
    // Opaque ambient with a translucent diffuse is translucent too.
    EXPECT_NE(qobject_cast<Qt3DExtras::QPhongAlphaMaterial *>(
                  buffer.getPhongMaterial(QColor(0, 0, 200), QColor(0, 0, 200, 254), 0.0f)),
              nullptr);
}

TEST(Qt3DObjectBuffer, UnitMeshesAndPointMaterialAreMadeOnce)
{
    Qt3DObjectBuffer buffer;
    // The capture has to be in place before the first getUnitSphere, because the creation message
    // is what gets counted: two calls, one line.
    kvtest::LogCapture log;
    Qt3DExtras::QSphereMesh *sphere = buffer.getUnitSphere();
    EXPECT_EQ(buffer.getUnitSphere(), sphere);
    EXPECT_EQ(log.lines().count(QStringLiteral("Create new UnitSphere")), 1);
    EXPECT_EQ(sphere->radius(), 1.0f);
    EXPECT_EQ(sphere->rings(), 20);
    EXPECT_EQ(sphere->slices(), 20);
    EXPECT_TRUE(sphere->isShareable());
    // Whichever of the two calls runs first creates the cube and the other must find it; the log
    // count below confirms a single creation.
    EXPECT_EQ(buffer.getUnitCube(), buffer.getUnitCube());
    EXPECT_EQ(log.lines().count(QStringLiteral("Create new UnitCube")), 1);

    QColorizedPointCloudMaterial *points = buffer.getPointCloudMaterial();
    ASSERT_NE(points, nullptr);
    EXPECT_TRUE(points->isShareable());
    // The state is found by its object name and then cast, so a state of that name but another
    // type would also end in the null check. Programmable leaves the point size to the shader
    // instead of a fixed value in the state.
    for (QRenderPass *p : passes(points)) {
        QPointSize *size = nullptr;
        for (QRenderState *s : p->renderStates()) {
            if (s->objectName() == QStringLiteral("pointsize")) {
                size = qobject_cast<QPointSize *>(s);
            }
        }
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->sizeMode(), QPointSize::Programmable);
    }
}

TEST(Qt3DObjectBuffer, LineMaterialsPerColourAndLineWidthUpdate)
{
    Qt3DObjectBuffer buffer;
    // A Phong material is already in the buffer when the width is updated. The empty log shows
    // that the update passes over materials that are not line materials.
    buffer.getPhongMaterial(QColor(1, 2, 3), QColor(), 0.0f);
    {
        kvtest::LogCapture log;
        buffer.updateVecLineWidth(4.0);
        EXPECT_TRUE(log.empty());
    }
    auto *red = qobject_cast<QColorizedLineMaterial *>(buffer.getLineMaterial(QColor(255, 0, 0)));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(buffer.getLineMaterial(QColor(255, 0, 0)), red);
    // Alpha counts in the key, so 254 and 255 give two materials. This second line material also
    // matters for the number of log lines expected further down.
    EXPECT_NE(buffer.getLineMaterial(QColor(255, 0, 0, 254)), red);
    EXPECT_TRUE(red->isShareable());
    for (QRenderPass *p : passes(red)) {
        int culls = 0;
        for (QRenderState *s : p->renderStates()) {
            // The comparison adds 0 or 1, so the sum is the number of states with that name;
            // exactly one means that culling is neither missing nor set twice in a pass.
            culls += s->objectName() == QStringLiteral("cullface");
        }
        EXPECT_EQ(culls, 1);
    }

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    buffer.updateVecLineWidth(3.25);
    // One line is logged per line material updated: opaque red and the one with alpha 254 make
    // two, while the Phong material adds none.
    EXPECT_EQ(log.lines().count(
                  QStringLiteral("Qt3DExtrasQV::Qt3DObjectBuffer::updateVecLineWidth Updaten LineWidth Param")),
              2);
    for (QParameter *p : red->effect()->parameters()) {
        if (p->name() == QStringLiteral("linewidth")) {
            EXPECT_EQ(p->value().toFloat(), 3.25f);
        }
    }
}

TEST(Qt3DExtrasQV, AddRenderStateReplacesByNameOnly)
{
    Qt3DExtras::QPhongMaterial material;
    QRenderPass *pass = passes(&material).first();
    // Two states of the same name are put in first, so that the replacement has to remove every
    // match and not stop at the first.
    for (int i = 0; i < 2; ++i) {
        auto *old = new QCullFace();
        old->setObjectName(QStringLiteral("cullface"));
        pass->addRenderState(old);
    }
    auto *depth = new QDepthTest();
    pass->addRenderState(depth);
    // Counted with both old culling states inside. Taking out two and adding one leaves one fewer,
    // hence the before - 1 below.
    const int before = pass->renderStates().size();

    auto *fresh = new QCullFace();
    fresh->setObjectName(QStringLiteral("cullface"));
    // The result is true when a state of the same name was replaced. The depth test has no name
    // and has to survive the call.
    EXPECT_TRUE(AddRenderState(&material, fresh, true));
    int named = 0;
    for (QRenderState *s : pass->renderStates()) {
        named += s->objectName() == QStringLiteral("cullface");
    }
    EXPECT_EQ(named, 1);
    EXPECT_TRUE(pass->renderStates().contains(fresh));
    EXPECT_TRUE(pass->renderStates().contains(depth));
    EXPECT_EQ(pass->renderStates().size(), before - 1);
    // One and the same state object is shared by the passes of all techniques; it is not copied
    // for each pass.
    for (QRenderPass *p : passes(&material)) {
        EXPECT_TRUE(p->renderStates().contains(fresh));
    }

    auto *unnamed = new QDepthTest();
    // A state without a name replaces nothing, not even another unnamed one of the same type, but
    // it is still added. So false does not mean that the state was left out.
    EXPECT_FALSE(AddRenderState(&material, unnamed, true));
    EXPECT_TRUE(pass->renderStates().contains(depth));
    EXPECT_TRUE(pass->renderStates().contains(unnamed));

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // Without a material there is no pass that could take the state, so an object on the stack can
    // be used here.
    QCullFace loose;
    EXPECT_FALSE(AddRenderState(nullptr, &loose, true));
    EXPECT_TRUE(log.contains(QStringLiteral("Qt3DExtrasQV::checkAddRenderState No Material set")));
    EXPECT_TRUE(log.contains(QStringLiteral("Material has no Effects")));
    // A plain QMaterial has no effect set, which is the second way to be turned down and has a
    // message of its own.
    QMaterial bare;
    EXPECT_FALSE(checkAddRenderState(&bare));
    EXPECT_TRUE(log.contains(QStringLiteral("Qt3DExtrasQV::checkAddRenderState No Material Effect set")));
}

TEST(Qt3DExtrasQV, AlignGeometryMovesByFlagsAndPosition)
{
    // Bounds x 0..4, y -1..3, z 0..2.
    const std::vector<QVector3D> pts = {{0, -1, 0}, {4, 3, 2}, {1, 0, 1}};
    // The expected shift is the alignment move plus the wanted position, axis by axis.
    struct Case
    {
        int alignment;
        double px, py, pz;
        QVector3D shift;
    };
    // Right and top bring the maximum to 0, left and bottom the minimum. Centring subtracts half
    // the extent: x 0..4 gives -2, and with px = 10 the shift is 8; y -1..3 is 4 high, so it moves
    // by -2 and ends at -3..1. An axis without a flag moves by the position alone, as z does
    // throughout.
    const Case cases[] = {
        {Qt::AlignHCenter | Qt::AlignTop, 10, 0, 0, {8, -3, 0}},
        {Qt::AlignHCenter | Qt::AlignVCenter, 0, 0, 0, {-2, -2, 0}},
        {Qt::AlignLeft | Qt::AlignBottom, 1, 2, 3, {1, 3, 3}},
        {Qt::AlignRight, 0, 0, -1, {-4, 0, -1}},
        // The later flag of a pair wins: centre over right, top over bottom.
        {Qt::AlignRight | Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignTop, 0, 0, 0, {-2, -3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alignment);
        QGeometryRenderer *r = pointsRenderer(pts, nullptr);
        // The renderer was made without a parent, so the unique_ptr owns it and frees geometry and
        // buffer with it at the end of each case.
        std::unique_ptr<QGeometryRenderer> owner(r);
        alignGeometry(r, c.alignment, (cv::Mat_<double>(3, 1) << c.px, c.py, c.pz));
        const auto moved = readPoints(r);
        for (size_t i = 0; i < pts.size(); ++i) {
            // Exact comparison is fine because all coordinates and shifts are small whole numbers,
            // which floats hold exactly.
            EXPECT_EQ(moved[i], pts[i] + c.shift) << i;
        }
        // The padding bytes stay untouched.
        const QByteArray bytes = r->geometry()->attributes().first()->buffer()->data();
        EXPECT_EQ(bytes.mid(12, 4), QByteArray(4, '\0'));
    }

    // No vertex attribute: nothing happens.
    QGeometryRenderer empty;
    // Two stages of emptiness are tried: first a renderer with no geometry at all, then one whose
    // geometry has no attributes. Both must return before anything is read.
    alignGeometry(&empty, Qt::AlignHCenter, cv::Mat_<double>::zeros(3, 1));
    auto *g = new QGeometry(&empty);
    empty.setGeometry(g);
    alignGeometry(&empty, Qt::AlignHCenter, cv::Mat_<double>::zeros(3, 1));
    EXPECT_TRUE(g->attributes().isEmpty());
}

TEST(Qt3DExtrasQV, AttributeBoundsRestartOrExtend)
{
    std::unique_ptr<QGeometryRenderer> r(pointsRenderer({{1, 2, 3}, {-1, 5, 0}}, nullptr));
    QAttribute *a = r->geometry()->attributes().first();
    double x0 = -100, x1 = 100, y0 = -100, y1 = 100, z0 = -100, z1 = 100;
    // With true the incoming values count as bounds so far and can only grow. The points lie
    // within -100..100, so nothing changes. This is how bounds over several attributes can be
    // gathered.
    getAttributeBounds(a, x0, x1, y0, y1, z0, z1, true);
    EXPECT_EQ(x0, -100);
    EXPECT_EQ(z1, 100);
    // With false the incoming values are ignored and the bounds come from the data alone: x from 1
    // and -1, y from 2 and 5, z from 3 and 0.
    getAttributeBounds(a, x0, x1, y0, y1, z0, z1, false);
    EXPECT_EQ(x0, -1);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(y0, 2);
    EXPECT_EQ(y1, 5);
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(z1, 3);
    // A count beyond the bytes reads only what is there.
    a->setCount(1000);
    // Two points at a stride of 16 make 32 bytes, while 1000 vertices would span about 16000, so
    // the loop has to be limited by the buffer size as well as by the count.
    getAttributeBounds(a, x0, x1, y0, y1, z0, z1, false);
    EXPECT_EQ(x0, -1);
}

TEST(Qt3DExtrasQV, AncestorMatrixComposesInWorldOrder)
{
    Qt3DCore::QEntity grandparent;
    auto *rot = new Qt3DCore::QTransform();
    rot->setRotation(QQuaternion::fromAxisAndAngle(0, 0, 1, 90));
    grandparent.addComponent(rot);
    auto *parent = new Qt3DCore::QEntity(&grandparent);
    auto *trans = new Qt3DCore::QTransform();
    trans->setTranslation(QVector3D(1, 0, 0));
    parent->addComponent(trans);
    auto *child = new Qt3DCore::QEntity(parent);
    auto *own = new Qt3DCore::QTransform();
    // The entity's own translation is a decoy: getAncestorMatrix must leave it out. If it were
    // included, the child's origin would land at (-7, 1, 0).
    own->setTranslation(QVector3D(0, 7, 0));
    child->addComponent(own);

    Eigen::Affine3d r(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()));
    Eigen::Affine3d t(Eigen::Translation3d(1, 0, 0));
    // The outermost ancestor stands on the left. The origin is first moved to (1, 0, 0) and then
    // turned by 90 degrees about z to (0, 1, 0); the other order would leave it at (1, 0, 0).
    const Eigen::Matrix4d expected = (r * t).matrix();
    const Eigen::Matrix4d got = eig(getAncestorMatrix(child));
    EXPECT_LT((got - expected).cwiseAbs().maxCoeff(), 1e-6) << got;
    // The child's origin lies at (0, 1, 0) in the world.
    const QVector3D origin = getAncestorMatrix(child).map(QVector3D(0, 0, 0));
    EXPECT_NEAR(origin.x(), 0, 1e-6);
    EXPECT_NEAR(origin.y(), 1, 1e-6);

    // An entity without a parent and a null entity both give the identity, so callers need no
    // check of their own. The component getters below answer a missing component with nullptr.
    EXPECT_TRUE(getAncestorMatrix(&grandparent).isIdentity());
    EXPECT_TRUE(getAncestorMatrix(nullptr).isIdentity());
    EXPECT_EQ(getTransform(child), own);
    EXPECT_EQ(getTransform(nullptr), nullptr);
    EXPECT_EQ(getMaterial(child), nullptr);
    EXPECT_EQ(getGeometryRenderer(child), nullptr);
}

TEST(Qt3DExtrasQV, ToCvMatKeepsRowsAndColumns)
{
    QMatrix4x4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Each cell gets its own value, so swapped rows and columns show up: (1, 2) holds 12.5
            // and (2, 1) holds 21.5. All the values are exact in float.
            m(r, c) = float(10 * r + c) + 0.5f;
        }
    }
    const cv::Mat_<double> cvm = toCvMat(m);
    ASSERT_EQ(cvm.rows, 4);
    ASSERT_EQ(cvm.cols, 4);
    const Eigen::Matrix4d e = eig(m);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(cvm(r, c), e(r, c));
        }
    }
}

TEST(Qt3DExtrasQV, SetCameraPoseMatchesRollPitchYawRotation)
{
    struct Case
    {
        double roll, pitch, yaw;
    };
    const Case cases[] = {{0, 0, 0}, {45, 0, -45}, {90, 0, 0}, {10, 20, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.roll << " " << c.pitch << " " << c.yaw);
        QCamera camera;
        // The start pose is deliberately crooked. After the call only its viewing distance may
        // remain; position, direction and up vector must follow from the arguments.
        camera.setPosition(QVector3D(3, -4, 7));
        camera.setViewCenter(QVector3D(5, 2, 1));
        // An up vector across the view: the turn keeps it across.
        const QVector3D view0 = (camera.viewCenter() - camera.position()).normalized();
        // Takes the part along the view out of the z axis and normalises the rest, which makes the
        // up vector perpendicular to the view.
        camera.setUpVector((QVector3D(0, 0, 1) - QVector3D::dotProduct(QVector3D(0, 0, 1), view0) * view0).normalized());
        // The distance has to be read before setCameraPose moves the camera. Here it is the length
        // of (2, 6, -6), about 8.72.
        const double d = (camera.viewCenter() - camera.position()).length();

        setCameraPose(&camera, 100, 200, 50, c.roll, c.pitch, c.yaw);

        const double k = M_PI / 180.0;
        // Roll about x is applied first, then pitch about y, then yaw about z. At zero angles the
        // camera looks along -z with y up; a roll of 90 turns that into a view along +y with z up.
        const Eigen::Matrix3d R = (Eigen::AngleAxisd(c.yaw * k, Eigen::Vector3d::UnitZ()) *
                                   Eigen::AngleAxisd(c.pitch * k, Eigen::Vector3d::UnitY()) *
                                   Eigen::AngleAxisd(c.roll * k, Eigen::Vector3d::UnitX()))
                                      .toRotationMatrix();
        EXPECT_LT((eig(camera.position()) - Eigen::Vector3d(100, 200, 50)).norm(), 1e-4);
        const Eigen::Vector3d view = eig(camera.viewCenter() - camera.position());
        // The tolerance grows with the viewing distance, since the camera stores floats and their
        // rounding error grows with the size of the vector.
        EXPECT_LT((view - R * Eigen::Vector3d(0, 0, -d)).norm(), 1e-4 * d);
        EXPECT_LT((eig(camera.upVector()).normalized() - R * Eigen::Vector3d::UnitY()).norm(), 1e-4);
    }
}

TEST(Qt3DExtrasQV, TextEntityAtPositionWithMaterialAndScale)
{
    QFont font(QStringLiteral("DejaVu Sans"), 24);
    // Without a camera the label gets no component that turns it, which leaves three in a fixed
    // order: mesh, material, transform. The empty matrix stands for no position given, and the
    // caller owns the label.
    std::unique_ptr<Qt3DCore::QEntity> label(
        createTextEntity(QStringLiteral("X 12"), QColor(Qt::white), nullptr, cv::Mat_<double>(), 0x84, font));
    ASSERT_EQ(label->components().size(), 3);
    auto *mesh = qobject_cast<Qt3DExtras::QExtrudedTextMesh *>(label->components()[0]);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->text(), QStringLiteral("X 12"));
    EXPECT_FLOAT_EQ(mesh->depth(), 0.01f);
    auto *material = qobject_cast<Qt3DExtras::QPhongMaterial *>(label->components()[1]);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->diffuse(), QColor(Qt::white));
    Qt3DCore::QTransform *t = getTransform(label.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->objectName(), QStringLiteral("TextTransform"));
    EXPECT_EQ(t->scale(), 0.8249191641807556f);

    // The text's own bounds, moved to the origin by the centre alignment.
    Qt3DExtras::QExtrudedTextMesh plain;
    plain.setFont(font);
    plain.setText(QStringLiteral("X 12"));
    plain.setDepth(0.01f);
    auto bounds = [](QGeometryRenderer *r, double b[6]) {
        for (QAttribute *a : r->geometry()->attributes()) {
            if (a->attributeType() == QAttribute::VertexAttribute) {
                // Passing false restarts the bounds, so the uninitialised arrays are filled
                // completely. The return after the first vertex attribute keeps a later one, such
                // as the normals, from overwriting them.
                getAttributeBounds(a, b[0], b[1], b[2], b[3], b[4], b[5], false);
                return;
            }
        }
    };
    double b0[6], b1[6];
    bounds(&plain, b0);
    bounds(mesh, b1);
    // If the font yielded no outlines, the width would be 0 and the comparisons below would prove
    // nothing, so the test stops here.
    ASSERT_GT(b0[1] - b0[0], 0.5);
    // The same rule as in alignGeometry: the centred text moves by half its width and half its
    // height, while its depth range stays where it was.
    const double dx = -(b0[1] - b0[0]) / 2, dy = -(b0[3] - b0[2]) / 2;
    EXPECT_NEAR(b1[0], b0[0] + dx, 1e-4);
    EXPECT_NEAR(b1[1], b0[1] + dx, 1e-4);
    EXPECT_NEAR(b1[2], b0[2] + dy, 1e-4);
    EXPECT_NEAR(b1[3], b0[3] + dy, 1e-4);
    EXPECT_NEAR(b1[4], b0[4], 1e-6);
}

TEST(Qt3DLogicFrontCameraFace, LabelUnderRotatedScaledParentFacesTheCameraAfterAnOrbit)
{
    QCamera camera;
    camera.setPosition(QVector3D(0, -30, 10));
    camera.setViewCenter(QVector3D(0, 0, 0));
    camera.setUpVector(QVector3D(0, 0, 1));

    Qt3DCore::QEntity root;
    auto *group = new Qt3DCore::QEntity(&root);
    auto *groupTransform = new Qt3DCore::QTransform();
    groupTransform->setScale(0.15f);
    groupTransform->setRotation(QQuaternion::fromAxisAndAngle(QVector3D(1, 2, 3).normalized(), 40));
    groupTransform->setTranslation(QVector3D(2, 3, 4));
    group->addComponent(groupTransform);
    Qt3DCore::QEntity *label = createTextEntity(QStringLiteral("Z 3"), QColor(Qt::white), &camera,
                                                (cv::Mat_<double>(3, 1) << 1, 2, 0), 0x84, QFont());
    // The label moves under the scaled and rotated group only after it was created, so the facing
    // action has to work out the ancestors when it is triggered and not once at the start.
    label->setParent(group);
    Qt3DCore::QTransform *t = getTransform(label);
    // Set after creation so that the loop below can check that turning the label leaves its
    // translation alone.
    t->setTranslation(QVector3D(0, 1.1f, 0));
    Qt3DLogicFrontCameraFace *facing = nullptr;
    for (Qt3DCore::QComponent *c : label->components()) {
        // Keeps the first match and ignores later ones.
        facing = facing ? facing : qobject_cast<Qt3DLogicFrontCameraFace *>(c);
    }
    ASSERT_NE(facing, nullptr);
    EXPECT_EQ(facing->getCamera(), &camera);

    // In camera space the label's axes are the screen's: the rotation part of
    // view * ancestors * own, with its scale divided out, is the identity.
    auto checkFacing = [&] {
        const Eigen::Matrix4d m = eig(camera.viewMatrix() * getAncestorMatrix(label) * t->matrix());
        Eigen::Matrix3d r = m.topLeftCorner<3, 3>();
        for (int c = 0; c < 3; ++c) {
            // Normalising the columns removes the uniform scales of group and label, about 0.15 *
            // 0.825 = 0.124, so that the rest can be compared with a pure rotation.
            r.col(c).normalize();
        }
        EXPECT_LT((r - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-4) << r;
    };
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        camera.panAboutViewCenter(70.0f, QVector3D(0, 0, 1));
        camera.tiltAboutViewCenter(-12.0f);
        // No render loop runs in the test, so the frame signal is emitted by hand after each
        // camera move. Only the rotation may change; translation and scale are checked in every
        // step.
        emit facing->triggered(0.016f);
        checkFacing();
        EXPECT_EQ(t->translation(), QVector3D(0, 1.1f, 0));
        EXPECT_FLOAT_EQ(t->scale(), 0.8249191641807556f);
    }

    // An entity without a transform is left alone.
    Qt3DCore::QEntity bare;
    auto *alone = new Qt3DLogicFrontCameraFace(&bare);
    alone->setCamera(&camera);
    bare.addComponent(alone);
    // A camera is set but there is no transform to turn. The component count of 1 shows that the
    // action does not add one.
    emit alone->triggered(0.016f);
    EXPECT_EQ(bare.components().size(), 1);
}

} // namespace kvt_qt3d_Qt3DObjectsTest
