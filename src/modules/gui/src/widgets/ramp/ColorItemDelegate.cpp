/*
 * Draws colour cells as swatches and leaves the others to the base class. Painting and size hint
 * put the same test to the display data, so both treat a cell alike.
 */
#include "widgets/ramp/ColorItemDelegate.h"

#include <QColor>
#include <QPainter>

namespace {

bool isColour(const QVariant &v)
{
    // Tests the exact type: a colour name held as a string counts as text, although QVariant could
    // convert it.
    return v.userType() == QMetaType::QColor;
}

} // namespace

ColorItemDelegate::ColorItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ColorItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::DisplayRole);
    if (!isColour(v)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setBrush(v.value<QColor>());
    painter->setPen(QColor(Qt::gray));
    painter->drawRect(option.rect.adjusted(4, 4, -4, -4));
    painter->restore();
}

QSize ColorItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (isColour(index.data(Qt::DisplayRole)))
        return QSize(16, 16);
    return QStyledItemDelegate::sizeHint(option, index);
}
