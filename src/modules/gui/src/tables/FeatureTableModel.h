#pragma once

#include "tables/ElementTableModel.h"

// One row per registration feature: name, type, scan, residuals, position,
// offset and sphere diameter. Residual cells are coloured against the
// accuracy of the feature's type; the offset is edited in place.
class FeatureTableModel : public ElementTableModel
{
    Q_OBJECT
public:
    explicit FeatureTableModel(QObject *parent = nullptr);
    ~FeatureTableModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Residual scales in metres per feature type.
    virtual double getPointAccuracy() const { return m_pointAccuracy; }
    virtual void setPointAccuracy(double accuracy) { m_pointAccuracy = accuracy; }
    virtual double getGeodeticAccuracy() const { return m_geodeticAccuracy; }
    virtual void setGeodeticAccuracy(double accuracy) { m_geodeticAccuracy = accuracy; }
    virtual double getTargetAccuracy() const { return m_targetAccuracy; }
    virtual void setTargetAccuracy(double accuracy) { m_targetAccuracy = accuracy; }
    virtual double getSphereAccuracy() const { return m_sphereAccuracy; }
    virtual void setSphereAccuracy(double accuracy) { m_sphereAccuracy = accuracy; }
    // Positions carried through the pose of the feature's scan.
    virtual bool isGlobalCoordinates() const { return m_globalCoordinates; }
    virtual void setGlobalCoordinates(bool global) { m_globalCoordinates = global; }

private:
    double m_pointAccuracy = 0.0025;
    double m_geodeticAccuracy = 0.001;
    double m_targetAccuracy = 0.001;
    double m_sphereAccuracy = 0.001;
    bool m_globalCoordinates = false;
};
