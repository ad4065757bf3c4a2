#include "files/LayoutFileSet.h"

#include "defs/Constants.h"
#include "files/FileSystemHelpers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Suffixes of the per-sheet files beside a layout "<base>.kvo".
const char *const kSheetFileSuffixes[] = {"_layout.", "_reflectivity.", "_color.",
                                          "_shading.", "_delta.",        "_indexed."};

} // namespace

namespace qvdefs {

bool removeLayoutFileSet(const QString &path, bool removeFolders)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    // Only a layout file names a set of layout files; anything else (a
    // project file, a folder, a name without base) would make the prefixes
    // below match files that belong to something else.
    if (base.isEmpty() || info.suffix().compare(QStringLiteral("kvo"), Qt::CaseInsensitive) != 0 || info.isDir()) {
        qWarning().nospace().noquote() << "KvoFileHandler::removeKVOProject: not a layout file, nothing removed: "
                                       << path;
        return false;
    }
    const QString folder = info.absolutePath();

    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            continue;
        }
        const QString name = entry.fileName();
        for (const char *suffix : kSheetFileSuffixes) {
            if (name.startsWith(base + QLatin1String(suffix))) {
                qDebug().nospace().noquote() << "Remove: " << name;
                // A link is removed as a link, never followed.
                QFile::remove(entry.absoluteFilePath());
                break;
            }
        }
    }

    // Folder paths without a trailing "/", so that a link in their place is
    // removed itself instead of being followed.
    const QString stem = folder + QLatin1Char('/') + base;
    const QString results = stem + LayoutResultsFolder.chopped(1);
    const QString infoFolder = stem + LayoutInfoFolder.chopped(1);
    if (!removeRecursively(results, removeFolders, QRegExp())) {
        return false;
    }
    if (!removeRecursively(infoFolder, removeFolders, QRegExp())) {
        return false;
    }
    return removeRecursively(info.absoluteFilePath(), removeFolders, QRegExp());
}

} // namespace qvdefs
