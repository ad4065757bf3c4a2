#pragma once

#include <QString>
#include <QStringList>

class QvpFileHandler;

namespace projectarchive {

// The folders a project archive holds, in order: the results folder, then
// the folder of every scan source (each once, compared as exact text).
// Without trailing separators.
QStringList folders(const QvpFileHandler &project);

// Whether the archive file would lie inside one of the folders. Canonical
// paths with a trailing separator are compared, so a link into a folder is
// caught and "P_Results2" is not inside "P_Results".
bool insideFolders(const QString &archive, const QStringList &folders);

// What deleting an archived project removes: the project's own results and
// point-cloud folders ("<name>_Results", "<name>_PointCloud" beside the
// project file) where they were archived, and the project file; each named
// inside the project file's canonical folder, so a link among them is
// removed as a link and never leads outside. A scan source outside the
// project's own folders is never listed. Only entries that exist.
QStringList deletable(const QvpFileHandler &project, const QStringList &archivedFolders);

} // namespace projectarchive
