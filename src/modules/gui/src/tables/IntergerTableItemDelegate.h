#pragma once

#include <QStyledItemDelegate>

// Shows ints as decimal text; edits them in a spin box limited to a range
// only when made editable. (The class name is kept as the tables know it.)
class IntergerTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    IntergerTableItemDelegate(int minimum, int maximum, QObject *parent = nullptr);

    virtual int getMinimum() const { return minimum; }
    virtual void setMinimum(int value) { minimum = value; }
    virtual int getMaximum() const { return maximum; }
    virtual void setMaximum(int value) { maximum = value; }
    virtual bool isEditable() const { return editable; }
    virtual void setEditable(bool on) { editable = on; }

    // No editor unless editable.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Writes the value with the edit role, then emits valueChanged whatever
    // the model answered.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

signals:
    void valueChanged(const QModelIndex &index) const;

private:
    int minimum = 0;
    int maximum = 0;
    bool editable = false;
};
