/*
 * Finds layouts of a project by the view direction they show. firstOfProjection() goes through the
 * layouts the project lists, while unlistedViewFiles() checks the default files that viewFiles()
 * names and the project does not list. Both open each candidate with a fresh KvoFileHandler.
 */
#include "mainwindow/StandardLayoutSearch.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "layout/KvoFileHandler.h"

#include <QDebug>
#include <QFileInfo>

namespace standardlayouts {

QString firstOfProjection(const QvpFileHandler &project, int projection)
{
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    project.getLayoutReferences(names, paths, standard, 0, false);
    for (const QString &path : paths) {
        KvoFileHandler layout;
        if (!layout.readKVOXMLFile(path)) {
            qWarning().noquote() << QStringLiteral("Can not read kvo file: ") + path;
            continue;
        }
        if (layout.getProjection() == projection) {
            return path;
        }
    }
    return QString();
}

QStringList unlistedViewFiles(const QvpFileHandler &project)
{
    QStringList names;
    QStringList listed;
    QList<bool> standard;
    project.getLayoutReferences(names, listed, standard, 0, false);
    const QStringList files = viewFiles(project);
    // Matched by index with the files of viewFiles(), so both must keep the order top, front,
    // left.
    const int projections[] = {1, 16, 4};
    QStringList found;
    for (int i = 0; i < files.size() && i < 3; ++i) {
        const QString &path = files[i];
        if (listed.contains(path) || !QFileInfo(path).isFile()) {
            continue;
        }
        KvoFileHandler layout;
        // The order of the tests counts: the file is read, sheet 0 is made active, and only then
        // is the projection asked for.
        if (!layout.readKVOXMLFile(path) || !layout.setActiveSheet(0) || layout.getProjection() != projections[i]
            || !layout.isPartOfProject(project.getPath())) {
            qDebug().noquote() << QStringLiteral("Not a standard view of the project: ") + path;
            continue;
        }
        found << path;
    }
    return found;
}

} // namespace standardlayouts
