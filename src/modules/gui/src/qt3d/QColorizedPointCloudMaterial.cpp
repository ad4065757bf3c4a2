/*
 * Builds a Qt3D material for coloured point clouds from a vertex and a fragment shader. Colour,
 * distance range, height range and point size are parameters of the effect, which the constructor
 * wires up once together with program, pass and technique. Each setter later replaces parameter
 * values only, so the shaders are not loaded again.
 */
#include "qt3d/QColorizedPointCloudMaterial.h"

#include "qt3d/Qt3DShaders.h"

#include <Qt3DRender/QBlendEquation>
#include <Qt3DRender/QBlendEquationArguments>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QFilterKey>
#include <Qt3DRender/QGraphicsApiFilter>
#include <Qt3DRender/QParameter>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QShaderProgram>
#include <Qt3DRender/QTechnique>

// Until setMinMaxZ is called the height range spans almost all finite floats, about 3.06e38 either
// way, so no real height falls outside it. The nodes start without a parent and are adopted by the
// nodes they are added to.
QColorizedPointCloudMaterial::QColorizedPointCloudMaterial(Qt3DCore::QNode *parent)
    : Qt3DRender::QMaterial(parent)
    , m_effect(new Qt3DRender::QEffect())
    , m_technique(new Qt3DRender::QTechnique())
    , m_pass(new Qt3DRender::QRenderPass())
    , m_program(new Qt3DRender::QShaderProgram())
    , m_filterKey(new Qt3DRender::QFilterKey())
    , m_blendArguments(new Qt3DRender::QBlendEquationArguments())
    , m_blendEquation(new Qt3DRender::QBlendEquation())
    , m_overwriteColor(new Qt3DRender::QParameter(QStringLiteral("overwriteColor"), QColor(0, 0, 0, 255)))
    , m_minDist(new Qt3DRender::QParameter(QStringLiteral("minDist"), 5.0f))
    , m_maxDist(new Qt3DRender::QParameter(QStringLiteral("maxDist"), 1000.0f))
    , m_minZ(new Qt3DRender::QParameter(QStringLiteral("minZ"), -3.0625412e38f))
    , m_maxZ(new Qt3DRender::QParameter(QStringLiteral("maxZ"), 3.0625412e38f))
    , m_pointSize(new Qt3DRender::QParameter(QStringLiteral("pointSize"), 1.0f))
{
    // Parameters of the effect reach its techniques and passes; the names given above must match
    // the uniform names in the shaders.
    for (Qt3DRender::QParameter *p : {m_overwriteColor, m_minDist, m_maxDist, m_minZ, m_maxZ, m_pointSize}) {
        m_effect->addParameter(p);
    }

    m_program->setVertexShaderCode(
        Qt3DRender::QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("colorqv_gl3.vert"))));
    m_program->setFragmentShaderCode(
        Qt3DRender::QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("colorqv_gl3.frag"))));

    m_filterKey->setName(QStringLiteral("renderingStyle"));
    m_filterKey->setValue(QStringLiteral("forward"));
    m_technique->addFilterKey(m_filterKey);

    // Blends colour as source * alpha + target * (1 - alpha): alpha 1 replaces the target, alpha
    // 0.25 keeps three quarters of it.
    m_blendArguments->setSourceRgb(Qt3DRender::QBlendEquationArguments::SourceAlpha);
    m_blendArguments->setDestinationRgb(Qt3DRender::QBlendEquationArguments::OneMinusSourceAlpha);
    m_blendEquation->setBlendFunction(Qt3DRender::QBlendEquation::Add);

    m_technique->graphicsApiFilter()->setApi(Qt3DRender::QGraphicsApiFilter::OpenGL);
    m_technique->graphicsApiFilter()->setMajorVersion(4);
    m_technique->graphicsApiFilter()->setMinorVersion(0);
    m_technique->graphicsApiFilter()->setProfile(Qt3DRender::QGraphicsApiFilter::CoreProfile);

    m_pass->setShaderProgram(m_program);
    m_pass->addRenderState(m_blendArguments);
    m_pass->addRenderState(m_blendEquation);
    m_technique->addRenderPass(m_pass);
    m_effect->addTechnique(m_technique);
    setEffect(m_effect);
}

void QColorizedPointCloudMaterial::setColorOverwrite(QColor color)
{
    m_overwriteColor->setValue(color);
}

void QColorizedPointCloudMaterial::setMinMaxDist(double minDist, double maxDist)
{
    m_minDist->setValue(static_cast<float>(minDist));
    m_maxDist->setValue(static_cast<float>(maxDist));
}

void QColorizedPointCloudMaterial::setMinMaxZ(double minZ, double maxZ)
{
    // Bounds must fit in a float: to lift a limit, pass a large float value, not the largest
    // double.
    m_minZ->setValue(static_cast<float>(minZ));
    m_maxZ->setValue(static_cast<float>(maxZ));
}

void QColorizedPointCloudMaterial::setPointSize(double size)
{
    m_pointSize->setValue(static_cast<float>(size));
}
