#pragma once

#include "task/BaseProcessTask.h"

// Task of the mesh jobs. Meshes are computed by the views and tools that need them, so its
// thread computes nothing.
class MeshTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<MeshTask> instance();

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    MeshTask() = default;
};
