#include "qt3d/QColorizedLineMaterial.h"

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

using namespace Qt3DRender;

QColorizedLineMaterial::QColorizedLineMaterial(Qt3DCore::QNode *parent)
    : QMaterial(parent)
    , m_effect(new QEffect())
    , m_color(new QParameter(QStringLiteral("overwriteColor"), QColor(0, 0, 0, 255)))
    , m_lineWidth(new QParameter(QStringLiteral("linewidth"), 2.0f))
    , m_technique(new QTechnique())
    , m_pass(new QRenderPass())
    , m_program(new QShaderProgram())
    , m_filterKey(new QFilterKey())
    , m_blendArguments(new QBlendEquationArguments())
    , m_blendEquation(new QBlendEquation())
{
    m_effect->addParameter(m_color);
    m_effect->addParameter(m_lineWidth);

    m_technique->graphicsApiFilter()->setApi(QGraphicsApiFilter::OpenGL);
    m_technique->graphicsApiFilter()->setMajorVersion(4);
    m_technique->graphicsApiFilter()->setMinorVersion(0);
    m_technique->graphicsApiFilter()->setProfile(QGraphicsApiFilter::CoreProfile);

    m_program->setVertexShaderCode(QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("line_gl3.vert"))));
    m_program->setGeometryShaderCode(
        QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("line_gl3.geom"))));
    m_program->setFragmentShaderCode(
        QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("line_gl3.frag"))));

    m_filterKey->setName(QStringLiteral("renderingStyle"));
    m_filterKey->setValue(QStringLiteral("forward"));
    m_technique->addFilterKey(m_filterKey);

    m_blendArguments->setSourceRgb(QBlendEquationArguments::SourceAlpha);
    m_blendArguments->setDestinationRgb(QBlendEquationArguments::OneMinusSourceAlpha);
    m_blendEquation->setBlendFunction(QBlendEquation::Add);

    m_pass->setShaderProgram(m_program);
    m_pass->addRenderState(m_blendArguments);
    m_pass->addRenderState(m_blendEquation);
    m_technique->addRenderPass(m_pass);
    m_effect->addTechnique(m_technique);
    setEffect(m_effect);
}

void QColorizedLineMaterial::setColorOverwrite(QColor color)
{
    m_color->setValue(color);
}

void QColorizedLineMaterial::setLineWidth(double width)
{
    m_lineWidth->setValue(static_cast<float>(width));
}
