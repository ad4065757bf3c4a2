#pragma once

#include "items/QGBaseItem.h"

#include <QColor>

class QGTextItem;

// Draws a height point (qvdefs::TYPE_HEIGHTPOINT): a symbol of 12 pixels at the point whose
// inner mark tells how the height was obtained, and a label with name,
// number and the configured coordinates. In a sheet view the point is the
// projection of its 3D position; in a panorama the centre of its sheet
// rectangle. The item works in pixels: its transform scales by the view
// resolution.
class QGHeightPointItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGHeightPointItem(QGraphicsItem *parent = nullptr);
    ~QGHeightPointItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGTextItem *getLabel() const { return m_label; }
    int getInterpolation() const { return m_interpolation; }
    QColor getSymbolColor() const { return m_symbolColor; }

private:
    QGTextItem *m_label = nullptr;
    int m_interpolation = 0;
    QColor m_symbolColor;
};
