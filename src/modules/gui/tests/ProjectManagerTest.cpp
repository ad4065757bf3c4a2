#include "ProjectManager.h"

#include "task/BaseProcessTask.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

// A task that works until it is asked to stop.
class SpinTask : public BaseProcessTask
{
public:
    static std::shared_ptr<SpinTask> create()
    {
        std::shared_ptr<SpinTask> task(new SpinTask);
        registerTask(task);
        return task;
    }

protected:
    void run() override
    {
        while (!isTryStop()) {
            msleep(1);
        }
    }
};

} // namespace

TEST(ProjectManagerTest, StopProcessingWaitsForRunningTasks)
{
    auto manager = ProjectManager::getInstance();
    auto task = SpinTask::create();
    EXPECT_FALSE(manager->isProcessing());
    task->start();
    QElapsedTimer clock;
    clock.start();
    while (!task->isRunning() && clock.elapsed() < 5000) {
        QThread::msleep(1);
    }
    EXPECT_TRUE(manager->isProcessing());
    manager->stopProcessing(true);
    EXPECT_FALSE(task->isRunning());
    EXPECT_FALSE(manager->isProcessing());
}
