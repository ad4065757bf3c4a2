#include "tables/IntergerTableItemDelegate.h"

#include <QSpinBox>

IntergerTableItemDelegate::IntergerTableItemDelegate(int low, int high, QObject *parent)
    : QStyledItemDelegate(parent), minimum(low), maximum(high)
{}

QWidget *IntergerTableItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                 const QModelIndex &) const
{
    if (!editable) {
        return nullptr;
    }
    auto *box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

void IntergerTableItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QSpinBox *>(editor)) {
        box->setValue(index.data(Qt::EditRole).toInt());
    }
}

void IntergerTableItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QSpinBox *>(editor);
    if (!box || !model) {
        return;
    }
    box->interpretText();
    model->setData(index, box->value(), Qt::EditRole);
    emit valueChanged(index);
}

QString IntergerTableItemDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (value.userType() == QMetaType::Int) {
        return QString::number(value.toInt());
    }
    return QStyledItemDelegate::displayText(value, locale);
}
