/*
 * Undoes an edit by looking up the live element under the saved copy's QUuid, writing the saved
 * state into it and updating it and its parents in the model.
 */
#include "mvc/GraphRestoreChange.h"

#include "elements/Element.h"
#include "mvc/MVCModelBase.h"

#include <QDebug>

GraphRestoreChange::GraphRestoreChange()
{
    type = Change;
}

bool GraphRestoreChange::restore(MVCModelBase *model)
{
    if (!model) {
        return false;
    }
    if (!element) {
        qWarning().noquote() << QStringLiteral(" ERROR: No saved state to restore");
        return false;
    }
    const std::shared_ptr<Element> live = model->getElementByUuid(element->getUuid());
    if (!live) {
        qWarning().noquote() << QStringLiteral(" ERROR: No element found to restore");
        return false;
    }
    // The saved copy is the source and the live element the target, so the object in the model
    // keeps its identity.
    element->clone(live);
    model->setEnabled(false);
    model->updateElement(live, false);
    const QList<std::shared_ptr<Element>> parents = live->getParentList();
    for (const auto &parent : parents) {
        model->updateElement(parent, false);
    }
    model->setEnabled(true);
    return true;
}
