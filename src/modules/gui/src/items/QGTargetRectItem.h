#pragma once

#include "items/QGBaseItem.h"

class QGTextItem;

// A target feature (qvdefs::TYPE_TARGET) in a panorama: its rectangle with a
// cross through the centre, and its name.
class QGTargetRectItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGTargetRectItem(QGraphicsItem *parent = nullptr);
    ~QGTargetRectItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGTextItem *getLabel() const { return m_label; }

private:
    QGTextItem *m_label = nullptr;
};
