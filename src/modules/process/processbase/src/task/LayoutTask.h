#pragma once

#include "task/BaseProcessTask.h"

// Task of layout and unrolled-section jobs. Its sheets come from the scan
// converter at import time, so its thread computes nothing.
class LayoutTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<LayoutTask> instance();

protected:
    void run() override;

private:
    LayoutTask() = default;
};
