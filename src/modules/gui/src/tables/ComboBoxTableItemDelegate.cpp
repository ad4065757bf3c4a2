#include "tables/ComboBoxTableItemDelegate.h"

#include <QAbstractItemModel>
#include <QComboBox>

ComboBoxTableItemDelegate::ComboBoxTableItemDelegate(QObject *parent, QAbstractItemModel *list)
    : QStyledItemDelegate(parent), listModel(list)
{}

QWidget *ComboBoxTableItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                 const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->setValidator(nullptr);
    if (listModel) {
        box->setModel(listModel);
    }
    return box;
}

void ComboBoxTableItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        box->setCurrentText(index.data(Qt::EditRole).toString());
    }
}

void ComboBoxTableItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box || !model) {
        return;
    }
    model->setData(index, box->currentText(), Qt::EditRole);
    emit valueChanged(index);
}
