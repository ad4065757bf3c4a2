#pragma once

#include <QDoubleSpinBox>
#include <QMap>
#include <QString>
#include <QVariant>

// A number field whose interface speaks metres (square or cubic metres for
// areas and volumes) while it shows the value in the unit of the setting
// "GlobalUnit". Ranges, steps and decimals are given in metres; the unit's
// are derived from them, and a change of the setting converts the shown
// number at once without emitting a value signal.
//
// Callers read value() or listen to metricValueChanged, never to the base
// class's value: value(), setValue() and the range setters hide the base
// class's and are only reached through this class's type.
class QMetricDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
    Q_PROPERTY(SPACE spaceType_ READ getSpaceType WRITE setSpaceType DESIGNABLE true)

public:
    enum SPACE { SPACE_LINEAR = 0, SPACE_SQUARED = 1, SPACE_CUBIC = 2 };
    Q_ENUM(SPACE)

    struct UnitSettings {
        int decimals = 2;
        double minimum = 0.0;
        double maximum = 99.99;
        double singleStep = 1.0;
    };

    explicit QMetricDoubleSpinBox(QWidget *parent = nullptr);

    SPACE getSpaceType() const { return static_cast<SPACE>(spaceType); }
    void setSpaceType(SPACE type);
    // Unit code (qvdefs::UNITS) of the number shown.
    int getUnit() const { return unit; }

public slots:
    // The shown number in metres (power of the space type).
    virtual double value() const;
    // Shows a value given in metres.
    virtual void setValue(double meters);
    virtual void updateMetric(QString key, QVariant value);
    // Decimals, range and step in metres.
    virtual void setDecimals(int decimals);
    virtual void setMinimum(double meters);
    virtual void setMaximum(double meters);
    virtual void setSingleStep(double meters);
    virtual void onValueChanged(double shown);

signals:
    void metricValueChanged(double meters);

private:
    int power() const;
    void updateUnitSettings();
    void applyUnitSettings(const UnitSettings &s);

    int unit = 0;
    int spaceType = SPACE_LINEAR;
    // Keyed by unit code; entry 0 (metres) is the source of the others.
    QMap<int, UnitSettings> unitSettings;
};
