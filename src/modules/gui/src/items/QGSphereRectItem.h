#pragma once

#include "items/QGBaseItem.h"

class QGTextItem;

// A sphere feature (qvdefs::TYPE_SPHERE): in the panorama of its scan its
// rectangle there, in a sheet the circle of its radius around its projected
// global position; a circle with a centre cross, and a label with the name
// and the diameter in millimetres.
class QGSphereRectItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGSphereRectItem(QGraphicsItem *parent = nullptr);
    ~QGSphereRectItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGTextItem *getLabel() const { return m_label; }

private:
    // Whether the sphere is drawn in the panorama of its scan.
    bool inPanorama() const;

    QGTextItem *m_label = nullptr;
};
