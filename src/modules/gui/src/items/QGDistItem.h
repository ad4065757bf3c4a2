#pragma once

#include "items/QGBaseItem.h"

#include <QPointF>

class QGMarkerItem;
class QGTextItem;

// Draws a distance measurement (qvdefs::TYPE_DIST) in sheet coordinates: the line
// between the projected points in the element's line style, the length in a
// label 10 pixels beside the line that never reads upside down, and end and
// centre markers.
class QGDistItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGDistItem(QGraphicsItem *parent = nullptr);
    ~QGDistItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGTextItem *getLabel() const { return m_label; }
    QGMarkerItem *getStartMarker() const { return m_startMarker; }
    QGMarkerItem *getEndMarker() const { return m_endMarker; }
    QGMarkerItem *getCenterMarker() const { return m_centerMarker; }

private:
    QPointF m_start;
    QPointF m_end;
    QGTextItem *m_label = nullptr;
    QGMarkerItem *m_startMarker = nullptr;
    QGMarkerItem *m_endMarker = nullptr;
    QGMarkerItem *m_centerMarker = nullptr;
};
