/*
 * Checks how running background tasks are detected and stopped through a task table. Each row
 * names a task, gives a function that returns it and says whether it counts as processing. The
 * first tests build small tables from threads that spin until told to end; the last two look at
 * the program's own table.
 */
#include "ProjectManager.h"

#include "project/TaskTable.h"
#include "task/ConstellationTask.h"
#include "task/PointCloudTask.h"
#include "task/BaseProcessTask.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <atomic>

namespace kvt_ProjectManagerTest {

namespace {

// A task that works until it is asked to stop, or, when stubborn, until the
// test lets it go. It records the order in which tasks end.
class SpinTask : public BaseProcessTask
{
public:
    explicit SpinTask(std::vector<SpinTask *> *endOrder = nullptr, bool stubborn = false)
        : endOrder(endOrder)
        , stubborn(stubborn)
    {
    }
    ~SpinTask() override
    {
        // Ends the thread before the members go, since run() reads them until it returns. This
        // also frees a stubborn task, which ignores the stop flag.
        release = true;
        wait();
    }

    void startAndWait()
    {
        // start() may return before the thread counts as running, so tests that rely on a running
        // task wait here for up to five seconds.
        start();
        EXPECT_TRUE(QTest::qWaitFor([this] { return isRunning(); }, 5000));
    }

    std::atomic<bool> release{false};

protected:
    void run() override
    {
        // A normal task leaves on release or on the stop flag, a stubborn one only on release.
        while (!release && (stubborn || !isTryStop())) {
            msleep(1);
        }
        if (endOrder) {
            endOrder->push_back(this);
        }
    }

private:
    std::vector<SpinTask *> *endOrder;
    bool stubborn;
};

TaskRow rowOf(const std::shared_ptr<SpinTask> &task, bool counts = true)
{
    // The lambda holds its own shared pointer, so the table keeps the task alive.
    return {"SpinTask", [task] { return std::static_pointer_cast<BaseProcessTask>(task); }, counts};
}

} // namespace

TEST(ProjectManagerTest, NothingRunning)
{
    auto a = std::make_shared<SpinTask>();
    // The second row has no function to fetch a task, and both calls below must cope with that.
    const TaskTable table{rowOf(a), {"absent", nullptr, true}};
    EXPECT_FALSE(anyTaskRunning(table));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(stopTasks(table, true, 60000));
    EXPECT_FALSE(a->isTryStop()); // a task that does not run is left alone
}

TEST(ProjectManagerTest, WaitTakesTheTasksInOrder)
{
    std::vector<SpinTask *> ended;
    auto first = std::make_shared<SpinTask>(&ended);
    auto second = std::make_shared<SpinTask>(&ended);
    const TaskTable table{rowOf(first), rowOf(second)};
    // Started in reverse, so that following the start order instead of the table order would show
    // up.
    second->startAndWait();
    first->startAndWait();
    EXPECT_TRUE(anyTaskRunning(table));
    EXPECT_TRUE(stopTasks(table, true, 60000));
    // The second, started earlier, is only asked once the first has ended.
    EXPECT_EQ(ended, (std::vector<SpinTask *>{first.get(), second.get()}));
    EXPECT_FALSE(anyTaskRunning(table));
}

TEST(ProjectManagerTest, WithoutWaitEveryFlagIsSet)
{
    auto a = std::make_shared<SpinTask>(nullptr, true);
    auto idle = std::make_shared<SpinTask>();
    const TaskTable table{rowOf(a), rowOf(idle)};
    a->startAndWait();
    // Without waiting the call reports success although the first task still runs, and it flags
    // the idle task too, unlike the waiting call in NothingRunning.
    EXPECT_TRUE(stopTasks(table, false, 0));
    EXPECT_TRUE(a->isTryStop());
    EXPECT_TRUE(idle->isTryStop());
    EXPECT_TRUE(a->isRunning());
}

TEST(ProjectManagerTest, CameraTaskDoesNotCountButIsAwaited)
{
    auto camera = std::make_shared<SpinTask>();
    const TaskTable table{rowOf(camera, false)};
    camera->startAndWait();
    EXPECT_FALSE(anyTaskRunning(table));
    EXPECT_TRUE(stopTasks(table, true, 60000));
    EXPECT_FALSE(camera->isRunning());
}

TEST(ProjectManagerTest, StubbornTaskTimesOut)
{
    auto stubborn = std::make_shared<SpinTask>(nullptr, true);
    const TaskTable table{rowOf(stubborn)};
    stubborn->startAndWait();
    // The task ignores the stop flag, so the 50 ms limit runs out and the call returns false
    // without ending it.
    EXPECT_FALSE(stopTasks(table, true, 50));
    EXPECT_TRUE(stubborn->isRunning());
}

TEST(ProjectManagerTest, ProgramTableOrder)
{
    QStringList names;
    for (const auto &row : standardTaskTable()) {
        names << row.name;
        EXPECT_EQ(row.countsAsProcessing, QString(row.name) != "NCTechTask") << row.name;
    }
    EXPECT_EQ(names, (QStringList{"CleanTask", "LayoutTask", "MergerTask", "WebTask", "MeshTask", "VolumeTask",
                                  "VectorizerTask", "PanoTask", "NCTechTask", "CloudExportTask", "CloudLODTask",
                                  "ConstellationTask", "PointCloudTask", "FeatureFindTask"}));
    EXPECT_FALSE(ProjectManager::isProcessing());
}

TEST(ProjectManagerTest, TaskTableReachesTheRegistrationTasks)
{
    const std::shared_ptr<BaseProcessTask> constellation = ConstellationTask::instance();
    const std::shared_ptr<BaseProcessTask> pointCloud = PointCloudTask::instance();
    int found = 0;
    for (const auto &row : standardTaskTable()) {
        const QString name(row.name);
        if (name == "ConstellationTask" || name == "PointCloudTask") {
            ASSERT_TRUE(row.instance) << row.name;
            EXPECT_EQ(row.instance(), name == "ConstellationTask" ? constellation : pointCloud);
            EXPECT_TRUE(row.countsAsProcessing);
            ++found;
        }
    }
    // Without this count a table lacking both rows would pass, as the checks sit inside the
    // condition.
    EXPECT_EQ(found, 2);
}

} // namespace kvt_ProjectManagerTest
