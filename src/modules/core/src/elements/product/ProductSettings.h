#pragma once

#include <QString>
#include <QStringList>

// Names out of fixed lists that product nodes and settings hold ("pano",
// "papersize", "filter", "extra", ...). A text that is not in the list counts
// as the default of the configuration key that holds the same setting, so an
// index read this way always indexes the list and a writer never reads past
// it.
namespace productsettings {

// Position of the default of key (standard configuration table) in names: a
// text default by its position, a numeric default as the position itself; 0
// when the key has no default that indexes names.
int defaultIndex(const QString &key, const QStringList &names);

// Position of text in names (compared exactly), else defaultIndex(key, names).
int indexOrDefault(const QString &text, const QStringList &names, const QString &key);

// names[index], or the name at defaultIndex(key, names) for an index outside
// the list.
QString nameOrDefault(int index, const QStringList &names, const QString &key);

} // namespace productsettings
