/*
 * Keeps the list of recently opened projects short and free of repeats, and composes the texts
 * shown for its entries and in the window title.
 */
#include "mainwindow/RecentProjects.h"

#include "defs/Constants.h"

namespace recentprojects {

QStringList updated(QStringList stored, const QString &openPath)
{
    if (!openPath.isEmpty()) {
        stored.prepend(openPath);
        // The search starts at 1 to skip the entry just put in front; it gives -1 when there is no
        // other.
        const int again = stored.indexOf(openPath, 1);
        if (again > 0) {
            stored.removeAt(again);
        }
    }
    while (stored.size() > MaxEntries) {
        stored.removeLast();
    }
    return stored;
}

QString menuText(const QString &entry)
{
    if (entry.size() <= MaxTextLength) {
        return entry;
    }
    return QStringLiteral("...") + entry.right(MaxTextLength - 3);
}

QString windowTitle(const QString &appName, double version, double revision, bool beta, int projectType,
                    const QString &projectName)
{
    // A version of 3 reads 3.0, while the revision has up to six significant digits without
    // trailing zeros.
    QString title = appName + QLatin1Char(' ') + QString::number(version, 'f', 1) + QStringLiteral(" R ")
                    + QString::number(revision, 'g', 6);
    if (beta) {
        title += QStringLiteral(" Beta");
    }
    if (projectType >= 0) {
        title += QStringLiteral(" - ") + qvdefs::ScannerKindNames.value(projectType) + QStringLiteral(" - ")
                 + projectName;
    }
    return title;
}

} // namespace recentprojects
