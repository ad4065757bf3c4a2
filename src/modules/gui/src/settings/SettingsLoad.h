#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QComboBox;

// Helpers of the settings pages' loaders: a stored value that a field cannot
// show is logged; numbers outside a field's range are shown clamped, and a
// choice the list does not offer leaves the box without a selection, so that
// Apply does not replace the stored value.
class ConfigFileHandler;

namespace settingsload {

int clampInt(const char *key, qint64 value, int minimum, int maximum);
double clampDouble(const char *key, double value, double minimum, double maximum);

// Selects the item whose value (same position in `values`) equals `value`.
void selectValue(QComboBox *box, const char *key, const QList<double> &values, double value);
// Selects the item whose name (same position in `names`) equals `text`,
// compared trimmed and case-insensitively.
void selectText(QComboBox *box, const char *key, const QStringList &names, const QString &text);
// Selects `index` (-1: the stored value `shown` is not offered).
void selectIndex(QComboBox *box, const char *key, int index, const QString &shown);

// Calls `write` with the value of the box's current item; nothing without one.
void valueAt(const QList<double> &values, const QComboBox *box, const std::function<void(double)> &write);

// Writes the name of the box's current item (same position in `names`)
// under `key`; nothing without one.
void storeText(ConfigFileHandler &config, const QString &key, const QStringList &names, const QComboBox *box);

// The integers as doubles, for the value lists of selectValue and valueAt.
QList<double> toDoubles(const QList<int> &values);

} // namespace settingsload
