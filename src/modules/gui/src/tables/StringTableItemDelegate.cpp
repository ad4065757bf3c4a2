/*
 * Puts a line edit over a table cell, fills it with the cell's edit-role text and hands the
 * changed text back to the model. Loading and storing both do nothing when the editor is no
 * QLineEdit.
 */
#include "tables/StringTableItemDelegate.h"

#include <QLineEdit>

StringTableItemDelegate::StringTableItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QWidget *StringTableItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return new QLineEdit(parent);
}

void StringTableItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
    }
}

void StringTableItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    // Without a line edit or model nothing is written and valueChanged stays silent.
    if (!line || !model) {
        return;
    }
    model->setData(index, line->text(), Qt::EditRole);
    emit valueChanged(index);
}
