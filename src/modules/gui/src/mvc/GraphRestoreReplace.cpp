/*
 * Records a replacement under one parent and reverses it in a single step. The constructor must
 * run before the edit removes anything, because it copies each removed element's child list.
 * restore then takes out the added elements, refills the removed ones from those copies and hangs
 * them under the parent again.
 */
#include "mvc/GraphRestoreReplace.h"

#include "mvc/MVCModelBase.h"

#include "elements/Element.h"

#include <QDebug>

GraphRestoreReplace::GraphRestoreReplace(const std::shared_ptr<Element> &parent,
                                         const QList<std::shared_ptr<Element>> &addedElements,
                                         const QList<std::shared_ptr<Element>> &removedElements)
    : added(addedElements)
{
    // A split that adds two lines and removes one counts as Add; with nothing added the type is
    // Remove and element stays null.
    type = addedElements.isEmpty() ? Remove : Add;
    element = addedElements.isEmpty() ? nullptr : addedElements.first();
    if (parent) {
        parentUuid = parent->getUuid();
        ids << qHash(parentUuid, 0u);
        uuids << parentUuid;
    }
    for (const std::shared_ptr<Element> &e : removedElements) {
        if (e) {
            // The element is held by shared pointer, so its own child list may change later; the
            // copy beside it does not.
            removed.append({e, e->getChildList()});
        }
    }
}

bool GraphRestoreReplace::restore(MVCModelBase *model)
{
    if (!model) {
        return false;
    }
    const std::shared_ptr<Element> parent = model->getElementByUuid(parentUuid);
    if (!parent) {
        qWarning().noquote() << QStringLiteral(" ERROR: No parent found to restore the replaced elements");
        return false;
    }
    // Remembered so that a caller who had already disabled the model finds it still disabled
    // afterwards.
    const bool was = model->isEnabled();
    model->setEnabled(false);
    for (auto it = added.crbegin(); it != added.crend(); ++it) {
        if (*it && parent->getChildList().contains(*it)) {
            model->removeElement(*it, parent, true);
        }
    }
    for (const Removed &r : removed) {
        if (parent->getChildList().contains(r.element)) {
            continue;
        }
        // Emptied before refilling, so that the children end up as recorded and in the recorded
        // order, whatever the removal left behind.
        for (const std::shared_ptr<Element> &child : r.element->getChildList()) {
            r.element->removeChild(child);
        }
        for (const std::shared_ptr<Element> &child : r.children) {
            r.element->addChild(child);
        }
        parent->addChild(r.element);
        model->updateElement(r.element, true);
    }
    // Children shared with lines that stayed changed their number of users.
    for (const Removed &r : removed) {
        for (const std::shared_ptr<Element> &child : r.children) {
            model->updateElement(child, false);
        }
    }
    model->setEnabled(was);
    return true;
}
