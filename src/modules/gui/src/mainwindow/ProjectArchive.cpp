/*
 * Works out which folders an archive takes in, whether the archive would land inside one of them,
 * and what may be deleted once they are archived. folders() gives cleaned path text, while
 * insideFolders() and deletable() bring paths to canonical form through canonicalOrPlanned()
 * before comparing them. deletable() needs the list of folders that were archived and only returns
 * paths; it removes nothing itself.
 */
#include "mainwindow/ProjectArchive.h"

#include "QvpFileHandler.h"

#include <QDir>
#include <QFileInfo>

namespace projectarchive {

namespace {

QString withoutTrailingSeparator(const QString &path)
{
    QString p = QDir::cleanPath(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    return p;
}

// The canonical form of a path that may not exist yet: its nearest existing
// ancestor resolved, the rest appended.
QString canonicalOrPlanned(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList rest;
    // Climbs to the nearest entry that exists and keeps the names passed on the way: for
    // /data/new/a.zip with only /data present, rest becomes new, a.zip. A dangling link also ends
    // the climb.
    while (!info.exists() && !info.isSymLink()) {
        rest.prepend(info.fileName());
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) {
            break;
        }
        info = QFileInfo(parent);
    }
    QString base = info.canonicalFilePath();
    if (base.isEmpty()) {
        base = info.absoluteFilePath();
    }
    for (const QString &part : rest) {
        base += QLatin1Char('/') + part;
    }
    return QDir::cleanPath(base);
}

bool lexists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QStringList folders(const QvpFileHandler &project)
{
    QStringList out{withoutTrailingSeparator(project.getResultFolder())};
    for (const QString &source : project.getScanSources()) {
        const QString folder = withoutTrailingSeparator(QFileInfo(source).absolutePath());
        if (!out.contains(folder)) {
            out.append(folder);
        }
    }
    return out;
}

bool insideFolders(const QString &archive, const QStringList &folderList)
{
    const QString target = canonicalOrPlanned(archive) + QLatin1Char('/');
    for (const QString &folder : folderList) {
        const QString canonical = canonicalOrPlanned(folder) + QLatin1Char('/');
        if (target.startsWith(canonical)) {
            return true;
        }
    }
    return false;
}

QStringList deletable(const QvpFileHandler &project, const QStringList &archivedFolders)
{
    const QFileInfo projectFile(project.getPath());
    const QString folder = QFileInfo(projectFile.absolutePath()).canonicalFilePath();
    // The canonical path of a missing folder is empty; going on would build entries at the root,
    // such as /P_Results.
    if (folder.isEmpty()) {
        return {};
    }
    QStringList archivedCanonical;
    for (const QString &archived : archivedFolders) {
        archivedCanonical << canonicalOrPlanned(archived);
    }
    QStringList out;
    for (const QString &own : {project.getResultFolder(), project.getPointCloudFolder()}) {
        // The entry inside the project's folder itself, not where a link in
        // the stored path would lead.
        const QString entry = folder + QLatin1Char('/') + QFileInfo(withoutTrailingSeparator(own)).fileName();
        // The entry is found by name beside the project file, so it must also resolve to a folder
        // that was archived before it is listed.
        if (lexists(entry) && archivedCanonical.contains(canonicalOrPlanned(entry))) {
            out.append(entry);
        }
    }
    const QString file = folder + QLatin1Char('/') + projectFile.fileName();
    if (lexists(file)) {
        out.append(file);
    }
    return out;
}

} // namespace projectarchive
