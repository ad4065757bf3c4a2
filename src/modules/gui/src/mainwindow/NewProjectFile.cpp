/*
 * Stores a new project in a fixed order: the document is written through an AtomicFile first, so a
 * failed write returns before an older project at the path is touched; then that project is
 * removed, the new file takes its place and the project folders are made.
 */
#include "mainwindow/NewProjectFile.h"

#include "QvpFileHandler.h"
#include "files/AtomicFile.h"

#include <QDebug>
#include <QFileInfo>

namespace newproject {

bool create(const QString &path, int type)
{
    const QByteArray document = QvpFileHandler::newProjectDocument(path, type);
    AtomicFile out(path);
    if (document.isEmpty() || !out.open() || !out.write(document) || !out.finish()) {
        qDebug() << "New project: the project file can not be written" << path << out.errorString();
        return false;
    }
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!QvpFileHandler::removeProject(path, true)) {
            qDebug() << "New project: the old project can not be removed" << path;
            return false;
        }
    }
    if (!out.replaceTarget()) {
        qDebug() << "New project: the project file can not be stored" << path << out.errorString();
        return false;
    }
    if (!QvpFileHandler::createQvpProject(path, type)) {
        qDebug() << "New project: the project folders can not be created" << path;
        return false;
    }
    return true;
}

} // namespace newproject
