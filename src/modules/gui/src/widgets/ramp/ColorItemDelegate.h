#pragma once

#include <QStyledItemDelegate>

// Paints a cell whose display data is a colour as a swatch: the cell less 4
// pixels on every side, filled with the colour and outlined in grey. Other
// cells are painted the standard way.
class ColorItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ColorItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
