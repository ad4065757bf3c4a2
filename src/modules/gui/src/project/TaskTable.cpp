#include "project/TaskTable.h"

#include "task/BaseProcessTask.h"
#include "task/CleanTask.h"
#include "task/CloudExportTask.h"
#include "task/LayoutTask.h"
#include "task/MergerTask.h"
#include "task/MeshTask.h"
#include "task/VolumeTask.h"
#include "task/WebTask.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// The tasks of the panorama, vectorizer and registration processing.
#include "task/VectorizerTask.h"
#include "task/PanoTask.h"
#include "task/NCTechTask.h"
#include "task/CloudLODTask.h"
#include "task/ConstellationTask.h"
#include "task/PointCloudTask.h"
#include "task/FeatureFindTask.h"

namespace {

template <class T>
std::shared_ptr<BaseProcessTask> taskOf()
{
    return T::instance();
}

} // namespace

const TaskTable &standardTaskTable()
{
    static const TaskTable table = {
        {"CleanTask", &taskOf<CleanTask>, true},
        {"LayoutTask", &taskOf<LayoutTask>, true},
        {"MergerTask", &taskOf<MergerTask>, true},
        {"WebTask", &taskOf<WebTask>, true},
        {"MeshTask", &taskOf<MeshTask>, true},
        {"VolumeTask", &taskOf<VolumeTask>, true},
        {"VectorizerTask", &taskOf<VectorizerTask>, true},
        {"PanoTask", &taskOf<PanoTask>, true},
        {"NCTechTask", &taskOf<NCTechTask>, false},
        {"CloudExportTask", &taskOf<CloudExportTask>, true},
        {"CloudLODTask", &taskOf<CloudLODTask>, true},
        {"ConstellationTask", &taskOf<ConstellationTask>, true},
        {"PointCloudTask", &taskOf<PointCloudTask>, true},
        {"FeatureFindTask", &taskOf<FeatureFindTask>, true},
    };
    return table;
}

bool anyTaskRunning(const TaskTable &table)
{
    for (const auto &row : table) {
        if (!row.countsAsProcessing || !row.instance) {
            continue;
        }
        const auto task = row.instance();
        if (task && task->isRunning()) {
            return true;
        }
    }
    return false;
}

bool stopTasks(const TaskTable &table, bool wait, int timeoutMs)
{
    if (!wait) {
        for (const auto &row : table) {
            if (const auto task = row.instance ? row.instance() : nullptr) {
                task->setTryStop(true);
            }
        }
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    for (const auto &row : table) {
        const auto task = row.instance ? row.instance() : nullptr;
        if (!task) {
            continue;
        }
        while (task->isRunning()) {
            if (clock.elapsed() >= timeoutMs) {
                return false;
            }
            task->setTryStop(true);
            SleepMs(5);
            QCoreApplication::processEvents();
        }
    }
    return true;
}
