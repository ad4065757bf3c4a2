/*
 * Lends a cell a spin box for the length of an edit. The view has the box created, filled from the
 * edit role and laid over the cell, and on commit has its number written back through the model's
 * setData.
 */
#include "widgets/ramp/DoubleSpinnerItemDelegate.h"

#include <QDoubleSpinBox>

DoubleSpinnerItemDelegate::DoubleSpinnerItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QWidget *DoubleSpinnerItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                 const QModelIndex &) const
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(-100000.0, 100000.0);
    // The box rounds to these decimals: 0.123456 is loaded, and written back on commit, as 0.1235.
    box->setDecimals(4);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

void DoubleSpinnerItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor))
        box->setValue(index.data(Qt::EditRole).toDouble());
}

void DoubleSpinnerItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                             const QModelIndex &index) const
{
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (!box || !model)
        return;
    box->interpretText();
    // The model may refuse the number; the result is not looked at, and the cell then shows what
    // the model still holds.
    model->setData(index, box->value(), Qt::EditRole);
}

void DoubleSpinnerItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                     const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
