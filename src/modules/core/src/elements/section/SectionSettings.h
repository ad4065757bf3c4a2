#pragma once

#include <QString>
#include <QStringList>

// Settings of sheet elements that the configuration holds as a name out of a
// fixed list ("ForceProjection", "PDF-Paperformat"): the position of the
// configured name in names. A name that is not in the list counts as the
// key's default of the standard configuration table (position 0 when that
// default is not in the list either), so the result always indexes names.
// A missing key is stored with def, like every configuration getter.
int configuredNameIndex(const QString &key, const QStringList &names, const QString &def);
