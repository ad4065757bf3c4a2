/*
 * A run is just runShell(): status reset, then the common clean-up.
 */
#include "task/MeshTask.h"

std::shared_ptr<MeshTask> MeshTask::instance()
{
    return singleton<MeshTask>();
}

void MeshTask::run()
{
    runShell();
}
