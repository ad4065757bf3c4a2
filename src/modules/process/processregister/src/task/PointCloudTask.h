#pragma once

#include "task/BaseProcessTask.h"

// The worker thread of the registration editor's cloud-to-cloud search. Its
// thread only cleans up: it releases what it was handed and records a
// pending stop.
class PointCloudTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<PointCloudTask> instance();

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    PointCloudTask() = default;
};
