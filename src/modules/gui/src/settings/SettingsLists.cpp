#include "settings/SettingsLists.h"

#include "defs/Constants.h"

#include <cmath>

namespace settingslists {

const QStringList &resolutionItems()
{
    static const QStringList items = {
        QStringLiteral("0.1 mm"),    QStringLiteral("0.2 mm"),   QStringLiteral("0.5 mm"),   QStringLiteral("1 mm"),
        QStringLiteral("2 mm"),      QStringLiteral("5 mm"),     QStringLiteral("1 cm"),     QStringLiteral("2 cm"),
        QStringLiteral("5 cm"),      QStringLiteral("10 cm"),    QStringLiteral("20 cm"),    QStringLiteral("50 cm"),
        QStringLiteral("1/10 inch"), QStringLiteral("1/8 inch"), QStringLiteral("1/4 inch"), QStringLiteral("1/2 inch"),
        QStringLiteral("1 inch"),    QStringLiteral("2 inch"),   QStringLiteral("1 m"),      QStringLiteral("2 m"),
        QStringLiteral("5 m"),       QStringLiteral("10 m"),     QStringLiteral("20 m"),     QStringLiteral("50 m"),
        QStringLiteral("100 m")};
    return items;
}

const QList<double> &resolutionValues()
{
    // The shared list also holds 4 inch (0.1016 m) before 1 m, which no item
    // offers: it is left out so that every item stores the size it names.
    static const QList<double> values = [] {
        QList<double> v = qvdefs::TileResolutions;
        v.removeAt(v.indexOf(0.1016));
        return v;
    }();
    return values;
}

const QStringList &minRadiusItems()
{
    static const QStringList items = {QStringLiteral("0.0 m"), QStringLiteral("0.1 m"), QStringLiteral("0.5 m"),
                                      QStringLiteral("1 m"),   QStringLiteral("2 m"),   QStringLiteral("5 m"),
                                      QStringLiteral("10 m")};
    return items;
}

const QStringList &maxRadiusItems()
{
    static const QStringList items = {
        QStringLiteral("0 m"),   QStringLiteral("5 m"),   QStringLiteral("10 m"),   QStringLiteral("15 m"),
        QStringLiteral("20 m"),  QStringLiteral("25 m"),  QStringLiteral("30 m"),   QStringLiteral("40 m"),
        QStringLiteral("50 m"),  QStringLiteral("100 m"), QStringLiteral("200 m"),  QStringLiteral("400 m"),
        QStringLiteral("1000 m"), QStringLiteral("10000 m")};
    return items;
}

const QStringList &precisionItems()
{
    static const QStringList items = {QStringLiteral("1 m"), QStringLiteral("1 dm"), QStringLiteral("1 cm"),
                                      QStringLiteral("1 mm"), QStringLiteral("100 \u03bcm")};
    return items;
}

const QStringList &paperItems()
{
    static const QStringList items = {
        QStringLiteral("A0    (841 x 1189 mm)"), QStringLiteral("A1    (594 x 841 mm)"),
        QStringLiteral("A2    (420 x 594 mm)"),  QStringLiteral("A3    (297 x 420 mm)"),
        QStringLiteral("A4    (210 x 297 mm)"),  QStringLiteral("A5    (148 x 210 mm)"),
        QStringLiteral("Letter (8.5 x 11 inches)")};
    return items;
}

int indexOfValue(const QList<double> &values, double value)
{
    for (int i = 0; i < values.size(); ++i) {
        if (std::abs(values[i] - value) <= 1e-9 * std::max(1.0, std::abs(value))) {
            return i;
        }
    }
    return -1;
}

} // namespace settingslists
