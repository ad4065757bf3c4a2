/*
 * Tests how a job thread drives a task: progress goes out through updateStatusElement, a stop ends
 * the run, and the outcome lands on the element. Two small subclasses open up or alter steps of
 * JobProcessHelper, so the first and last tests call them directly on the test's own thread. The
 * middle test uses the shared instance instead, whose queue outlives the test and must be emptied
 * again.
 */
#include "jobs/JobProcessHelper.h"

#include "ProjectManager.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "jobs/TestTasks.h"
#include "project/TaskTable.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kvt_jobs_JobProtocolTest {

using jobtest::UntilStopTask;

namespace {

// The using declarations make these members public here, so a test can call single steps without
// starting the job thread.
class ProtocolHelper : public JobProcessHelper
{
public:
    using JobProcessHelper::driveTask;
    using JobProcessHelper::storeOutcome;
};

} // namespace

TEST(JobProtocolTest, ProgressIsForwardedAndAStopEndsTheJobInterrupted)
{
    ProtocolHelper helper;
    UntilStopTask task;
    auto job = ElementFactory::getInstance()->createElement(1008);
    int forwarded = 0;
    QString text;
    QObject::connect(
        &helper, &JobProcessHelper::updateStatusElement, &helper,
        [&](std::shared_ptr<Element> element, QString message, float part, float base) {
            EXPECT_EQ(element, job);
            text = message;
            // The scale depends on the message: "Working" comes with a base of 1000, any other
            // text with a base of 1.
            EXPECT_EQ(base, message == "Working" ? 1000.0f : 1.0f);
            EXPECT_GE(part, 0.0f);
            // The stop has to come from inside the slot, because driveTask blocks this thread
            // until the task ends. The direct connection runs the slot during the emit, so the
            // third signal sets the flag while the task is still being driven.
            if (++forwarded == 3) {
                task.setTryStop(true);
            }
        },
        Qt::DirectConnection);
    EXPECT_FALSE(helper.driveTask(job, task, true, false, QStringLiteral("Test-Task Error-Code: ")));
    EXPECT_GE(forwarded, 3);
    EXPECT_TRUE(task.isFinished());
    ProtocolHelper::storeOutcome(job, task);
    // Only bit 16 is tested, so other status bits may be set alongside it.
    EXPECT_EQ(dynamic_cast<ElementProcessable *>(job.get())->getProcessStatus() & 16, 16);
}

TEST(JobProtocolTest, StopJobsEmptiesTheQueueAndWaitsForTheTasks)
{
    auto task = std::make_shared<UntilStopTask>();
    // The factory lambda hands out the one task created above rather than a new one, so the test
    // can watch the very instance the table refers to.
    const TaskTable table{{"UntilStop", [task] { return std::static_pointer_cast<BaseProcessTask>(task); }, true}};
    ProjectManager::setTaskTableForTests(&table, 60000);
    auto helper = JobProcessHelper::getInstance();
    auto queued = ElementFactory::getInstance()->createElement(1008);
    auto kept = ElementFactory::getInstance()->createElement(1008);
    ASSERT_TRUE(helper->enqueueJob(queued));
    ASSERT_TRUE(helper->enqueueJob(kept));
    // The task is started directly and the job thread is not, so nothing takes the two jobs off
    // the queue in the meantime.
    task->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task->isRunning(); }, 5000));

    // One job: only that one leaves the queue, yet the running task stops.
    helper->stopJobs(queued);
    EXPECT_FALSE(task->isRunning());
    // The return value of enqueueJob shows what the queue holds: true means the job had left it,
    // false that it was still waiting there.
    EXPECT_TRUE(helper->enqueueJob(queued));
    EXPECT_FALSE(helper->enqueueJob(kept));

    // All jobs.
    helper->stopJobs(nullptr);
    EXPECT_TRUE(helper->enqueueJob(kept));
    helper->stopJobs(nullptr);
    // The table is a local of this test, so the pointer to it must be withdrawn before it goes out
    // of scope.
    ProjectManager::setTaskTableForTests(nullptr, 60000);
}

namespace {

// A task that ends at once.
class AtOnceTask : public BaseProcessTask
{
protected:
    void run() override
    {
        setStatus(QStringLiteral("Done already"), 1, 1);
        cleanTask();
    }
};

// A job thread on which every task has ended before the first test.
class EndsFirstHelper : public JobProcessHelper
{
public:
    using JobProcessHelper::processSimpleJob;

protected:
    // Waiting here makes the order certain: when startTask returns, run() has finished, and the
    // caller's first look at the task finds it ended.
    void startTask(BaseProcessTask &task) override
    {
        JobProcessHelper::startTask(task);
        task.wait();
    }
};

} // namespace

TEST(JobProtocolTest, ATaskEndedBeforeTheFirstTestSendsNoStatusYetEndsTheJob)
{
    EndsFirstHelper helper;
    AtOnceTask task;
    auto job = ElementFactory::getInstance()->createElement(1012);
    int statusSignals = 0;
    QList<int> codes;
    QObject::connect(
        &helper, &JobProcessHelper::updateStatusElement, &helper,
        [&](std::shared_ptr<Element>, QString, float, float) { ++statusSignals; }, Qt::DirectConnection);
    QObject::connect(
        &helper, &JobProcessHelper::jobStateChanged, &helper,
        [&](std::shared_ptr<Element> element, int code) {
            EXPECT_EQ(element, job);
            codes << code;
        },
        Qt::DirectConnection);
    EXPECT_TRUE(helper.processSimpleJob(job, task, false, false, QString()));
    // The task did set a status text, but it ended before the first test, so no signal carries it.
    // The job still reports code 2 exactly once.
    EXPECT_EQ(statusSignals, 0);
    EXPECT_EQ(codes, QList<int>{2});
    EXPECT_EQ(dynamic_cast<ElementProcessable *>(job.get())->getProcessStatus(), ElementProcessable::JOB_DONE);
}

} // namespace kvt_jobs_JobProtocolTest
