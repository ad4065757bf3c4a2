#pragma once

#include <QStyledItemDelegate>

// Edits a number in a double spin box from -100000 to 100000 with four
// decimals; the typed text is taken on commit, also when the box still has
// the focus.
class DoubleSpinnerItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DoubleSpinnerItemDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
