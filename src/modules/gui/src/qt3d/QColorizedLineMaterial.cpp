/*
 * Builds a Qt3D material for wide lines from a vertex, a geometry and a fragment shader. The
 * constructor assembles the chain once, program into pass, pass into technique, technique into
 * effect, and hands the effect to the base class. Afterwards the two setters change only the
 * values of parameters held by the effect.
 */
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

// The parts are made without a parent; the add and set calls below adopt them, so the material
// ends up owning them all and needs no destructor of its own.
QColorizedLineMaterial::QColorizedLineMaterial(Qt3DCore::QNode *parent)
    : Qt3DRender::QMaterial(parent)
    , m_effect(new Qt3DRender::QEffect())
    , m_color(new Qt3DRender::QParameter(QStringLiteral("overwriteColor"), QColor(0, 0, 0, 255)))
    , m_lineWidth(new Qt3DRender::QParameter(QStringLiteral("linewidth"), 2.0f))
    , m_technique(new Qt3DRender::QTechnique())
    , m_pass(new Qt3DRender::QRenderPass())
    , m_program(new Qt3DRender::QShaderProgram())
    , m_filterKey(new Qt3DRender::QFilterKey())
    , m_blendArguments(new Qt3DRender::QBlendEquationArguments())
    , m_blendEquation(new Qt3DRender::QBlendEquation())
{
    m_effect->addParameter(m_color);
    m_effect->addParameter(m_lineWidth);

    // The effect has no second technique, so a context that does not meet OpenGL 4.0 core draws
    // nothing with this material.
    m_technique->graphicsApiFilter()->setApi(Qt3DRender::QGraphicsApiFilter::OpenGL);
    m_technique->graphicsApiFilter()->setMajorVersion(4);
    m_technique->graphicsApiFilter()->setMinorVersion(0);
    m_technique->graphicsApiFilter()->setProfile(Qt3DRender::QGraphicsApiFilter::CoreProfile);

    m_program->setVertexShaderCode(
        Qt3DRender::QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("line_gl3.vert"))));
    m_program->setGeometryShaderCode(
        Qt3DRender::QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("line_gl3.geom"))));
    m_program->setFragmentShaderCode(
        Qt3DRender::QShaderProgram::loadSource(Qt3DExtrasQV::shaderUrl(QStringLiteral("line_gl3.frag"))));

    // A technique filter in the frame graph that asks for this name and value selects the
    // technique by it.
    m_filterKey->setName(QStringLiteral("renderingStyle"));
    m_filterKey->setValue(QStringLiteral("forward"));
    m_technique->addFilterKey(m_filterKey);

    m_blendArguments->setSourceRgb(Qt3DRender::QBlendEquationArguments::SourceAlpha);
    m_blendArguments->setDestinationRgb(Qt3DRender::QBlendEquationArguments::OneMinusSourceAlpha);
    m_blendEquation->setBlendFunction(Qt3DRender::QBlendEquation::Add);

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
    // The cast keeps the parameter a float, as it was created.
    m_lineWidth->setValue(static_cast<float>(width));
}
