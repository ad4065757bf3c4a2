/*
 * Its run goes straight to runShell() and ends with the clean-up.
 */
#include "task/WebTask.h"

std::shared_ptr<WebTask> WebTask::instance()
{
    return singleton<WebTask>();
}

void WebTask::run()
{
    runShell();
}
