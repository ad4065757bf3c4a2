/*
 * Keeps one process-wide lookup behind a mutex and answers type queries through it.
 */
#include "task/ProjectElementProvider.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &providerMutex()
{
    static QMutex mutex;
    return mutex;
}

ProjectElementProvider::Lookup &installed()
{
    static ProjectElementProvider::Lookup lookup;
    return lookup;
}

} // namespace

void ProjectElementProvider::install(Lookup lookup)
{
    QMutexLocker lock(&providerMutex());
    installed() = std::move(lookup);
}

bool ProjectElementProvider::isInstalled()
{
    QMutexLocker lock(&providerMutex());
    return bool(installed());
}

bool ProjectElementProvider::getElementsOfType(int type, QList<std::shared_ptr<Element>> &out)
{
    Lookup lookup;
    {
        QMutexLocker lock(&providerMutex());
        // Copied so that the lookup runs without the mutex: it may call this class again without
        // deadlock, but may still be running after install() has replaced it.
        lookup = installed();
    }
    out.clear();
    if (!lookup)
        return false;
    out = lookup(type);
    return true;
}
