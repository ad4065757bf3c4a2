#pragma once

#include <QString>
#include <QStringList>

// File paths that element XML carries (process outputs and the like) must not
// make the program write or delete outside the project the file belongs to.
namespace ElementPaths {

// Folders an element read from baseFile may write into or delete in: the
// folder holding baseFile and, when that lies inside a project's results or
// point-cloud folder ("<name>_Results", "<name>_PointCloud"), both of that
// project's folders.
QStringList allowedRoots(const QString &baseFile);

// True when path, with symbolic links of its existing part resolved, lies
// inside one of roots (or is one of them).
bool isInside(const QString &path, const QStringList &roots);

} // namespace ElementPaths
