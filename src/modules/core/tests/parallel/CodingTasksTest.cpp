#include "parallel/CodingTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kvt_parallel_CodingTasksTest {

namespace {

// Thread starts the system allows (negative: all).
std::atomic<int> threadsLeft{-1};

void refuseThreads()
{
    if (threadsLeft.load() >= 0 && threadsLeft.fetch_sub(1) <= 0) {
        threadsLeft = 0;
        throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
    }
}

struct RefusedThreads {
    explicit RefusedThreads(int allowed)
    {
        threadsLeft = allowed;
        cv::CodingTasks::threadStartHook = &refuseThreads;
    }
    ~RefusedThreads()
    {
        cv::CodingTasks::threadStartHook = nullptr;
        threadsLeft = -1;
    }
};

const struct Mode {
    const char *name;
    int allowed;
} kModes[] = {{"all threads", -1}, {"one thread", 1}, {"no thread", 0}};

// Tasks of a group, and the tasks they start in it, have all ended when the
// group's wait returns, whatever threads the system started; a task that
// throws still counts as ended.
TEST(CodingTasksTest, GroupWaitEndsEveryTaskOfTheGroup)
{
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        RefusedThreads refuse(mode.allowed);
        cv::CodingTasks tasks(4, "test tasks");
        for (int round = 0; round < 3; ++round) {
            cv::CodingTasks::Group group;
            std::vector<std::atomic<int>> done(64);
            for (int i = 0; i < 32; ++i) {
                tasks.start(
                    [&, i]() {
                        ++done[size_t(i)];
                        // A follow-up, as a layer's assembly follows its planes.
                        tasks.start([&, i]() { ++done[size_t(32 + i)]; }, 1, &group);
                        if (i % 7 == 3) {
                            throw std::runtime_error("task failed");
                        }
                    },
                    i % 3, &group);
            }
            tasks.wait(group);
            for (size_t i = 0; i < done.size(); ++i) {
                ASSERT_EQ(done[i].load(), 1) << "task " << i << ", round " << round;
            }
        }
        EXPECT_LE(tasks.threadCount(), mode.allowed < 0 ? 4 : mode.allowed);
    }
}

// A group's wait does not wait for the tasks of another group: here the
// other group's task ends only once the first wait has returned.
TEST(CodingTasksTest, GroupWaitIgnoresOtherGroups)
{
    for (const Mode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        RefusedThreads refuse(mode.allowed);
        cv::CodingTasks tasks(2);
        cv::CodingTasks::Group slow, quick;
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
        bool endedUnreleased = false;
        std::atomic<int> quickDone{0};
        tasks.start(
            [&]() {
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
                endedUnreleased = !released;
            },
            5, &slow);
        for (int i = 0; i < 10; ++i) {
            tasks.start([&]() { ++quickDone; }, 0, &quick);
        }
        tasks.wait(quick);
        EXPECT_EQ(quickDone.load(), 10);
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_FALSE(released);
            released = true;
        }
        cv.notify_all();
        tasks.wait(slow);
        EXPECT_FALSE(endedUnreleased);
    }
}

// The tasks a waiter takes itself come in priority order, oldest first
// among equals.
TEST(CodingTasksTest, WaiterTakesTasksByPriority)
{
    RefusedThreads refuse(0);
    cv::CodingTasks tasks(3);
    cv::CodingTasks::Group group;
    std::vector<int> order;
    const int priorities[] = {0, 2, -4, 2, 1, 0};
    for (int i = 0; i < 6; ++i) {
        tasks.start([&order, i]() { order.push_back(i); }, priorities[i], &group);
    }
    tasks.wait(group);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 0, 5, 2}));
    EXPECT_EQ(tasks.threadCount(), 0);
}

} // namespace

} // namespace kvt_parallel_CodingTasksTest
