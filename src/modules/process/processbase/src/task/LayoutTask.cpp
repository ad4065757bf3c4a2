#include "task/LayoutTask.h"

std::shared_ptr<LayoutTask> LayoutTask::instance()
{
    static std::shared_ptr<LayoutTask> task = [] {
        std::shared_ptr<LayoutTask> created(new LayoutTask);
        registerTask(created);
        return created;
    }();
    return task;
}

void LayoutTask::run()
{
    setTryStop(false);
}
