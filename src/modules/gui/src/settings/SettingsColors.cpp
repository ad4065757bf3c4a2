#include "settings/SettingsColors.h"

QColor blendOnWhite(QColor c)
{
    const double a = c.alphaF();
    QColor out;
    out.setRgbF(c.redF() * a + 1.0 * (1.0 - a), c.greenF() * a + 1.0 * (1.0 - a), c.blueF() * a + 1.0 * (1.0 - a),
                1.0);
    return out;
}

QColor contrastTextColor(QColor c)
{
    // The order of addition is part of the rule: grey 149 sums to
    // 148.99999999999997 and truncates to 148.
    const double luma = 0.587 * c.green() + 0.299 * c.red() + 0.114 * c.blue();
    const int truncated = static_cast<int>(luma);
    return 255 - truncated >= 105 ? QColor(Qt::white) : QColor(Qt::black);
}

QString colorButtonStyleSheet(const QColor &c)
{
    return QStringLiteral("QPushButton { background-color : %1; color : %2; border: 4px solid %3; }")
        .arg(c.name(QColor::HexRgb), contrastTextColor(c).name(QColor::HexRgb),
             blendOnWhite(c).name(QColor::HexRgb));
}
