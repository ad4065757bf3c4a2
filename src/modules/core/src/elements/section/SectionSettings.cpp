/*
 * Looks up one configuration value in a list of names and scans the table of defaults only when
 * that value is unknown.
 */
#include "elements/section/SectionSettings.h"

#include "config/ConfigDefaults.h"
#include "config/ConfigFileHandler.h"

#include <QDebug>

#include <algorithm>

int configuredNameIndex(const QString &key, const QStringList &names, const QString &def)
{
    const QString text = ConfigFileHandler::getInstance()->getQString(key, def);
    const int index = names.indexOf(text);
    if (index >= 0) {
        return index;
    }
    int fallback = 0;
    // The table's defaults of these keys do not depend on the edition.
    for (const ConfigDefault &row : ConfigDefaults::standardTable(0, QString())) {
        if (row.key == key) {
            // indexOf returns -1 for a default that is not in names; max turns this into 0.
            fallback = std::max(0, int(names.indexOf(row.value.toString())));
            break;
        }
    }
    // value() returns an empty string instead of failing when names is empty.
    qDebug().nospace().noquote() << "Configuration " << key << ": unknown name \"" << text << "\", using "
                                 << names.value(fallback);
    return fallback;
}
