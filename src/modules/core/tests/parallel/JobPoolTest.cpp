#include "parallel/JobPool.h"
#include "parallel/ParallelRun.h"

#include "RefusedThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kvt_parallel_JobPoolTest {

namespace {

using RefusedWorkers = kvtest::RefusedThreads;

// Many rounds of different sizes on one pool: every job of every round runs
// once, within its round, on no more threads than the pool has; with no
// worker started the calling thread does every job.
TEST(JobPoolTest, EveryRoundRunsEachJobOnceOnThePoolsThreads)
{
    struct Case {
        int threads;
        unsigned refused;
        int expectedThreads;
    };
    const Case cases[] = {
        {1, 0, 1}, {4, 0, 4}, {8, 0, 8}, {0, 0, 1}, {6, 1u << 2, 5}, {6, (1u << 1) | (1u << 5), 4}, {6, ~0u, 1},
    };
    const int counts[] = {1, 2, 3, 7, 64, 1000, 0, 5};
    for (const Case &c : cases) {
        RefusedWorkers refuse(c.refused);
        cv::JobPool pool(c.threads);
        ASSERT_EQ(pool.threads(), c.expectedThreads);
        std::mutex mutex;
        std::set<std::thread::id> ran;
        // Rounds back to back, so that a worker still leaving one round
        // while the next begins would show as a lost or doubled job.
        for (int round = 0; round < 300; ++round) {
            const int count = counts[round % 8];
            std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
            pool.forEachJob(count, [&](int j) {
                ++calls[static_cast<size_t>(j)];
                if (j % 16 == 0) {
                    std::lock_guard<std::mutex> lock(mutex);
                    ran.insert(std::this_thread::get_id());
                }
            });
            for (int j = 0; j < count; ++j) {
                ASSERT_EQ(calls[static_cast<size_t>(j)], 1)
                    << c.threads << " threads, round " << round << ", job " << j;
            }
        }
        EXPECT_LE(static_cast<int>(ran.size()), c.expectedThreads);
        if (c.expectedThreads == 1) {
            EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

// A throwing job: its exception reaches the caller once no job of the round
// runs any more, and the next round runs whole.
TEST(JobPoolTest, AFailureEndsItsRoundOnlyAndComesBackToTheCaller)
{
    for (unsigned refused : {0u, ~0u}) {
        RefusedWorkers refuse(refused);
        cv::JobPool pool(4);
        std::atomic<bool> thrown{false};
        std::atomic<int> running{0};
        try {
            pool.forEachJob(400, [&](int j) {
                ++running;
                if (j == 0) {
                    thrown = true;
                    --running;
                    throw std::runtime_error("job 0 failed");
                }
                for (int k = 0; k < 2000; ++k) {
                    std::this_thread::yield();
                }
                --running;
            });
            ADD_FAILURE() << "no exception reached the caller";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "job 0 failed");
            EXPECT_EQ(running, 0);
        }
        std::atomic<int> done{0};
        pool.forEachJob(100, [&](int) { ++done; });
        EXPECT_EQ(done, 100);
        EXPECT_THROW(pool.forEachJob(50,
                                     [](int j) {
                                         if (j == 17) {
                                             throw std::bad_alloc();
                                         }
                                     }),
                     std::bad_alloc);
    }
}

} // namespace

} // namespace kvt_parallel_JobPoolTest
