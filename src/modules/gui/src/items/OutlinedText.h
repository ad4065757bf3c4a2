#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// Draws text with an outline of 2.75 pixels so that it stays readable on any
// background: the outlined glyph path filled with `fill`, then the text in
// `fill` at the position truncated to whole pixels. The painter's state is
// kept.
void drawOutlinedText(QPointF position, QPainter *painter, QColor fill, QColor outline, const QString &text,
                      const QFont &font);
