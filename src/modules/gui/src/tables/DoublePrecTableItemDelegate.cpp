#include "tables/DoublePrecTableItemDelegate.h"

#include <QDoubleSpinBox>

DoublePrecTableItemDelegate::DoublePrecTableItemDelegate(int digits, QObject *parent)
    : QStyledItemDelegate(parent), precision(digits)
{}

QWidget *DoublePrecTableItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                   const QModelIndex &) const
{
    if (!editable) {
        return nullptr;
    }
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(-99999999.0, 99999999.0);
    box->setDecimals(4);
    box->setSingleStep(0.01);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

void DoublePrecTableItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                               const QModelIndex &index) const
{
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (!box || !model) {
        return;
    }
    box->interpretText();
    model->setData(index, box->value(), Qt::EditRole);
    emit valueChanged(index);
}

QString DoublePrecTableItemDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (value.userType() == QMetaType::Double) {
        return QString::number(value.toDouble(), 'f', precision);
    }
    return QStyledItemDelegate::displayText(value, locale);
}
