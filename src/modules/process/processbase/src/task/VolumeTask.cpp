/*
 * Passes its run to runShell(), which touches only task state.
 */
#include "task/VolumeTask.h"

std::shared_ptr<VolumeTask> VolumeTask::instance()
{
    return singleton<VolumeTask>();
}

void VolumeTask::run()
{
    runShell();
}
