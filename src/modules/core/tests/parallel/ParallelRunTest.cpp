/*
 * Checks how items are split into parts, how workers and jobs run on threads, and how many threads
 * the processor mask and OpenCV's setting allow. The callbacks record their calls in atomics, in
 * one slot per worker or in a set behind a mutex, and the tests read these once the call has
 * returned, which relies on no callback still running by then. RefusedThreads makes chosen thread
 * starts fail while it is in scope. The tests that change the affinity or the OpenCV thread count
 * put the saved value back at their end.
 */
#include "parallel/ParallelRun.h"

#include "RefusedThreads.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <opencv2/core/utility.hpp>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kvt_parallel_ParallelRunTest {

namespace {

TEST(ParallelRunTest, PartRanges)
{
    struct Case {
        int parts, count, part;
        bool ok;
        int first, last;
    };
    // The width of a part is count / parts rounded up: 10 items in 3 parts give width 4, hence
    // 0-3, 4-7 and 8-9. With 8 parts for 3 items the width is 1, and the parts from 3 on are
    // empty: false, with the range 0 to -1.
    const Case cases[] = {
        {3, 10, 0, true, 0, 3}, {3, 10, 1, true, 4, 7}, {3, 10, 2, true, 8, 9},
        {4, 10, 0, true, 0, 2}, {4, 10, 1, true, 3, 5}, {4, 10, 2, true, 6, 8}, {4, 10, 3, true, 9, 9},
        {8, 3, 0, true, 0, 0},  {8, 3, 2, true, 2, 2},  {8, 3, 3, false, 0, -1}, {8, 3, 7, false, 0, -1},
        {1, 17, 0, true, 0, 16}, {5, 0, 0, false, 0, -1}, {5, 0, 4, false, 0, -1},
        // The last part takes the remainder: 7 parts of 100 are 15 wide, the last 10.
        {7, 100, 6, true, 90, 99},
    };
    for (const Case &c : cases) {
        // 42 fits no expected range, so the outputs must be written even when the result is false.
        int first = 42, last = 42;
        EXPECT_EQ(cv::getPartRange(c.parts, c.count, c.part, first, last), c.ok)
            << c.parts << "/" << c.count << "/" << c.part;
        EXPECT_EQ(first, c.first) << c.parts << "/" << c.count << "/" << c.part;
        EXPECT_EQ(last, c.last) << c.parts << "/" << c.count << "/" << c.part;
    }
}

TEST(ParallelRunTest, PartsCoverEveryItemOnce)
{
    for (int parts = 1; parts <= 9; ++parts) {
        // Empty parts also occur with more items than parts: 9 items in 8 parts have width 2, so
        // five parts hold them all and three stay empty.
        for (int count : {1, 2, 7, 8, 9, 1000, 1015}) {
            std::vector<int> hits(static_cast<size_t>(count), 0);
            for (int p = 0; p < parts; ++p) {
                int first = 0, last = -1;
                if (cv::getPartRange(parts, count, p, first, last))
                    for (int i = first; i <= last; ++i)
                        ++hits[static_cast<size_t>(i)];
            }
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << parts << " parts, " << count << " items, #" << i;
        }
    }
}

TEST(ParallelRunTest, EveryWorkerRunsOnceOnItsOwnTask)
{
    std::vector<std::atomic<int>> calls(5);
    // Needs no lock, as each worker writes only the slot of its own index.
    std::vector<std::thread::id> ids(5);
    cv::parallelRun(5, [&](int n, int i) {
        EXPECT_EQ(n, 5);
        ++calls[static_cast<size_t>(i)];
        ids[static_cast<size_t>(i)] = std::this_thread::get_id();
    });
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[static_cast<size_t>(i)], 1);
        // The calling thread does no part itself here, unlike in forEachJob, where it may take
        // jobs.
        EXPECT_NE(ids[static_cast<size_t>(i)], std::this_thread::get_id());
    }
}

TEST(ParallelRunTest, FirstFailureInCreationOrderIsRethrownAfterAllFinished)
{
    std::atomic<int> finished{0};
    try {
        // Worker 3 throws at once and worker 1 only after 30 ms, so the order in time is the
        // reverse of the order of creation, and the later exception must win. Workers 0 and 2
        // outlast both throws; finished is 2 only if the call waited for them too.
        cv::parallelRun(4, [&](int, int i) {
            if (i == 3)
                throw std::runtime_error("three");
            if (i == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                throw std::logic_error("one");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            ++finished;
        });
        FAIL() << "no exception reached the caller";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "one");
    }
    EXPECT_EQ(finished, 2);
}

TEST(ParallelRunTest, WorkerCountHonoursAffinity)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    const int available = CPU_COUNT(&saved);
    EXPECT_LE(cv::usableProcessorCount(), available);
    // One less than the usable processors, but at least one: 4 give 3, and 1 still gives 1.
    EXPECT_EQ(cv::parallelWorkerCount(), std::max(1, cv::usableProcessorCount() - 1));

    std::vector<int> cpus;
    // Takes up to two processors from the mask the process already has, as it may not be allowed
    // to run on others. With a single one, only the first round below takes place.
    for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cpus.size()) < 2; ++c)
        if (CPU_ISSET(c, &saved))
            cpus.push_back(c);
    for (size_t keep = 1; keep <= cpus.size(); ++keep) {
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (size_t k = 0; k < keep; ++k)
            CPU_SET(cpus[k], &narrow);
        ASSERT_EQ(sched_setaffinity(0, sizeof(narrow), &narrow), 0);
        EXPECT_EQ(cv::usableProcessorCount(), static_cast<int>(keep));
        // Holds for both rounds: max(1, 1 - 1) and max(1, 2 - 1) are both 1.
        EXPECT_EQ(cv::parallelWorkerCount(), 1);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
}

using kvtest::RefusedThreads;

TEST(ParallelRunTest, ForEachJobRunsEveryJobOnce)
{
    struct Case {
        int count, threads;
        // A bit mask in which each set bit refuses one start; ~0u refuses them all.
        unsigned refused; // thread starts that fail
        bool byMemory;
        bool callerOnly;  // every job must run on the calling thread
    };
    const unsigned all = ~0u;
    const Case cases[] = {
        {0, 4, 0, false, true},    {1, 4, 0, false, false},   {3, 8, 0, false, false},
        {1000, 1, 0, false, true}, {1000, 6, 0, false, false}, {5000, 8, 0, false, false},
        // Threads the system will not start: the others and the caller do their jobs.
        {1000, 6, 1u << 2, false, false}, {1000, 6, (1u << 1) | (1u << 5), false, false},
        {1000, 6, 1u << 3, true, false},  {1000, 6, all, false, true}, {1000, 6, all, true, true},
    };
    for (const Case &c : cases) {
        RefusedThreads refuse(c.refused, c.byMemory);
        std::vector<std::atomic<int>> calls(static_cast<size_t>(c.count));
        std::mutex mutex;
        std::set<std::thread::id> ran;
        cv::forEachJob(c.count, c.threads, [&](int j) {
            // A failed ASSERT returns from this lambda only, so an index out of range never
            // reaches the calls vector.
            ASSERT_GE(j, 0);
            ASSERT_LT(j, c.count);
            ++calls[static_cast<size_t>(j)];
            // The counters are atomic, but the set of thread ids is not and needs the lock.
            std::lock_guard<std::mutex> lock(mutex);
            ran.insert(std::this_thread::get_id());
        });
        const std::string what = std::to_string(c.count) + " jobs on " + std::to_string(c.threads) + " threads";
        for (int j = 0; j < c.count; ++j)
            ASSERT_EQ(calls[static_cast<size_t>(j)], 1) << what << ", job " << j;
        // Only an upper limit can be checked, since a few quick threads may finish the jobs before
        // the others get one.
        EXPECT_LE(static_cast<int>(ran.size()), c.threads) << what;
        // Without jobs no thread is recorded, so the set stays empty even though callerOnly is
        // set.
        if (c.callerOnly && c.count > 0) {
            EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()}) << what;
        }
    }
}

// A job that throws: the exception comes to the caller, and only once every
// job still running on another thread has ended.
TEST(ParallelRunTest, ForEachJobRethrowsAfterEveryThreadEnded)
{
    for (unsigned refused : {0u, 1u << 1, ~0u}) {
        RefusedThreads refuse(refused, false);
        std::atomic<bool> thrown{false};
        std::atomic<int> running{0};
        try {
            // Job 0 has to be handed out first. With every start refused the caller runs alone,
            // and any other job taken before it would wait for thrown for ever.
            cv::forEachJob(400, 4, [&](int j) {
                ++running;
                if (j == 0) {
                    thrown = true;
                    // Must come before the throw, which leaves the lambda; otherwise running would
                    // never return to 0.
                    --running;
                    throw std::runtime_error("job 0 failed");
                }
                // The jobs running beside the failing one end after it threw.
                while (!thrown)
                    std::this_thread::yield();
                // Keeps these jobs busy well after the throw, so a call that returned too early
                // would find running above 0.
                for (int k = 0; k < 2000; ++k)
                    std::this_thread::yield();
                --running;
            });
            ADD_FAILURE() << "no exception reached the caller";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "job 0 failed");
            EXPECT_EQ(running, 0);
        }
    }
}

// Out of memory in a job reaches the caller as itself.
TEST(ParallelRunTest, ForEachJobPassesOnBadAlloc)
{
    EXPECT_THROW(cv::forEachJob(50, 4, [](int j) {
                     if (j == 17)
                         throw std::bad_alloc();
                 }),
                 std::bad_alloc);
}

TEST(ParallelRunTest, JobThreadCountHonoursTheThreadSetting)
{
    // The setting holds for the whole process, so it is put back for the tests that follow.
    const int saved = cv::getNumThreads();
    cv::setNumThreads(1);
    EXPECT_EQ(cv::jobThreadCount(), 1);
    cv::setNumThreads(1000);
    // A setting above the number of usable processors is cut down to that number.
    EXPECT_EQ(cv::jobThreadCount(), cv::usableProcessorCount());
    cv::setNumThreads(saved);
}

} // namespace

} // namespace kvt_parallel_ParallelRunTest
