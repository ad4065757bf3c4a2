/*
 * Checks that releasing a layout task's scan source calls the source's start() exactly once and
 * then drops the reference.
 */
#include "task/LayoutTask.h"

#include "reader/ScanSource.h"

#include <gtest/gtest.h>

namespace kvt_task_LayoutTaskTest {

namespace {

class CountingSource : public ScanSource
{
public:
    // Counts start() calls, the only effect of a release that the source itself can see.
    int starts = 0;
    void setManager(std::shared_ptr<ScanReaderPlugInManager>) override {}
    bool isReader() override { return true; }
    void start() override { ++starts; }
    QStringList getExtensions() override { return {}; }
    QString getName() override { return QStringLiteral("counting"); }
};

} // namespace

TEST(LayoutTaskTest, ReleasingTheScanSourceStartsItOnceAndDropsIt)
{
    auto task = LayoutTask::instance();
    EXPECT_EQ(task, LayoutTask::instance());
    EXPECT_TRUE(BaseProcessTask::allTasks().contains(task));

    auto source = std::make_shared<CountingSource>();
    task->setScanSource(source);
    task->releaseScanSource();
    EXPECT_EQ(source->starts, 1);
    EXPECT_EQ(task->getScanSource(), nullptr);
    // Only the local pointer remains, so the task kept no second reference.
    EXPECT_EQ(source.use_count(), 1);

    // A repeated release must not start the source again.
    task->releaseScanSource(); // nothing held: nothing happens
    EXPECT_EQ(source->starts, 1);
}

} // namespace kvt_task_LayoutTaskTest
