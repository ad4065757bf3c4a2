/*
 * Opens the element's input files in scan-import mode; in any other mode a run only resets its
 * status and cleans up.
 */
#include "task/LayoutTask.h"

#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "reader/ScanSource.h"

#include <QDebug>

std::shared_ptr<LayoutTask> LayoutTask::instance()
{
    return singleton<LayoutTask>();
}

void LayoutTask::run()
{
    setErrorCode(STATUSERROR_NONE);
    setTryStop(false);
    if (m_mode == ModeScanImport) {
        auto processable = std::dynamic_pointer_cast<ElementProcessable>(getElement());
        std::shared_ptr<ScanSource> source = getScanSource();
        const int status = (processable && source) ? source->openFiles(processable->getInputFiles()) : 0;
        if (status != ScanSource::OPEN_OK) {
            qWarning() << "LayoutTask::run" << " Input files not opened, status " << status;
            setErrorCode(STATUSERROR_INPUTERROR);
        }
    }
    // A stop that arrived while the files were being opened replaces the input error with
    // JOB_INTERRUPTED here.
    cleanTask();
}
