#pragma once

#include <QStyledItemDelegate>

// Edits a table cell as plain text; announces every edit with valueChanged.
class StringTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StringTableItemDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Writes the text with the edit role, then emits valueChanged whatever
    // the model answered.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void valueChanged(const QModelIndex &index) const;
};
