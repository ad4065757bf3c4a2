/*
 * Draws one colour marker and repaints it whenever its colour is set; the orientation given at
 * construction fixes its size and shape.
 */
#include "widgets/ramp/QColorRampEditorSlider.h"

#include <QPainter>
#include <QPolygon>

QColorRampEditorSlider::QColorRampEditorSlider(int o, QColor c, QWidget *parent)
    : QWidget(parent)
    , orientation(o)
    , colour(c)
{
    if (orientation == 1)
        setFixedSize(9, 16);
    else
        setFixedSize(16, 9);
}

void QColorRampEditorSlider::setColor(QColor c)
{
    colour = c;
    update();
}

void QColorRampEditorSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(colour);
    if (orientation == 1) {
        // The outline reaches one pixel past the rectangle, so this 8 by 8 square ends at column
        // 8, row 15 and just fits.
        painter.drawRect(QRect(QPoint(0, 7), QPoint(7, 14)));
        painter.drawPolygon(QPolygon({QPoint(0, 7), QPoint(4, 0), QPoint(8, 7)}));
    } else {
        painter.drawRect(QRect(QPoint(7, 0), QPoint(14, 7)));
        painter.drawPolygon(QPolygon({QPoint(7, 0), QPoint(0, 4), QPoint(7, 8)}));
    }
}
