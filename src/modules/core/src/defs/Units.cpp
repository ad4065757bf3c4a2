#include "defs/Units.h"

#include <QDebug>

#include <cmath>
#include <cstdlib>

namespace qvdefs {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double UsSurveyFoot = 0.3048006096012192; // 1200 / 3937 m

const char *const LongTexts[] = {"meter", "centimeter", "millimeter", "inch", "ft", "yard", "usft"};
const char *const ShortTexts[] = {"m", "cm", "mm", "in", "ft", "yd", "usft"};

double linearToMeter(double value, UNITS unit)
{
    switch (unit) {
    case UNIT_CENTIMETER: return value / 100.0;
    case UNIT_MILLIMETER: return value / 1000.0;
    case UNIT_INCH: return value * 0.0254;
    case UNIT_FEET: return value * 0.3048;
    case UNIT_YARD: return value * 0.9144;
    case UNIT_USFEET: return value * UsSurveyFoot;
    case UNIT_DEGREE: return value * Pi / 180.0;
    case UNIT_RADIAN: return value * 180.0 / Pi;
    default: return value;
    }
}

double linearFromMeter(double value, UNITS unit)
{
    switch (unit) {
    case UNIT_CENTIMETER: return value * 100.0;
    case UNIT_MILLIMETER: return value * 1000.0;
    case UNIT_INCH: return value / 0.0254;
    case UNIT_FEET: return value / 0.3048;
    case UNIT_YARD: return value / 0.9144;
    case UNIT_USFEET: return value / UsSurveyFoot;
    case UNIT_DEGREE: return value * 180.0 / Pi;
    case UNIT_RADIAN: return value * Pi / 180.0;
    default: return value;
    }
}

// Areas and volumes scale with the square and cube of the linear factor:
// convert the power-th root and raise the result again, keeping the sign.
template <typename Linear>
double convertPower(double value, UNITS unit, int power, Linear linear)
{
    if (power == 1) {
        return linear(value, unit);
    }
    const double r = std::pow(std::fabs(value), 1.0 / power);
    const double converted = std::pow(linear(r, unit), power);
    return value < 0 ? -converted : converted;
}

QString unitText(const char *const texts[], UNITS unit, int power, const char *function,
                 const char *fallback)
{
    if (power < 1 || power > 3) {
        qDebug() << function << "Power not supported" << Qt::endl;
        return QString::fromLatin1(fallback);
    }
    const QString name = QString::fromLatin1(unit >= 0 && unit <= 6 ? texts[unit] : texts[0]);
    if (power == 1) {
        return name;
    }
    return QStringLiteral("%1%2").arg(name, power == 2 ? QChar(0x00B2) : QChar(0x00B3));
}

} // namespace

double unit2Meter(double value, UNITS unit, int power)
{
    return convertPower(value, unit, power, linearToMeter);
}

double meter2Unit(double value, UNITS unit, int power)
{
    return convertPower(value, unit, power, linearFromMeter);
}

QString unit2QString(UNITS unit, int power)
{
    return unitText(LongTexts, unit, power, "qvdefs::unit2QString", "meter");
}

QString unit2shortQString(UNITS unit, int power)
{
    return unitText(ShortTexts, unit, power, "qvdefs::unit2shortQString", "m");
}

int unitPrec(int decimals, UNITS unit, int power)
{
    if (power < 1 || power > 3) {
        qDebug() << "qvdefs::unitPrec" << "Power not supported" << Qt::endl;
        return decimals;
    }
    const double f = meter2Unit(1.0, unit, 1);
    // f^power, built by converting f again (power - 1) times.
    double fPower = f;
    for (int i = 1; i < power; ++i) {
        fPower = meter2Unit(fPower, unit, 1);
    }
    const double d = std::ceil(std::log10(std::pow(10.0, decimals) / fPower));
    return d < 0 ? 0 : static_cast<int>(d);
}

QString secs2QString(qint64 seconds)
{
    if (seconds < 0) {
        return QStringLiteral("--");
    }
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - 3600 * h) / 60;
    const qint64 s = seconds % 60;
    QString text;
    if (h > 0) {
        // With hours the minutes are always shown, so that 3605 s reads "1:00:05".
        text = QStringLiteral("%1:%2:").arg(h).arg(m, 2, 10, QLatin1Char('0'));
    } else if (m > 0) {
        text = QStringLiteral("%1:").arg(m, 2, 10, QLatin1Char('0'));
    }
    text += QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    return text;
}

QString number2GroupedQString(qint64 n)
{
    // Through the unsigned magnitude, so that the smallest qint64 has one too.
    quint64 magnitude = n < 0 ? 0 - static_cast<quint64>(n) : static_cast<quint64>(n);
    const QString digits = QString::number(magnitude);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    const int lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped += digits.leftRef(lead);
    for (int i = lead; i < digits.size(); i += 3) {
        grouped += QLatin1Char('.');
        grouped += digits.midRef(i, 3);
    }
    return n < 0 ? QLatin1Char('-') + grouped : grouped;
}

} // namespace qvdefs
