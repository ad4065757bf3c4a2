#pragma once

#include <QStyledItemDelegate>

// Shows doubles as fixed-point text with a set precision; edits them in a
// spin box only when made editable.
class DoublePrecTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DoublePrecTableItemDelegate(int precision, QObject *parent = nullptr);

    virtual int getPrecision() const { return precision; }
    virtual void setPrecision(int digits) { precision = digits; }
    virtual bool isEditable() const { return editable; }
    virtual void setEditable(bool on) { editable = on; }

    // No editor unless editable; the editor always has four decimals.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Writes the value with the edit role, then emits valueChanged whatever
    // the model answered.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

signals:
    void valueChanged(const QModelIndex &index) const;

private:
    int precision = 2;
    bool editable = false;
};
