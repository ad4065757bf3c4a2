/*
 * Shows a length, area or volume in the configured unit while callers read and write it in meters.
 * Entry 0 of unitSettings holds decimals, limits and step for meters; the setters change that
 * entry, and updateUnitSettings derives the sets of the other units from it. The base class holds
 * the number in the current unit. A change of the unit setting arrives in updateMetric, which
 * exchanges the set and keeps the length.
 */
#include "widgets/QMetricDoubleSpinBox.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "widgets/GlobalUnitKey.h"

#include <QSignalBlocker>

namespace {

int configuredUnit()
{
    return qvdefs::QString2Unit(
        ConfigFileHandler::getInstance()->getQString(GlobalUnitKey, QStringLiteral("Meter")));
}

} // namespace

QMetricDoubleSpinBox::QMetricDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // The base class's defaults are taken as meter values, so this must come before any unit's set
    // is applied.
    UnitSettings meters;
    meters.decimals = QDoubleSpinBox::decimals();
    meters.minimum = QDoubleSpinBox::minimum();
    meters.maximum = QDoubleSpinBox::maximum();
    meters.singleStep = QDoubleSpinBox::singleStep();
    unitSettings.insert(0, meters);
    updateUnitSettings();

    const auto config = ConfigFileHandler::getInstance();
    updateMetric(GlobalUnitKey, config->getQString(GlobalUnitKey, QStringLiteral("Meter")));
    connect(config.get(), &ConfigFileHandler::propertyChange, this,
            &QMetricDoubleSpinBox::updateMetric);
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &QMetricDoubleSpinBox::onValueChanged);
}

int QMetricDoubleSpinBox::power() const
{
    switch (spaceType) {
    case SPACE_SQUARED: return 2;
    case SPACE_CUBIC: return 3;
    default: return 1;
    }
}

// The base method is not virtual: a call through a QDoubleSpinBox pointer gets the shown number
// instead of meters. The same holds for setValue and the setters of limits, step and decimals.
double QMetricDoubleSpinBox::value() const
{
    return qvdefs::unit2Meter(QDoubleSpinBox::value(), static_cast<qvdefs::UNITS>(unit), power());
}

void QMetricDoubleSpinBox::setValue(double meters)
{
    QDoubleSpinBox::setValue(qvdefs::meter2Unit(meters, static_cast<qvdefs::UNITS>(unit), power()));
}

void QMetricDoubleSpinBox::setSpaceType(SPACE type)
{
    spaceType = type;
    updateUnitSettings();
    // The unit is unchanged, so this converts nothing: the shown number stays.
    updateMetric(GlobalUnitKey, ConfigFileHandler::getInstance()->getQString(
                                    GlobalUnitKey, QStringLiteral("Meter")));
}

void QMetricDoubleSpinBox::setDecimals(int decimals)
{
    unitSettings[0].decimals = decimals;
    updateUnitSettings();
}

void QMetricDoubleSpinBox::setMinimum(double meters)
{
    unitSettings[0].minimum = meters;
    updateUnitSettings();
}

void QMetricDoubleSpinBox::setMaximum(double meters)
{
    unitSettings[0].maximum = meters;
    updateUnitSettings();
}

void QMetricDoubleSpinBox::setSingleStep(double meters)
{
    unitSettings[0].singleStep = meters;
    updateUnitSettings();
}

void QMetricDoubleSpinBox::updateUnitSettings()
{
    const UnitSettings meters = unitSettings.value(0);
    const int p = power();
    // Each set is derived from the meter values and not from the set before, so repeated updates
    // add up no rounding errors.
    for (int code = qvdefs::UNIT_CENTIMETER; code <= qvdefs::UNIT_USFEET; ++code) {
        const auto u = static_cast<qvdefs::UNITS>(code);
        UnitSettings s;
        s.decimals = qvdefs::unitPrec(meters.decimals, u, p);
        s.minimum = qvdefs::meter2Unit(meters.minimum, u, p);
        s.maximum = qvdefs::meter2Unit(meters.maximum, u, p);
        s.singleStep = qvdefs::meter2Unit(meters.singleStep, u, p);
        unitSettings.insert(code, s);
    }
    applyUnitSettings(unitSettings.value(unit));
}

void QMetricDoubleSpinBox::applyUnitSettings(const UnitSettings &s)
{
    // The base class rounds limits and value to its decimals, and a new limit pulls the shown
    // number into range.
    QDoubleSpinBox::setDecimals(s.decimals);
    QDoubleSpinBox::setMinimum(s.minimum);
    QDoubleSpinBox::setMaximum(s.maximum);
    QDoubleSpinBox::setSingleStep(s.singleStep);
}

void QMetricDoubleSpinBox::updateMetric(QString key, QVariant value)
{
    Q_UNUSED(value) // the configuration is read again, as the text is mapped there
    if (key != GlobalUnitKey) {
        return;
    }
    const int code = configuredUnit();
    if (code == unit) {
        return;
    }
    // A new unit leaves the length as it is, so neither valueChanged nor metricValueChanged is
    // emitted.
    const QSignalBlocker blocker(this);
    // The length must be read while unit still names the old one: read later, a 2 shown for meters
    // would count as 2 centimeters after a change to centimeters.
    const double meters = this->value();
    unit = code;
    applyUnitSettings(unitSettings.value(unit));
    setValue(meters);
}

void QMetricDoubleSpinBox::onValueChanged(double shown)
{
    Q_UNUSED(shown)
    emit metricValueChanged(value());
}
