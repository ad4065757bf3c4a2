#include "pages/PagePattern.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"

#include <QDebug>

namespace pagepattern {

EditorBlocker::~EditorBlocker()
{
    for (auto it = previous.crbegin(); it != previous.crend(); ++it) {
        if (it->first) {
            it->first->blockSignals(it->second);
        }
    }
}

void EditorBlocker::block(QObject *object)
{
    if (object) {
        previous.append(qMakePair(object, object->blockSignals(true)));
    }
}

void openSection(QExpanderWidget *section, QWidget *content, bool expanded)
{
    section->setWidget(content);
    section->setExpanded(expanded);
}

void updateModel(const std::shared_ptr<Element> &element)
{
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!model || !element) {
        qDebug() << "pagepattern::updateModel: no model or element";
        return;
    }
    model->updateElement(element, false);
}

} // namespace pagepattern
