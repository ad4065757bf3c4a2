/*
 * Turns measured values into label texts and builds the text items that show them; lengths and
 * areas share one formatter and differ only in the power of the unit.
 */
#include "items/MeasureLabels.h"

#include "items/QGTextItem.h"

#include "elements/annotation/ElementText.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"

#include <QLocale>

namespace {

// The power goes into the conversion, the number of decimals and the unit's short name, so all
// three have to get the same one. The configuration is read on each call, so a changed unit shows
// once a text is built again.
QString valueText(double metresPower, int power)
{
    auto config = ConfigFileHandler::getInstance();
    const qvdefs::UNITS unit =
        qvdefs::QString2Unit(config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const int precision = static_cast<int>(config->getLong(QStringLiteral("Point3DPrecision"), 4));
    const QString value =
        QLocale().toString(qvdefs::meter2Unit(metresPower, unit, power), 'f', qvdefs::unitPrec(precision, unit, power));
    return QStringLiteral("%1 [%2]").arg(value, qvdefs::unit2shortQString(unit, power));
}

} // namespace

namespace measurelabels {

QString lengthText(double metres)
{
    return valueText(metres, 1);
}

QString areaText(double squareMetres)
{
    return valueText(squareMetres, 2);
}

QString angleText(double degrees)
{
    return QLocale().toString(degrees, 'f', 3) + QChar(0x00B0) + QLatin1Char(' ') + QChar(0x21BB);
}

QGTextItem *createLabel(QGraphicsItem *parent)
{
    auto *label = new QGTextItem;
    label->setParentItem(parent);
    // Clicks are meant to select the measurement, not its label.
    label->setFlag(QGraphicsItem::ItemIsSelectable, false);
    label->getLabelElement()->setScaleY(-1);
    label->getLabelElement()->setFlags(4112);
    return label;
}

} // namespace measurelabels
