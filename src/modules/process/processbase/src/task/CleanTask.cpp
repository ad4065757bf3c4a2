/*
 * Has the element remove its results and reports a failure as an error code.
 */
#include "task/CleanTask.h"

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QCoreApplication>

std::shared_ptr<CleanTask> CleanTask::instance()
{
    return singleton<CleanTask>();
}

void CleanTask::run()
{
    setErrorCode(STATUSERROR_NONE);
    setTryStop(false);
    auto processable = std::dynamic_pointer_cast<ElementProcessable>(getElement());
    setStatus(QCoreApplication::translate("CleanTask", "Clean up"), 0, 0);
    if (processable && !processable->cleanProcessed()) {
        setErrorCode(STATUSERROR_NOACCESS);
    }
    // The empty text clears the shown one; masters get this only before cleanTask() unlinks them.
    setStatus(QString(), 0, 1);
    cleanTask();
}
