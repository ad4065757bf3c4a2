#pragma once

#include "tables/ElementTableModel.h"

// One row per scan: name, cluster, group, feature count, pose and its
// accuracies. Lengths are metres whatever unit the headers name.
class ScanTableModel : public ElementTableModel
{
    Q_OBJECT
public:
    explicit ScanTableModel(QObject *parent = nullptr);
    ~ScanTableModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
