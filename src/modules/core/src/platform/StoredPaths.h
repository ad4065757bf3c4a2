#pragma once

#include <QString>

namespace qvplatform {

// A path read from a project, layout, index or job file, which may have been
// written on Windows. A path that exists as written is taken as it is (a
// backslash is an ordinary character of a file name here). Otherwise each
// component that does not exist as written is looked up case-insensitively,
// and one holding backslashes that names no entry has them taken as
// separators, its pieces looked up in turn. The path comes back resolved as
// far as matching entries exist.
QString resolveStoredPath(const QString &path);

// The same for a stored relative path under folder, a folder of this system
// named as it is on disk (a backslash in its name is part of the name): only
// relative is turned and looked up.
QString resolveStoredPath(const QString &folder, const QString &relative);

// A path kept in a list that may come from Windows (the recent projects, the
// files a message names) in this system's form: a path of this system
// (beginning with "/") is kept as written, a backslash being an ordinary
// character of its names; another has its backslashes turned into slashes.
QString foreignSeparatorsTurned(const QString &path);

} // namespace qvplatform
