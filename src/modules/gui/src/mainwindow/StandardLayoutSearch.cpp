#include "mainwindow/StandardLayoutSearch.h"

#include "QvpFileHandler.h"
#include "layout/KvoFileHandler.h"

#include <QDebug>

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

} // namespace standardlayouts
