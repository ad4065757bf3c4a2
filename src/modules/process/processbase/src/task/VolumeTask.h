#pragma once

#include "task/BaseProcessTask.h"

// Task of the volume jobs. Volumes are computed by the views and tools that need them, so
// its thread computes nothing.
class VolumeTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<VolumeTask> instance();

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    VolumeTask() = default;
};
