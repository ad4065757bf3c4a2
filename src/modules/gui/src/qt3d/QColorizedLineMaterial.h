#pragma once

#include <QColor>
#include <Qt3DRender/QMaterial>

namespace Qt3DRender {
class QBlendEquation;
class QBlendEquationArguments;
class QEffect;
class QFilterKey;
class QParameter;
class QRenderPass;
class QShaderProgram;
class QTechnique;
} // namespace Qt3DRender

// Material that draws line primitives as screen-space bands "linewidth"
// pixels wide in one opaque colour (the geometry stage widens each segment).
class QColorizedLineMaterial : public Qt3DRender::QMaterial
{
    Q_OBJECT
public:
    explicit QColorizedLineMaterial(Qt3DCore::QNode *parent = nullptr);

public slots:
    void setColorOverwrite(QColor color);
    void setLineWidth(double width);

private:
    Qt3DRender::QEffect *m_effect = nullptr;
    Qt3DRender::QParameter *m_color = nullptr;
    Qt3DRender::QParameter *m_lineWidth = nullptr;
    Qt3DRender::QTechnique *m_technique = nullptr;
    Qt3DRender::QRenderPass *m_pass = nullptr;
    Qt3DRender::QShaderProgram *m_program = nullptr;
    Qt3DRender::QFilterKey *m_filterKey = nullptr;
    Qt3DRender::QBlendEquationArguments *m_blendArguments = nullptr;
    Qt3DRender::QBlendEquation *m_blendEquation = nullptr;
};
