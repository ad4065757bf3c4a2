#include "cache/HugePages.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace kvt_cache_HugePagesTest {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

std::uintptr_t offsetInHugePage(const cv::Mat &m)
{
    return reinterpret_cast<std::uintptr_t>(m.data) % kHugePage;
}

} // namespace

// Matrices of 2 MiB and more start on a 2 MiB boundary, smaller ones are
// made as any other; every size holds its elements, and a row range shared
// by another header outlives the matrix it came from.
TEST(HugePagesTest, LargeMatricesStartOnHugePageBoundaries)
{
    struct Case {
        int rows, cols, type;
        bool aligned;
    };
    const Case cases[] = {
        {1024, 1024, CV_32FC3, true}, // 12 MiB
        {512, 1024, CV_32FC1, true},  // exactly 2 MiB
        {4001, 257, CV_64FC3, true},  // not a whole number of pages
        {100, 100, CV_8UC1, false},
    };
    for (const Case &c : cases) {
        cv::Mat m;
        imgcache::createHugePaged(m, c.rows, c.cols, c.type);
        ASSERT_EQ(m.size(), cv::Size(c.cols, c.rows));
        ASSERT_EQ(m.type(), c.type);
        ASSERT_TRUE(m.isContinuous());
        if (c.aligned) {
            EXPECT_EQ(offsetInHugePage(m), 0u) << c.rows << " x " << c.cols;
        }
        m.setTo(cv::Scalar::all(7));
        EXPECT_EQ(cv::countNonZero(m.reshape(1) != 7), 0);
        cv::Mat last = m.rowRange(c.rows - 1, c.rows);
        m.release();
        EXPECT_EQ(cv::countNonZero(last.reshape(1) != 7), 0);
        // Copies and new matrices made from it use the default allocator.
        cv::Mat copy = last.clone();
        EXPECT_EQ(cv::countNonZero(copy.reshape(1) != 7), 0);
    }
}

// createFilled keeps a matrix of the asked size and type (its memory is not
// replaced) and makes a new one otherwise; both end filled.
TEST(HugePagesTest, CreateFilledKeepsAMatchingMatrix)
{
    cv::Mat m;
    imgcache::createFilled(m, 600, 1000, CV_32FC3, cv::Scalar::all(1));
    const uchar *first = m.data;
    EXPECT_EQ(offsetInHugePage(m), 0u);
    imgcache::createFilled(m, 600, 1000, CV_32FC3, cv::Scalar::all(2));
    EXPECT_EQ(m.data, first);
    EXPECT_EQ(cv::countNonZero(m.reshape(1) != 2), 0);
    imgcache::createFilled(m, 600, 1000, CV_64FC3, cv::Scalar::all(3));
    EXPECT_EQ(m.type(), CV_64FC3);
    EXPECT_EQ(cv::countNonZero(m.reshape(1) != 3), 0);
    cv::Mat_<int> labels;
    imgcache::createFilled(labels, 800, 1600, labels.type(), -2);
    EXPECT_EQ(cv::countNonZero(labels != -2), 0);
    EXPECT_EQ(labels.type(), CV_32SC1);
}

// Vectors of the huge-page allocator keep their elements across growth,
// whether their blocks are small (from the heap) or large (mapped from a
// 2 MiB boundary on), and give both kinds back.
TEST(HugePagesTest, AllocatorVectorsGrowAcrossBothKindsOfBlocks)
{
    std::vector<std::int64_t, imgcache::HugePageAllocator<std::int64_t>> values;
    for (std::int64_t i = 0; i < 1000000; ++i) {
        values.push_back(i * 3);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kHugePage, 0u);
    for (std::int64_t i = 0; i < 1000000; i += 99991) {
        EXPECT_EQ(values[std::size_t(i)], i * 3);
    }
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values.back(), 27);
    const std::vector<int, imgcache::HugePageAllocator<int>> fives(600000, 5);
    std::vector<int, imgcache::HugePageAllocator<int>> copy(fives);
    copy.push_back(6);
    EXPECT_EQ(copy.size(), fives.size() + 1);
    EXPECT_EQ(copy[599999], 5);
}

} // namespace kvt_cache_HugePagesTest
