#pragma once

#include "task/BaseProcessTask.h"

// The clean-up job: removes the processed results of the task's element.
class CleanTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<CleanTask> instance();

protected:
    // Ends with 64, or 65536 when the element cannot remove its results; an
    // element that is not processable is left alone.
    void run() override;

private:
    friend class BaseProcessTask;
    CleanTask() = default;
};
