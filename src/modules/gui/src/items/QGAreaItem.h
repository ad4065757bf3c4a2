#pragma once

#include "items/QGBaseItem.h"

#include <QList>

#include <memory>

class QGMarkerItem;
class QGTextItem;

// Draws an outline (qvdefs::TYPE_AREA and every element with an outline adapter):
// the filled polygon once closed, the polyline with its rubber band while it
// is drawn (colour 12 when the band would cross the outline), the area in a
// centre label, vertex markers and, when selected, the length of every edge
// longer than 100 pixels. Subclasses may keep the painting and add children.
class QGAreaItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGAreaItem(QGraphicsItem *parent = nullptr);
    ~QGAreaItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGTextItem *getLabel() const { return m_label; }
    const QList<std::shared_ptr<QGMarkerItem>> &getMarkers() const { return m_markers; }
    const QList<QGTextItem *> &getEdgeLabels() const { return m_edgeLabels; }
    // Whether the band from the last point (or the label point for an empty
    // outline) to the label point crosses the outline.
    static bool rubberBandCrosses(const QPolygonF &outline, QPointF labelPoint);

protected:
    QGTextItem *m_label = nullptr;
    QList<std::shared_ptr<QGMarkerItem>> m_markers;
    QList<QGTextItem *> m_edgeLabels;
};
