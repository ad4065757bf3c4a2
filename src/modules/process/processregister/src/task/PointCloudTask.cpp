/*
 * Hands out one shared task and leaves its thread's work to runShell.
 */
#include "task/PointCloudTask.h"

std::shared_ptr<PointCloudTask> PointCloudTask::instance()
{
    return singleton<PointCloudTask>();
}

void PointCloudTask::run()
{
    runShell();
}
