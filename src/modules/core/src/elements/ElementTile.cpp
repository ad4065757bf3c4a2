#include "elements/ElementTile.h"

#include <QDebug>

ElementTile::ElementTile() = default;

ElementTile::~ElementTile() = default;

void ElementTile::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug() << "Element Type: " << typeName();
    }
    qDebug() << "FileName: " << m_fileName;
    qDebug() << "TileSheet: " << m_tileSheet;
    qDebug().noquote() << "Rect: " << QStringLiteral("%1 %2 %3 %4")
                                          .arg(m_rect.x())
                                          .arg(m_rect.y())
                                          .arg(m_rect.width())
                                          .arg(m_rect.height());
    qDebug() << "PixWidth: " << m_pixWidth;
    qDebug() << "mi/ma: " << m_minMax;
}
