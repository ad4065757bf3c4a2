#pragma once

#include "tables/ElementTableModel.h"

// One row per plane feature: name, scan and the plane's four parameters.
class PlaneTableModel : public ElementTableModel
{
    Q_OBJECT
public:
    explicit PlaneTableModel(QObject *parent = nullptr);
    ~PlaneTableModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Plane parameters carried through the pose of the plane's scan.
    virtual bool isGlobalCoordinates() const { return m_globalCoordinates; }
    virtual void setGlobalCoordinates(bool global) { m_globalCoordinates = global; }

private:
    bool m_globalCoordinates = false;
};
