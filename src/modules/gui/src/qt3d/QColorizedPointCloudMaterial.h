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

// Material of the level-of-detail point blocks: reads the 19-byte point
// records (position, colour, cell index), clips points by world height,
// draws them as round points of a set size and can paint all of them in one
// colour. The sizes and ranges are shader parameters, so changing them
// rebuilds no vertex data.
class QColorizedPointCloudMaterial : public Qt3DRender::QMaterial
{
    Q_OBJECT
public:
    explicit QColorizedPointCloudMaterial(Qt3DCore::QNode *parent = nullptr);

public slots:
    // Black keeps each point's own colour; any other colour paints every point.
    void setColorOverwrite(QColor color);
    void setMinMaxDist(double minDist, double maxDist);
    void setMinMaxZ(double minZ, double maxZ);
    // Below 1 the size grows with the point's depth (1 to 4 pixels).
    void setPointSize(double size);

private:
    Qt3DRender::QEffect *m_effect = nullptr;
    Qt3DRender::QTechnique *m_technique = nullptr;
    Qt3DRender::QRenderPass *m_pass = nullptr;
    Qt3DRender::QShaderProgram *m_program = nullptr;
    Qt3DRender::QFilterKey *m_filterKey = nullptr;
    Qt3DRender::QBlendEquationArguments *m_blendArguments = nullptr;
    Qt3DRender::QBlendEquation *m_blendEquation = nullptr;
    Qt3DRender::QParameter *m_overwriteColor = nullptr;
    Qt3DRender::QParameter *m_minDist = nullptr;
    Qt3DRender::QParameter *m_maxDist = nullptr;
    Qt3DRender::QParameter *m_minZ = nullptr;
    Qt3DRender::QParameter *m_maxZ = nullptr;
    Qt3DRender::QParameter *m_pointSize = nullptr;
};
