// Set-up of the point-cloud and line materials and the line mesh's bytes.
#include "qt3d/QColorizedLineMaterial.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DLineMesh.h"

#include <gtest/gtest.h>

#include <QColor>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBlendEquation>
#include <Qt3DRender/QBlendEquationArguments>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QFilterKey>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QGraphicsApiFilter>
#include <Qt3DRender/QParameter>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QShaderProgram>
#include <Qt3DRender/QTechnique>

#include <cstring>

namespace kvt_qt3d_Qt3DMaterialsTest {

using namespace Qt3DRender;

namespace {

// Only the effect's own parameter list is searched. An unknown name gives an invalid QVariant,
// whose toFloat() is 0, so the tests also check userType() where the stored type matters.
QVariant param(QMaterial &m, const char *name)
{
    for (QParameter *p : m.effect()->parameters()) {
        if (p->name() == QLatin1String(name)) {
            return p->value();
        }
    }
    return QVariant();
}

// One technique with one pass: OpenGL 4.0 core, "renderingStyle" = "forward",
// source-alpha blending added up; returns the pass's program.
QShaderProgram *checkTechnique(QMaterial &m)
{
    // The EXPECT calls record a failure and carry on, so the sizes are tested once more with an if
    // before first() is taken from a list that may be empty. The nullptr returned then stops the
    // calling test at its ASSERT_NE.
    const auto techniques = m.effect()->techniques();
    EXPECT_EQ(techniques.size(), 1);
    if (techniques.size() != 1) {
        return nullptr;
    }
    QTechnique *t = techniques.first();
    EXPECT_EQ(t->graphicsApiFilter()->api(), QGraphicsApiFilter::OpenGL);
    EXPECT_EQ(t->graphicsApiFilter()->majorVersion(), 4);
    EXPECT_EQ(t->graphicsApiFilter()->minorVersion(), 0);
    EXPECT_EQ(t->graphicsApiFilter()->profile(), QGraphicsApiFilter::CoreProfile);
    EXPECT_EQ(t->filterKeys().size(), 1);
    if (!t->filterKeys().isEmpty()) {
        EXPECT_EQ(t->filterKeys().first()->name(), QStringLiteral("renderingStyle"));
        EXPECT_EQ(t->filterKeys().first()->value().toString(), QStringLiteral("forward"));
    }
    EXPECT_EQ(t->renderPasses().size(), 1);
    if (t->renderPasses().size() != 1) {
        return nullptr;
    }
    QRenderPass *pass = t->renderPasses().first();
    // Blend states are picked out by type and counted. Render states of other types are passed
    // over, so a material may carry more of them without failing here.
    int blendStates = 0;
    for (QRenderState *s : pass->renderStates()) {
        if (auto *a = qobject_cast<QBlendEquationArguments *>(s)) {
            // The enum values are compared as plain ints, which pins the numbers that reach the
            // graphics API and not just the enum names.
            EXPECT_EQ(int(a->sourceRgb()), 770);
            EXPECT_EQ(int(a->destinationRgb()), 771);
            ++blendStates;
        } else if (auto *e = qobject_cast<QBlendEquation *>(s)) {
            EXPECT_EQ(int(e->blendFunction()), 32774);
            ++blendStates;
        }
    }
    EXPECT_EQ(blendStates, 2);
    return pass->shaderProgram();
}

} // namespace

TEST(QColorizedPointCloudMaterial, ParametersStartValuesAndSetters)
{
    QColorizedPointCloudMaterial m;
    QShaderProgram *program = checkTechnique(m);
    ASSERT_NE(program, nullptr);
    // The programs come from the resources: both stages are there and name
    // the attributes the point blocks provide.
    EXPECT_TRUE(program->vertexShaderCode().contains("in vec3 vertexPosition"));
    EXPECT_TRUE(program->vertexShaderCode().contains("in vec3 vertexColor"));
    EXPECT_TRUE(program->vertexShaderCode().contains("in float vertexIndex"));
    EXPECT_TRUE(program->fragmentShaderCode().contains("overwriteColor"));

    // Black with full alpha is the start colour. A missing parameter would give an invalid QColor,
    // which does not compare equal to it.
    EXPECT_EQ(param(m, "overwriteColor").value<QColor>(), QColor(0, 0, 0, 255));
    struct Start
    {
        const char *name;
        float value;
    };
    for (const Start &s : {Start{"minDist", 5.0f}, Start{"maxDist", 1000.0f}, Start{"minZ", -3.0625412e38f},
                           Start{"maxZ", 3.0625412e38f}, Start{"pointSize", 1.0f}}) {
        const QVariant v = param(m, s.name);
        // The type is checked apart from the value: a double in the QVariant would still pass
        // through toFloat(), but it would reach the shader's uniform as another type.
        EXPECT_EQ(v.userType(), QMetaType::Float) << s.name;
        EXPECT_EQ(v.toFloat(), s.value) << s.name;
    }

    m.setColorOverwrite(QColor(255, 0, 0));
    // The minimum is larger than the maximum on purpose: both are stored as given, neither swapped
    // nor clamped.
    m.setMinMaxDist(1.25, 0.1);
    // The setters take doubles and store floats. Near 7 neighbouring floats lie about 4.8e-7
    // apart, so 7.0000001 is stored as 7.0f, and the expected value goes through the same cast.
    m.setMinMaxZ(-2.5, 7.0000001);
    m.setPointSize(0.5);
    EXPECT_EQ(param(m, "overwriteColor").value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(param(m, "minDist").toFloat(), 1.25f);
    EXPECT_EQ(param(m, "maxDist").toFloat(), 0.1f);
    EXPECT_EQ(param(m, "minZ").toFloat(), -2.5f);
    EXPECT_EQ(param(m, "maxZ").toFloat(), static_cast<float>(7.0000001));
    EXPECT_EQ(param(m, "pointSize").userType(), QMetaType::Float);
    EXPECT_EQ(param(m, "pointSize").toFloat(), 0.5f);
}

TEST(QColorizedLineMaterial, ThreeStagesColourAndWidth)
{
    QColorizedLineMaterial m;
    QShaderProgram *program = checkTechnique(m);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->vertexShaderCode().contains("vertexPosition"));
    // The line width is read in the geometry stage, so this material needs a third shader that the
    // point material does not have.
    EXPECT_TRUE(program->geometryShaderCode().contains("linewidth"));
    EXPECT_TRUE(program->fragmentShaderCode().contains("overwriteColor"));

    EXPECT_EQ(param(m, "overwriteColor").value<QColor>(), QColor(0, 0, 0, 255));
    EXPECT_EQ(param(m, "linewidth").userType(), QMetaType::Float);
    EXPECT_EQ(param(m, "linewidth").toFloat(), 2.0f);
    // A double goes in and the parameter must still hold a float afterwards; storing the argument
    // unconverted would change the type on the first call of the setter.
    m.setLineWidth(3.7);
    EXPECT_EQ(param(m, "linewidth").userType(), QMetaType::Float);
    EXPECT_EQ(param(m, "linewidth").toFloat(), 3.7f);
    // An alpha other than 255 shows that the setter keeps the fourth channel as well.
    m.setColorOverwrite(QColor(10, 20, 30, 40));
    EXPECT_EQ(param(m, "overwriteColor").value<QColor>(), QColor(10, 20, 30, 40));
}

TEST(Qt3DLineMesh, TwentyFourBytesAndAttributeSettings)
{
    Qt3DLineMesh mesh;
    // A new mesh has no geometry until the first setLine, so code that reads it earlier has to
    // expect null.
    EXPECT_EQ(mesh.geometry(), nullptr);
    // A homogeneous start and a plain 3x1 end: only x, y, z are read.
    mesh.setLine((cv::Mat_<double>(4, 1) << 1.5, -2.25, 3, 1), (cv::Mat_<double>(3, 1) << -4, 5.5, 1e6));
    ASSERT_NE(mesh.geometry(), nullptr);
    const auto attributes = mesh.geometry()->attributes();
    ASSERT_EQ(attributes.size(), 1);
    QAttribute *a = attributes.first();
    EXPECT_EQ(a->name(), QStringLiteral("vertexPosition"));
    EXPECT_EQ(a->attributeType(), QAttribute::VertexAttribute);
    EXPECT_EQ(a->vertexBaseType(), QAttribute::Float);
    EXPECT_EQ(a->vertexSize(), 3u);
    EXPECT_EQ(a->count(), 2u);
    // Two vertices of three 4-byte floats are packed without gaps: 3 * 4 = 12 bytes of stride and
    // 2 * 12 = 24 bytes in all.
    EXPECT_EQ(a->byteStride(), 12u);
    EXPECT_EQ(a->byteOffset(), 0u);
    const QByteArray bytes = a->buffer()->data();
    ASSERT_EQ(bytes.size(), 24);
    const float expected[6] = {1.5f, -2.25f, 3.0f, -4.0f, 5.5f, 1e6f};
    for (int i = 0; i < 6; ++i) {
        const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData() + 4 * i);
        // The bytes are put together in little-endian order by hand, lowest byte first. Value 3,
        // the end point's x of -4, starts at byte 12. memcpy then moves the bits into a float
        // without breaking the aliasing rules.
        const quint32 bits = quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
        float f;
        std::memcpy(&f, &bits, 4);
        EXPECT_EQ(f, expected[i]) << i;
    }
    EXPECT_EQ(mesh.vertexCount(), 2);
    EXPECT_EQ(mesh.instanceCount(), 1);
    EXPECT_EQ(mesh.primitiveType(), QGeometryRenderer::Lines);
    EXPECT_FALSE(mesh.primitiveRestartEnabled());

    // The old pointer is kept for comparison only and must not be dereferenced after the second
    // setLine, which installs another geometry. A float 0 has all bits clear, so a line from
    // origin to origin is 24 zero bytes, and its zero length is accepted.
    QGeometry *first = mesh.geometry();
    mesh.setLine((cv::Mat_<double>(3, 1) << 0, 0, 0), (cv::Mat_<double>(3, 1) << 0, 0, 0));
    EXPECT_NE(mesh.geometry(), first);
    EXPECT_EQ(mesh.geometry()->attributes().first()->buffer()->data(), QByteArray(24, '\0'));
}

} // namespace kvt_qt3d_Qt3DMaterialsTest
