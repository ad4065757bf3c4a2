/*
 * Creates an image tile with the defaults of its fields and prints its file, sheet bits,
 * rectangle, pixel width and value range for debugging.
 */
#include "elements/ElementTile.h"

#include <QDebug>

ElementTile::ElementTile() = default;

ElementTile::~ElementTile() = default;

void ElementTile::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "FileName: " << m_fileName;
    qDebug().nospace().noquote() << "TileSheet: " << m_tileSheet;
    // The order is x, y, width, height, so the last two numbers are a size and not the opposite
    // corner.
    qDebug().nospace().noquote() << "Rect: " << QStringLiteral("%1 %2 %3 %4")
                                          .arg(m_rect.x())
                                          .arg(m_rect.y())
                                          .arg(m_rect.width())
                                          .arg(m_rect.height());
    qDebug().nospace().noquote() << "PixWidth: " << m_pixWidth;
    qDebug().nospace().noquote() << "mi/ma: " << m_minMax.x() << ' ' << m_minMax.y();
}
