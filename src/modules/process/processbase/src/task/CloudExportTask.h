#pragma once

#include "task/BaseProcessTask.h"

// Task of the cloud-export jobs. Its exports are written by the views that need them, so its
// thread computes nothing.
class CloudExportTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<CloudExportTask> instance();

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    CloudExportTask() = default;
};
