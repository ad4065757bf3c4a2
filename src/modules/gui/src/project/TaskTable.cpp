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

// Tasks of the panorama, vectorizer and registration processing join the
// table as soon as their classes are part of the build.
#if __has_include("task/VectorizerTask.h")
#include "task/VectorizerTask.h"
#define KV_TASK_VECTORIZER 1
#endif
#if __has_include("task/PanoTask.h")
#include "task/PanoTask.h"
#define KV_TASK_PANO 1
#endif
#if __has_include("task/NCTechTask.h")
#include "task/NCTechTask.h"
#define KV_TASK_NCTECH 1
#endif
#if __has_include("task/CloudLODTask.h")
#include "task/CloudLODTask.h"
#define KV_TASK_CLOUDLOD 1
#endif
#if __has_include("task/ConstellationTask.h")
#include "task/ConstellationTask.h"
#define KV_TASK_CONSTELLATION 1
#endif
#if __has_include("task/PointCloudTask.h")
#include "task/PointCloudTask.h"
#define KV_TASK_POINTCLOUD 1
#endif
#if __has_include("task/FeatureFindTask.h")
#include "task/FeatureFindTask.h"
#define KV_TASK_FEATUREFIND 1
#endif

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
#ifdef KV_TASK_VECTORIZER
        {"VectorizerTask", &taskOf<VectorizerTask>, true},
#else
        {"VectorizerTask", nullptr, true},
#endif
#ifdef KV_TASK_PANO
        {"PanoTask", &taskOf<PanoTask>, true},
#else
        {"PanoTask", nullptr, true},
#endif
#ifdef KV_TASK_NCTECH
        {"NCTechTask", &taskOf<NCTechTask>, false},
#else
        {"NCTechTask", nullptr, false},
#endif
        {"CloudExportTask", &taskOf<CloudExportTask>, true},
#ifdef KV_TASK_CLOUDLOD
        {"CloudLODTask", &taskOf<CloudLODTask>, true},
#else
        {"CloudLODTask", nullptr, true},
#endif
#ifdef KV_TASK_CONSTELLATION
        {"ConstellationTask", &taskOf<ConstellationTask>, true},
#else
        {"ConstellationTask", nullptr, true},
#endif
#ifdef KV_TASK_POINTCLOUD
        {"PointCloudTask", &taskOf<PointCloudTask>, true},
#else
        {"PointCloudTask", nullptr, true},
#endif
#ifdef KV_TASK_FEATUREFIND
        {"FeatureFindTask", &taskOf<FeatureFindTask>, true},
#else
        {"FeatureFindTask", nullptr, true},
#endif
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
