/*
 * Turns a text or an index that may be unknown into an entry of a fixed list; both lookups fall
 * back on the key's default in the standard configuration table.
 */
#include "elements/product/ProductSettings.h"

#include "config/ConfigDefaults.h"

#include <QVariant>

#include <algorithm>

namespace productsettings {

int defaultIndex(const QString &key, const QStringList &names)
{
    // The defaults of these keys do not depend on the edition.
    for (const ConfigDefault &row : ConfigDefaults::standardTable(0, QString())) {
        if (row.key != key) {
            continue;
        }
        if (row.value.type() == QVariant::String) {
            // indexOf gives -1 for a default that is not in names, which becomes 0.
            return std::max(0, int(names.indexOf(row.value.toString())));
        }
        bool ok = false;
        const qlonglong index = row.value.toLongLong(&ok);
        return ok && index >= 0 && index < names.size() ? int(index) : 0;
    }
    return 0;
}

int indexOrDefault(const QString &text, const QStringList &names, const QString &key)
{
    const int index = names.indexOf(text);
    return index >= 0 ? index : defaultIndex(key, names);
}

QString nameOrDefault(int index, const QStringList &names, const QString &key)
{
    if (index >= 0 && index < names.size()) {
        return names.at(index);
    }
    // For an empty list the default index is 0, and value() then returns an empty string where
    // at() would be out of range.
    return names.value(defaultIndex(key, names));
}

} // namespace productsettings
