// Reactions of the project manager to the user's requests on elements.
#include "ProjectManager.h"

#include "dialogs/DuplicateDlg.h"
#include "messages/ModalAnswer.h"

#include <QApplication>

bool ProjectManager::onDuplicateElement(std::shared_ptr<Element> element)
{
    DuplicateDlg dialog(QApplication::activeWindow());
    dialog.setElement(std::move(element));
    return ModalAnswer::exec(dialog) != 0;
}
