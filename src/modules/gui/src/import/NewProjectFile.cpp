/*
 * Builds the new project file completely before touching an old one, then removes, renames and
 * makes the folders, stopping at the first step that fails.
 */
#include "import/NewProjectFile.h"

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
        qWarning() << "New project: the project file can not be written" << path << out.errorString();
        return false;
    }
    // exists() follows links and is false for a link whose target is gone, so the isSymLink() test
    // is needed to have such a leftover removed as well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!QvpFileHandler::removeProject(path, true)) {
            qWarning() << "New project: the old project can not be removed" << path;
            return false;
        }
    }
    if (!out.replaceTarget()) {
        qWarning() << "New project: the project file can not be stored" << path << out.errorString();
        return false;
    }
    if (!QvpFileHandler::createQvpProject(path, type)) {
        qWarning() << "New project: the project folders can not be created" << path;
        return false;
    }
    return true;
}

} // namespace newproject
