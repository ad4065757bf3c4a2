#pragma once

#include <QString>

namespace qvplatform {

// A path read from a project, layout, index or job file, which may have been
// written on Windows: backslashes become slashes, and when the path does not
// exist as written, each component is looked up case-insensitively. The path
// comes back with slashes only, resolved as far as matching entries exist.
QString resolveStoredPath(const QString &path);

// The same for a stored relative path under folder, a folder of this system
// named as it is on disk (a backslash in its name is part of the name): only
// relative is turned and looked up.
QString resolveStoredPath(const QString &folder, const QString &relative);

} // namespace qvplatform
