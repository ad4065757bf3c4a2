#pragma once

#include <QString>

namespace qvplatform {

// Renames a file or folder to a name that must not exist yet: an existing
// target (file, folder or link) is never replaced. Both paths on one file
// system. False, with errno as the system left it, when nothing was renamed.
bool renameNoReplace(const QString &from, const QString &to);

} // namespace qvplatform
