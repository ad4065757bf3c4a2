/*
 * Exercises cv::quickSort and cv::quickSortIndex, whose bounds are both inclusive. Most tests
 * build a value vector and an index vector counting from 0, sort a range, and compare the result
 * with the saved input. Since the index starts as the identity, each entry afterwards names the
 * original position of the value beside it, and expectSortedWithIndex relies on that.
 */
#include "matrix/MatSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace kvt_matrix_MatSortTest {

namespace {

// Expects idx to have started as 0, 1, 2 and so on. An ASSERT here ends just this helper, so the
// calling test carries on after a failure.
void expectSortedWithIndex(const std::vector<double> &orig, const std::vector<double> &v, const std::vector<int> &idx)
{
    std::vector<double> ref = orig;
    std::sort(ref.begin(), ref.end());
    ASSERT_EQ(v, ref);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], orig[static_cast<size_t>(idx[i])]) << i;
}

TEST(MatSortTest, QuickSortCarriesIndexAlong)
{
    std::mt19937 rng(21);
    // For n = 0 the upper bound passed to the sort is -1, which must count as an empty range.
    for (int n : {0, 1, 2, 26, 27, 100, 5000}) {
        for (int spread : {3, 1000000}) {
            std::vector<double> orig(static_cast<size_t>(n));
            // A spread of 3 yields just -1, 0 and 1, so long vectors are full of duplicates. The
            // cast to double comes before the subtraction, which keeps the unsigned random number
            // from wrapping below zero.
            for (double &x : orig)
                x = static_cast<double>(rng() % spread) - spread / 2;
            std::vector<double> v = orig;
            std::vector<int> idx(static_cast<size_t>(n));
            std::iota(idx.begin(), idx.end(), 0);
            cv::quickSort(v.data(), 0, n - 1, idx.data());
            expectSortedWithIndex(orig, v, idx);
            std::vector<double> plain = orig;
            cv::quickSort(plain.data(), 0, n - 1);
            EXPECT_EQ(plain, v);
        }
    }
}

TEST(MatSortTest, ShortRangesKeepEqualValuesInOrder)
{
    std::vector<double> v = {3, 1, 3, 2, 1, 3, 0, 2, 1, 3, 3, 2, 0, 1, 2, 3, 1, 0, 2, 3, 1, 2, 0, 3, 1, 2};
    ASSERT_EQ(v.size(), 26u);
    std::vector<int> idx(v.size());
    std::iota(idx.begin(), idx.end(), 0);
    cv::quickSort(v.data(), 0, 25, idx.data());
    for (size_t i = 1; i < v.size(); ++i) {
        // Equal values must keep ascending start positions: the zeros stand at 6, 12, 17 and 22,
        // so idx must begin with those four in that order.
        if (v[i] == v[i - 1]) {
            EXPECT_LT(idx[i - 1], idx[i]) << i;
        }
    }
}

TEST(MatSortTest, SubRangesOnly)
{
    std::vector<double> v = {9, 8, 7, 6, 5, 4, 3};
    // Positions 2 to 5 hold 7, 6, 5, 4 and become 4, 5, 6, 7, while 9, 8 and the final 3 stay put.
    cv::quickSort(v.data(), 2, 5);
    EXPECT_EQ(v, (std::vector<double>{9, 8, 4, 5, 6, 7, 3}));
    // A range of one element and a range whose end lies before its start both change nothing.
    cv::quickSort(v.data(), 4, 4);
    cv::quickSort(v.data(), 5, 1);
    EXPECT_EQ(v, (std::vector<double>{9, 8, 4, 5, 6, 7, 3}));
}

TEST(MatSortTest, LargeSortedAndConstantInputs)
{
    const int n = 10000000;
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = i;
    cv::quickSort(v.data(), 0, n - 1);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));

    std::fill(v.begin(), v.end(), 4.5);
    cv::quickSort(v.data(), 0, n - 1);
    EXPECT_EQ(v.front(), 4.5);
}

TEST(MatSortTest, AdversarialInputs)
{
    // Organ pipe and reversed runs defeat simple pivot choices.
    const int m = 200000;
    std::vector<double> pipe(static_cast<size_t>(m));
    // Climbs from 0 to 99999, then falls from 100000 to 1, so all values but 0 and 100000 occur
    // twice.
    for (int i = 0; i < m; ++i)
        pipe[static_cast<size_t>(i)] = i < m / 2 ? i : m - i;
    std::vector<int> idx(static_cast<size_t>(m));
    std::iota(idx.begin(), idx.end(), 0);
    const std::vector<double> orig = pipe;
    cv::quickSort(pipe.data(), 0, m - 1, idx.data());
    expectSortedWithIndex(orig, pipe, idx);
}

TEST(MatSortTest, QuickSortIndexLeavesValuesAlone)
{
    std::mt19937 rng(4);
    std::vector<double> values(3000);
    for (double &x : values)
        x = static_cast<double>(rng() % 100);
    const std::vector<double> before = values;
    std::vector<int> idx(values.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::shuffle(idx.begin(), idx.end(), rng);
    const std::vector<int> head(idx.begin(), idx.begin() + 10);

    cv::quickSortIndex(values.data(), 10, 2999, idx.data());
    EXPECT_EQ(values, before);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), idx.begin()));
    // Starts at 11 because position 10 is the first sorted one, and its left neighbour belongs to
    // the untouched head.
    for (size_t i = 11; i < idx.size(); ++i)
        ASSERT_LE(values[static_cast<size_t>(idx[i - 1])], values[static_cast<size_t>(idx[i])]) << i;
    // Sorting a copy must give 0 to 2999 again, which proves that no index was lost or doubled.
    std::vector<int> all = idx;
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<int>(i));

    cv::quickSortIndex(values.data(), 0, 10, nullptr); // nothing to do, no crash
}

// NaN has no place in the order, so the test checks just that all three NaNs survive and that the
// call returns.
TEST(MatSortTest, NaNValuesDoNotBreakTheSort)
{
    std::vector<double> v = {3, NAN, 1, 2, NAN, 0};
    v.resize(200, 5.0);
    v[100] = NAN;
    cv::quickSort(v.data(), 0, static_cast<int>(v.size()) - 1);
    int nans = 0;
    for (double x : v)
        nans += std::isnan(x);
    EXPECT_EQ(nans, 3);
}

} // namespace

} // namespace kvt_matrix_MatSortTest
