/*
 * Keeps one process-wide set of project functions behind a mutex and hands out copies.
 */
#include "task/ProjectImportProvider.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &importProviderMutex()
{
    static QMutex mutex;
    return mutex;
}

ProjectImportProvider::Project &installedProject()
{
    static ProjectImportProvider::Project project;
    return project;
}

bool complete(const ProjectImportProvider::Project &project)
{
    return project.initElement && project.virtualScans && project.scanIndex && project.pointCloudFolder;
}

} // namespace

void ProjectImportProvider::install(Project project)
{
    QMutexLocker lock(&importProviderMutex());
    // All or nothing: if one function is missing, the whole set is stored empty.
    installedProject() = complete(project) ? std::move(project) : Project();
}

bool ProjectImportProvider::isInstalled()
{
    QMutexLocker lock(&importProviderMutex());
    return complete(installedProject());
}

ProjectImportProvider::Project ProjectImportProvider::current()
{
    QMutexLocker lock(&importProviderMutex());
    // A caller that keeps this one copy has a consistent set, even if install() runs meanwhile.
    return installedProject();
}
