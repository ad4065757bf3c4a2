#pragma once

#include <QColor>
#include <QSettings>

// The palette of 41 colours the 2D and 3D views draw with. The configuration
// store owns one set for dark backgrounds (panoramas) and one for white
// sheets and hands them out shared; a view that needs other colours copies a
// set and changes its copy. A plain value holder: nobody locks it.
class colorSetting : public QSettings
{
public:
    colorSetting();
    colorSetting(const colorSetting &other);
    ~colorSetting() override;

    colorSetting &operator=(const colorSetting &) = delete;

    // Member by its number 1..41 (nullptr outside); for code that walks the set.
    QColor *color(int number);
    const QColor *color(int number) const;

    bool lightBackground = false;
    QColor styleColor01, styleColor02, styleColor03, styleColor04, styleColor05, styleColor06,
        styleColor07, styleColor08, styleColor09, styleColor10, styleColor11, styleColor12,
        styleColor13, styleColor14, styleColor15, styleColor16, styleColor17, styleColor18,
        styleColor19, styleColor20, styleColor21, styleColor22, styleColor23, styleColor24,
        styleColor25, styleColor26, styleColor27, styleColor28, styleColor29, styleColor30,
        styleColor31, styleColor32, styleColor33, styleColor34, styleColor35, styleColor36,
        styleColor37, styleColor38, styleColor39, styleColor40, styleColor41;

    static constexpr int colorCount = 41;
};
