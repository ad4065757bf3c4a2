#pragma once

#include "items/QGBaseItem.h"

class QGTextItem;

// A point feature (qvdefs::TYPE_POINT) in a panorama or sheet: a cross of
// constant screen size at the centre of the feature's rectangle, with the
// feature's name. The item's coordinates are view pixels around that centre
// (its transform scales by the view resolution).
class QGPointRectItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGPointRectItem(QGraphicsItem *parent = nullptr);
    ~QGPointRectItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGTextItem *getLabel() const { return m_label; }

private:
    QGTextItem *m_label = nullptr;
};
