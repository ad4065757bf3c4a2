/*
 * Moves values between stored settings and form fields in both directions. On loading, numbers go
 * through the clamp functions, while choices go through selectValue or selectText, which look up a
 * position and both end in selectIndex. On saving, valueAt and storeText read the box's position
 * back and write nothing when there is none, so a stored choice that the list lacks survives a
 * load and save in which the field is left alone.
 */
#include "settings/SettingsLoad.h"

#include "settings/SettingsLists.h"

#include "config/ConfigFileHandler.h"

#include <QComboBox>
#include <QDebug>

#include <cmath>

namespace settingsload {

int clampInt(const char *key, qint64 value, int minimum, int maximum)
{
    // The comparison runs on 64 bits before the narrowing cast: with a maximum of 100, a stored
    // 5000000000 is shown as 100 and does not wrap.
    if (value < minimum || value > maximum) {
        const int shown = value < minimum ? minimum : maximum;
        qDebug().noquote() << "SettingsEditor: stored" << key << value << "is outside" << minimum << "to" << maximum
                           << "and is shown as" << shown;
        return shown;
    }
    return static_cast<int>(value);
}

double clampDouble(const char *key, double value, double minimum, double maximum)
{
    // Written as a negated in-range test so that NaN, which fails every ordered comparison, lands
    // here too; `value > maximum` is then false and the minimum is shown.
    if (!(value >= minimum && value <= maximum)) {
        const double shown = value > maximum ? maximum : minimum;
        qDebug().noquote() << "SettingsEditor: stored" << key << value << "is outside" << minimum << "to" << maximum
                           << "and is shown as" << shown;
        return shown;
    }
    return value;
}

void selectIndex(QComboBox *box, const char *key, int index, const QString &shown)
{
    if (index < 0 || index >= box->count()) {
        qDebug().noquote() << "SettingsEditor: stored" << key << shown
                           << "is not offered; the field shows no choice and the setting is kept";
        index = -1;
    }
    box->setCurrentIndex(index);
}

void selectValue(QComboBox *box, const char *key, const QList<double> &values, double value)
{
    selectIndex(box, key, settingslists::indexOfValue(values, value), QString::number(value));
}

void selectText(QComboBox *box, const char *key, const QStringList &names, const QString &text)
{
    int index = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    selectIndex(box, key, index, text);
}

void valueAt(const QList<double> &values, const QComboBox *box, const std::function<void(double)> &write)
{
    // Position -1 (no selection) and positions past the end of a shorter list both skip the write.
    const int index = box->currentIndex();
    if (index >= 0 && index < values.size()) {
        write(values.at(index));
    }
}

void storeText(ConfigFileHandler &config, const QString &key, const QStringList &names, const QComboBox *box)
{
    const int index = box->currentIndex();
    if (index >= 0 && index < names.size()) {
        config.setQString(key, names.at(index));
    }
}

QList<double> toDoubles(const QList<int> &values)
{
    QList<double> out;
    for (int v : values) {
        out << v;
    }
    return out;
}

} // namespace settingsload
