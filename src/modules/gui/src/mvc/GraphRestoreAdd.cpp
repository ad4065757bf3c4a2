/*
 * Takes back an addition by removing the stored element from each recorded parent that the model
 * still finds by QUuid.
 */
#include "mvc/GraphRestoreAdd.h"

#include "elements/Element.h"
#include "mvc/MVCModelBase.h"

#include <QDebug>

GraphRestoreAdd::GraphRestoreAdd()
{
    type = Add;
}

bool GraphRestoreAdd::restore(MVCModelBase *model)
{
    if (!model || !element) {
        return false;
    }
    qDebug().noquote() << QStringLiteral("Restore Add: ") + element->typeName();
    // One surviving parent is enough for true; with no recorded parents, or all of them gone, the
    // result stays false.
    bool found = false;
    for (const QUuid &parentUuid : uuids) {
        const std::shared_ptr<Element> parent = model->getElementByUuid(parentUuid);
        if (!parent) {
            continue;
        }
        found = true;
        model->setEnabled(false);
        model->removeElement(element, parent, true);
        model->setEnabled(true);
    }
    return found;
}
