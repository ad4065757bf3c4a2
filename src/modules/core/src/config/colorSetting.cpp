#include "config/colorSetting.h"

colorSetting::colorSetting()
    : QSettings(static_cast<QObject *>(nullptr))
{
}

colorSetting::colorSetting(const colorSetting &other)
    : QSettings(static_cast<QObject *>(nullptr))
{
    lightBackground = other.lightBackground;
    for (int i = 1; i <= colorCount; ++i) {
        *color(i) = *other.color(i);
    }
}

colorSetting::~colorSetting() = default;

QColor *colorSetting::color(int number)
{
    QColor *const all[colorCount] = {
        &styleColor01, &styleColor02, &styleColor03, &styleColor04, &styleColor05, &styleColor06,
        &styleColor07, &styleColor08, &styleColor09, &styleColor10, &styleColor11, &styleColor12,
        &styleColor13, &styleColor14, &styleColor15, &styleColor16, &styleColor17, &styleColor18,
        &styleColor19, &styleColor20, &styleColor21, &styleColor22, &styleColor23, &styleColor24,
        &styleColor25, &styleColor26, &styleColor27, &styleColor28, &styleColor29, &styleColor30,
        &styleColor31, &styleColor32, &styleColor33, &styleColor34, &styleColor35, &styleColor36,
        &styleColor37, &styleColor38, &styleColor39, &styleColor40, &styleColor41};
    return number >= 1 && number <= colorCount ? all[number - 1] : nullptr;
}

const QColor *colorSetting::color(int number) const
{
    return const_cast<colorSetting *>(this)->color(number);
}
