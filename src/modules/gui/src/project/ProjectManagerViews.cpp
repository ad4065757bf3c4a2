// The files shown in views and the project's standard layouts.
#include "ProjectManager.h"

#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "mvc/MVCModelBase.h"

#include <QDebug>

namespace {

QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

bool ProjectManager::isFileOpen(const QString &path) const
{
    return openFiles.contains(slashed(path));
}

bool ProjectManager::addOpenFile(const QString &path)
{
    const QString file = slashed(path);
    if (openFiles.contains(file)) {
        return false;
    }
    openFiles.insert(file);
    return true;
}

bool ProjectManager::removeOpenFile(const QString &path)
{
    return openFiles.remove(slashed(path));
}

std::shared_ptr<Element> ProjectManager::getStandardLayout(int projection) const
{
    if (!model) {
        return nullptr;
    }
    for (const auto &element : model->getElements(false)) {
        const auto *layout = dynamic_cast<const ElementBaseSection *>(element.get());
        if (layout && layout->isStandardView() && layout->getViewDirection() == projection) {
            return element;
        }
    }
    return nullptr;
}

MVCViewBase *ProjectManager::getSingletonView(int viewType, MVCModelBase *refreshFrom)
{
    Q_UNUSED(refreshFrom);
    // The 3D view, the registration editor and the transformation calculator
    // join here with their classes and the MDI area.
    qDebug().noquote() << "ProjectManager::getSingletonView" << " Not supported" << viewType;
    return nullptr;
}
