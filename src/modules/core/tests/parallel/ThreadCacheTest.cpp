#include "parallel/ThreadCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace kvt_parallel_ThreadCacheTest {

namespace {

std::atomic<int> alive{0};
std::atomic<int> made{0};

struct Counted {
    Counted() { ++alive, ++made; }
    ~Counted() { --alive; }
    int uses = 0;
};

} // namespace

// Each thread gets its own object, the same one on every call, and it is
// deleted when the thread ends.
TEST(ThreadCacheTest, OneObjectPerThreadDeletedWithTheThread)
{
    static cv::ThreadCache<Counted> cache;
    alive = 0;
    made = 0;
    constexpr int kThreads = 8;
    std::vector<const Counted *> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            Counted &first = cache.get();
            for (int i = 0; i < 100; ++i) {
                ++cache.get().uses;
            }
            EXPECT_EQ(&first, &cache.get());
            EXPECT_EQ(first.uses, 100);
            seen[size_t(t)] = &first;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(made.load(), kThreads);
    EXPECT_EQ(alive.load(), 0) << "every thread's object goes with its thread";
}

// An object that cannot be made is an exception for the caller, not the
// end of the process; the next call tries again.
TEST(ThreadCacheTest, AnObjectThatCannotBeMadeThrowsAndIsTriedAgain)
{
    static bool refuse = true;
    static cv::ThreadCache<Counted> cache([]() -> Counted * {
        if (refuse) {
            throw std::bad_alloc();
        }
        return new Counted();
    });
    std::thread([] {
        EXPECT_THROW(cache.get(), std::bad_alloc);
        refuse = false;
        EXPECT_NO_THROW(cache.get());
    }).join();
}

} // namespace kvt_parallel_ThreadCacheTest
