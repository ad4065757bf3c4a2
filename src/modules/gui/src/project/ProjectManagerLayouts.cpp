// Gathering a layout window's annotations into its layout file handler.
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "layout/KvoFileHandler.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "util/Timing.h"

#include <QDebug>

namespace {

} // namespace

bool ProjectManager::saveElements(std::shared_ptr<KvoFileHandler> layout, MVCViewBase *view, bool removeElements)
{
    if (!model) {
        qWarning() << "Warning: ProjectManager::saveElements without an open project";
        return false;
    }
    if (!layout) {
        return true;
    }
    const std::shared_ptr<Element> base = view ? view->getBaseElement() : nullptr;
    if (!base) {
        layout->annoElements.clear();
        return true;
    }
    // The sheet's annotations: its descendants whose nearest viewable
    // ancestor is the sheet itself, not a sheet nested below it.
    QList<std::shared_ptr<Element>> annotations = base->getChildren(Element::TYPE_ABSTRACT, true);
    for (int i = annotations.size() - 1; i >= 0; --i) {
        if (annotations.at(i)->getViewAbleParent() != base) {
            annotations.removeAt(i);
        }
    }
    layout->annoElements = annotations;
    // Nothing leaves the model unless the layout file holds it.
    if (!layout->save(layout->getFilePath())) {
        qWarning().noquote() << "Error: ProjectManager::saveElements could not write the layout file"
                             << layout->getFilePath() << "- the view's annotations stay in the project";
        return false;
    }

    // Taking a closed view's elements out leaves no undo records.
    model->setEnabled(false);
    if (removeElements) {
        for (const auto &element : annotations) {
            const auto *section = dynamic_cast<const ElementBaseSection *>(element.get());
            if (section && section->isStandardView()) {
                continue;
            }
            model->removeElement(element, nullptr, true);
        }
        const QList<std::shared_ptr<Element>> parents = base->getParentList();
        for (int i = parents.size() - 1; i >= 0; --i) {
            const auto &parent = parents.at(i);
            if (parent->getType() == qvdefs::TYPE_ROOT) {
                parent->removeChild(base);
                model->removeElement(parent, nullptr, true);
            }
        }
    }
    model->setEnabled(true);
    return true;
}
