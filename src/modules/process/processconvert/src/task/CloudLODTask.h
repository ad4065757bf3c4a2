#pragma once

#include "task/BaseProcessTask.h"

// The level-of-detail job of the 3D view: for every scan of the project that
// is ticked for the 3D view and has no block index attached, one
// LODScanRunner, as many at once as cv::parallelWorkerCount() and the memory
// budget (free memory at the start minus 2 GiB, 30 bytes per grid sample of
// each running scan) allow; a scan over the budget runs once nothing else
// runs. The runners run on threads of the job's own and on the job's
// thread: a thread the system refuses is left out and the others run the
// scans. The job's element is the 3D view (qvdefs::TYPE_3DVIEW).
class CloudLODTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<CloudLODTask> instance();

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    CloudLODTask() = default;
};
