#pragma once

#include <QRegExp>
#include <QString>
#include <QStringList>

// Small file-system functions of namespace qvdefs. They report nothing and
// return false (or an unchanged or empty result) when the file system refuses.
namespace qvdefs {

// relative resolved against the folder of baseFile (an absolute path stays
// itself). Paths stored by the Windows program are accepted: backslashes
// become slashes and a missing path is looked up case-insensitively.
QString absoluteFilePath(const QString &baseFile, const QString &relative);

// The folder part of path as given, "/", the complete base name, ".", suffix.
QString changeSuffix(const QString &path, const QString &suffix);

// Whether any entry of the path's folder has the complete base name of path.
bool baseNameExists(const QString &path);

// Whether the file or folder exists and can be renamed to tmpName; it gets
// its name back at once. tmpName must not exist.
bool isFileAccessible(const QString &path, const QString &tmpName);

// Deletes path. A file, or with removeSelf a folder, whose name keep matches
// exactly (keep not empty) stays. With removeSelf false the folder's visible
// entries are deleted this way and the folder stays; keep protects only these
// direct children. Symbolic links are deleted, never followed, so nothing
// outside the folder is touched. A missing path gives true.
bool removeRecursively(const QString &path, bool removeSelf, const QRegExp &keep = QRegExp());

// Appends to out the files below dir (sub-folders first, each in name order)
// whose names match one of the wildcard nameFilters, as dir + "/" + name.
void findFilesRecursive(const QString &dir, const QStringList &nameFilters, QStringList &out);

// Those files, in order, whose "*." + lower-cased suffix is one of patterns.
QStringList filterFilesBySuffix(const QStringList &files, const QStringList &patterns);

} // namespace qvdefs
