#pragma once

#include <QString>

namespace newproject {

// Writes a new, empty project at path with the project type and makes its
// folders and empty scan index. The new project file is written to a
// temporary file beside path first; only then is an old project of that
// name (its point-cloud and results folders and its project file) removed,
// and the new file renamed into place. A failure before the removal leaves
// an old project untouched. False on any failure (logged).
bool create(const QString &path, int type);

} // namespace newproject
