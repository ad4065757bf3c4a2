/*
 * Leaves its run to runShell(), which only resets and cleans up.
 */
#include "task/CloudExportTask.h"

std::shared_ptr<CloudExportTask> CloudExportTask::instance()
{
    return singleton<CloudExportTask>();
}

void CloudExportTask::run()
{
    runShell();
}
