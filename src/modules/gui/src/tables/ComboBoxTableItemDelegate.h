#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemModel;

// Edits a table cell in an editable combo box that offers the entries of a
// list model (not owned; may be null) and accepts any text.
class ComboBoxTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ComboBoxTableItemDelegate(QObject *parent, QAbstractItemModel *listModel);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Writes the current text with the edit role, then emits valueChanged
    // whatever the model answered.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void valueChanged(const QModelIndex &index) const;

private:
    QPointer<QAbstractItemModel> listModel;
};
