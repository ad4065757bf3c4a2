#pragma once

#include "items/QGCylidricalSectionItem.h"

#include <QPainterPath>

// An unrolled section along a cubic Bezier axis (type 1026): in plan mode
// the curve, the band between its two offset curves and the projection
// marker (handle 200) that follows the section's visibility; in side mode
// the rectangle over the axis points' extent.
class QGCurveSectionItem : public QGCylidricalSectionItem
{
    Q_OBJECT

public:
    explicit QGCurveSectionItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QPainterPath curvePath() const { return m_curvePath; }
    QPainterPath bandPath() const { return m_bandPath; }

protected:
    void updatePlanView();
    void updateSideView();

    QPainterPath m_curvePath;
    QPainterPath m_bandPath;
};
