/*
 * Decides whether an export target lies in the same project as its layout file. The owner is found
 * by climbing from the layout's folder to the nearest results folder, and ElementPaths then judges
 * the target against that owner's allowed roots.
 */
#include "export/ExportPlace.h"

#include "elements/ElementPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace qvdefs {

bool exportInsideProject(const QString &layoutFile, const QString &path)
{
    const QString layout = QDir::cleanPath(QFileInfo(layoutFile).absoluteFilePath());
    // The project as the path names it, before any link is resolved.
    static const QString results = QStringLiteral("_Results");
    QString owner = layout;
    for (QString walk = QFileInfo(layout).absolutePath(); walk.size() > 1; walk = QFileInfo(walk).absolutePath()) {
        const QString name = QFileInfo(walk).fileName();
        // A folder named just "_Results" has no project name before the suffix and is passed over.
        // For /p/Site_Results/a/plan.x the name has 12 characters, 8 are cut off, and owner
        // becomes /p/Site.qvp.
        if (name.endsWith(results) && name.size() > results.size()) {
            owner = QFileInfo(walk).absolutePath() + QLatin1Char('/') + name.left(name.size() - results.size()) +
                    QStringLiteral(".qvp");
            break;
        }
    }
    if (ElementPaths::isInside(QFileInfo(path).absoluteFilePath(), ElementPaths::allowedRoots(owner))) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("the export %1 of the layout file %2 lies outside the project %3; nothing "
                                           "was written")
                                .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                                     QDir::toNativeSeparators(layout),
                                     QDir::toNativeSeparators(owner == layout ? QFileInfo(layout).absolutePath()
                                                                              : owner));
    return false;
}

} // namespace qvdefs
