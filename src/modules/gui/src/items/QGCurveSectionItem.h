#pragma once

#include "items/QGCylidricalSectionItem.h"

#include <QPainterPath>

// An unrolled section along a cubic Bezier axis (qvdefs::TYPE_CURVESECTION): in plan mode
// the curve, the band between its two offset curves and the projection
// marker (handle 200) that follows the section's visibility; in side mode
// the rectangle over the axis points' extent.
class QGCurveSectionItem : public QGCylidricalSectionItem
{
    Q_OBJECT

public:
    explicit QGCurveSectionItem(QGraphicsItem *parent = nullptr);

    QPainterPath curvePath() const { return m_curvePath; }
    QPainterPath bandPath() const { return m_bandPath; }

protected:
    void updatePlanView() override;
    void updateSideView() override;
    void paintPlan(QPainter *painter) override;
    void paintSide(QPainter *painter) override;

    QPainterPath m_curvePath;
    QPainterPath m_bandPath;
};
