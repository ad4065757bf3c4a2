#include "util/RandomHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <future>
#include <random>
#include <set>
#include <vector>

namespace kvt_util_RandomHelpersTest {

TEST(RandomHelpersTest, RandomIntStaysInClosedRangeWhateverTheOrder)
{
    EXPECT_EQ(randomInt(7, 7), 7);
    EXPECT_EQ(randomInt(-3, -3), -3);

    std::vector<int> hits(5, 0);
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        const int v = randomInt(5, 1);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 5);
        ++hits[v - 1];
    }
    // Each value about equally often: 4000 expected, far more than 5 sigma slack.
    for (int h : hits) {
        EXPECT_GT(h, 3500);
        EXPECT_LT(h, 4500);
    }
}

TEST(RandomHelpersTest, RandomIntFullRangeDoesNotOverflow)
{
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 200; ++i) {
        const int v = randomInt(INT_MAX, INT_MIN);
        negative = negative || v < 0;
        positive = positive || v > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(RandomHelpersTest, RandomIntFromManyThreads)
{
    std::vector<std::future<bool>> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.push_back(std::async(std::launch::async, [] {
            for (int i = 0; i < 20000; ++i) {
                const int v = randomInt(10, 20);
                if (v < 10 || v > 20) {
                    return false;
                }
            }
            return true;
        }));
    }
    for (auto &t : tasks) {
        EXPECT_TRUE(t.get());
    }
}

TEST(RandomHelpersTest, UniqueIndicesAreDistinctIntegersInRange)
{
    const cv::Mat idx = randomUniqueIndices(3, 99, 0);
    ASSERT_EQ(idx.type(), CV_32S);
    ASSERT_EQ(idx.rows, 3);
    ASSERT_EQ(idx.cols, 1);
    std::set<int> seen;
    for (int i = 0; i < idx.rows; ++i) {
        const int v = idx.at<int>(i, 0);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 99);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(RandomHelpersTest, UniqueIndicesOverWholeRangeArePermutation)
{
    const cv::Mat idx = randomUniqueIndices(10, -5, 4);
    ASSERT_EQ(idx.rows, 10);
    std::vector<int> v(idx.begin<int>(), idx.end<int>());
    std::sort(v.begin(), v.end());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(v[i], i - 5);
    }
}

TEST(RandomHelpersTest, UniqueIndicesOutsideLimitsEnd)
{
    EXPECT_TRUE(randomUniqueIndices(0, 0, 10).empty());
    EXPECT_TRUE(randomUniqueIndices(-2, 0, 10).empty());
    // More values asked for than the range holds: the whole range, no endless loop.
    EXPECT_EQ(randomUniqueIndices(5, 1, 3).rows, 3);
}

TEST(RandomHelpersTest, RansacIterations)
{
    struct Case {
        int n;
        double e;
        double p;
        qint64 expected;
    };
    const Case cases[] = {
        {3, 0.5, 0.99, 34},    // log(0.01) / log(0.875) = 34.49
        {3, 0.0, 0.99, 1},     // no outliers: one sample suffices
        {3, 0.5, 1.0, 1},      // certainty is unreachable: quotient not finite
        {2, 0.5, 0.99, 16},    // log(0.01) / log(0.75) = 16.01
        {4, 0.3, 0.95, 10},    // log(0.05) / log(1 - 0.7^4) = 10.91, truncated
        {8, 0.5, 0.99, 1176},  // log(0.01) / log(1 - 1/256) = 1176.62
        {5, 0.6, 0.999, 671},  // log(0.001) / log(1 - 0.4^5) = 671.13
        {3, 0.5, 0.0, 1},      // zero confidence: 0 iterations, at least one
        {200, 0.9, 0.99, 1},   // (0.1)^200 underflows: quotient overflows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.e << " " << c.p);
        EXPECT_EQ(computeRansacIterations(c.n, c.e, c.p), c.expected);
    }
}

// A seed restarts the sequence: the same seed gives the same unique-index
// draws, another seed other draws, and the draws are those of the standard
// engine seeded alike.
TEST(RandomHelpersTest, SeedRepeatsTheDraws)
{
    setRandomSeed(1234);
    const cv::Mat first = randomUniqueIndices(20, 0, 1000000).clone();
    setRandomSeed(1234);
    const cv::Mat again = randomUniqueIndices(20, 0, 1000000).clone();
    setRandomSeed(1235);
    const cv::Mat other = randomUniqueIndices(20, 0, 1000000).clone();
    EXPECT_EQ(cv::countNonZero(first != again), 0);
    EXPECT_GT(cv::countNonZero(first != other), 0);

    // The draws come from the standard engine seeded as asked.
    setRandomSeed(42);
    std::mt19937 reference(42);
    std::uniform_int_distribution<int> dist(-50, 50);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(randomInt(50, -50), dist(reference));
    }
}

} // namespace kvt_util_RandomHelpersTest
