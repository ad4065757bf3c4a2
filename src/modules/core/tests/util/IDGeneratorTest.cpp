/*
 * Checks that ids rise from 1 without gaps or repeats, first on a generator of its own, then on
 * the shared instance drawn from by eight threads, and last through the ids that points receive in
 * a fresh process. The shared instance may have given out ids before a test starts, so the thread
 * test compares ids only with each other.
 */
#include "util/IDGenerator.h"

#include "elements/vector/ElementVecPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace kvt_util_IDGeneratorTest {

TEST(IDGenerator, StartsAtOneAndCounts)
{
    IDGenerator generator;
    EXPECT_EQ(generator.nextId(), 1);
    EXPECT_EQ(generator.nextId(), 2);
    EXPECT_EQ(IDGenerator::getInstance(), IDGenerator::getInstance());
}

TEST(IDGenerator, DistinctAcrossThreads)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    const std::shared_ptr<IDGenerator> generator = IDGenerator::getInstance();
    std::vector<std::vector<qint64>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread appends only to its own inner vector, and the outer one has its full
            // size beforehand, so the generator is all they contend for.
            for (int i = 0; i < kEach; ++i) {
                ids[t].push_back(generator->nextId());
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    std::vector<qint64> all;
    for (const auto &list : ids) {
        // Each thread sees its own ids rising.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // 40000 distinct ids that span exactly 40000 values leave no gap.
    EXPECT_EQ(all.back() - all.front() + 1, qint64(all.size()));
}

TEST(IDGeneratorDeathTest, FirstPointOfARunHasIdOne)
{
    // A fresh process: the first point made there takes id 1, the next 2.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ElementVecPoint first;
            ElementVecPoint second;
            std::exit(first.getId() == 1 && second.getId() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace kvt_util_IDGeneratorTest
