/*
 * Turns the configured unit and the label's space type into the shown symbol. The constructor,
 * both setters and the settings handler's change signal all end in updateMetric, which reads the
 * unit afresh and writes the text through the base class.
 */
#include "widgets/QMetricLabel.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "widgets/GlobalUnitKey.h"

namespace {
}

QMetricLabel::QMetricLabel(QWidget *parent) : QLabel(parent)
{
    const auto config = ConfigFileHandler::getInstance();
    updateMetric(GlobalUnitKey, config->getQString(GlobalUnitKey, QStringLiteral("Meter")));
    connect(config.get(), &ConfigFileHandler::propertyChange, this, &QMetricLabel::updateMetric);
}

void QMetricLabel::setSpaceType(SPACE type)
{
    spaceType = type;
    updateMetric(GlobalUnitKey, QVariant());
}

void QMetricLabel::setBrackets(bool on)
{
    brackets = on;
    updateMetric(GlobalUnitKey, QVariant());
}

void QMetricLabel::updateMetric(QString key, QVariant value)
{
    Q_UNUSED(value)
    if (key != GlobalUnitKey) {
        return;
    }
    // The unit comes from the settings and not from the argument, so the setters can pass an empty
    // variant just to redraw.
    const qvdefs::UNITS unit = qvdefs::QString2Unit(
        ConfigFileHandler::getInstance()->getQString(GlobalUnitKey, QStringLiteral("Meter")));
    // Space types count from 0 and powers from 1: SPACE_SQUARED (1) asks for power 2.
    const QString symbol = qvdefs::unit2shortQString(unit, spaceType + 1);
    QLabel::setText(brackets ? QStringLiteral("[%1]").arg(symbol) : symbol);
}

void QMetricLabel::setText(const QString &text)
{
    Q_UNUSED(text) // the text is always the unit symbol
}
