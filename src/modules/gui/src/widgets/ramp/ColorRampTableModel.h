#pragma once

#include "color/QLinearRamp.h"

#include <QAbstractTableModel>

// The stops of one colour ramp as a table, and the one place where a ramp
// editor keeps its ramp: a row per stop with the colour (column 0), the
// relation sign "<=", "=" or ">=" (column 1) and the stop's value in the
// ramp's range (column 2). Only values can be edited, and only within the
// neighbouring stops' values, so editing never reorders or drops a stop.
class ColorRampTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ColorRampTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Announce the rows to the views only; the ramp is not touched.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Replaces the ramp (gradient, orientation and name); the views see all
    // old rows removed and one row per new stop inserted.
    void setRamp(const QLinearRamp &ramp);
    const QLinearRamp &getRamp() const { return m_ramp; }

private:
    QLinearRamp m_ramp;
    // True between removing the old rows and inserting the new ones, while
    // the views must see no row.
    bool m_replacing = false;
};
