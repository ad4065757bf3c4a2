#pragma once

#include "items/QGBaseItem.h"

class QGMarkerItem;
class QGTextItem;

// Draws an angle measurement (qvdefs::TYPE_ANGLE) relative to its vertex: the two
// arms, the swept sector and the angle on the bisector.
class QGAngleItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGAngleItem(QGraphicsItem *parent = nullptr);
    ~QGAngleItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGTextItem *getLabel() const { return m_label; }
    QGMarkerItem *getVertexMarker() const { return m_vertexMarker; }
    QGMarkerItem *getStartMarker() const { return m_startMarker; }
    QGMarkerItem *getEndMarker() const { return m_endMarker; }

private:
    QGTextItem *m_label = nullptr;
    QGMarkerItem *m_vertexMarker = nullptr;
    QGMarkerItem *m_startMarker = nullptr;
    QGMarkerItem *m_endMarker = nullptr;
};
