/*
 * Draws a text as an outlined glyph path and then once more as plain text on top, inside a saved
 * painter state.
 */
#include "items/OutlinedText.h"

#include <QPainter>
#include <QPainterPath>

void drawOutlinedText(QPointF position, QPainter *painter, QColor fill, QColor outline, const QString &text,
                      const QFont &font)
{
    if (!painter) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath path;
    path.addText(position, font, text);
    painter->setPen(QPen(QBrush(outline), 2.75, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QBrush(fill));
    painter->drawPath(path);
    painter->setPen(QPen(QBrush(fill), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setFont(font);
    // The outline pen is centred on the glyph edge, so about 1.4 of its 2.75 units lie inside the
    // letters; drawing the text again in the fill colour covers that part and keeps thin strokes
    // legible.
    painter->drawText(QPoint(int(position.x()), int(position.y())), text);
    painter->restore();
}
