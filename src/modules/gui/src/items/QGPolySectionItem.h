#pragma once

#include "items/QGCylidricalSectionItem.h"

// An unrolled section along a polyline axis (qvdefs::TYPE_POLYSECTION): in plan mode the
// axis polygon, the band around it and its cross lines at the inner
// vertices; in side mode the rectangle over the axis points' extent widened
// by the band.
class QGPolySectionItem : public QGCylidricalSectionItem
{
    Q_OBJECT

public:
    explicit QGPolySectionItem(QGraphicsItem *parent = nullptr);

protected:
    // Needs at least two axis points; leaves the geometry as it was otherwise.
    void updatePlanView() override;
    void updateSideView() override;
    void paintPlan(QPainter *painter) override;
    void paintSide(QPainter *painter) override;
};
