#include "task/ProjectImportProvider.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &providerMutex()
{
    static QMutex mutex;
    return mutex;
}

ProjectImportProvider::Project &installed()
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
    QMutexLocker lock(&providerMutex());
    installed() = complete(project) ? std::move(project) : Project();
}

bool ProjectImportProvider::isInstalled()
{
    QMutexLocker lock(&providerMutex());
    return complete(installed());
}

ProjectImportProvider::Project ProjectImportProvider::current()
{
    QMutexLocker lock(&providerMutex());
    return installed();
}
