/*
 * Pins down the matrix statistics helpers: extremes with and without an ignored value, means,
 * sums, searches, identity and equality tests, selection by rank, and some scalar helpers. Most
 * tests feed small literal matrices and compare exact results. Where a matrix type is unsupported,
 * they check both the fallback result and the exact log text, with a LogCapture created before the
 * call. The fallback differs from function to function, so callers cannot rely on one common error
 * value.
 */
#include "matrix/MatStatistics.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace kvt_matrix_MatStatisticsTest {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MatStatisticsTest, MinMaxIndicesIgnoreValueAndKeepFirstTie)
{
    struct Case {
        const char *what;
        cv::Mat m;
        double ignore;
        int iMin, iMax;
    };
    // The ignore value is first converted to the element type. For float, 0.1 becomes 0.1f and
    // matches element 0, though the two differ as doubles. For int, 9.9 becomes 9, which leaves -3
    // and 4. For uchar, 256.7 becomes 256, whose low 8 bits are 0, so both zeros drop out and 7
    // and 3 remain. 1e12 fits no int and therefore must not match anything.
    const Case cases[] = {
        {"ties keep the first", (cv::Mat_<double>(1, 5) << 5, 1, 1, 9, 9), -1, 1, 3},
        {"ignored extremes", (cv::Mat_<double>(1, 4) << -7, 3, 2, 100), 100, 0, 1},
        {"NaN element is never chosen", (cv::Mat_<double>(1, 3) << kNaN, 2, 1), -1, 2, 1},
        {"NaN ignore skips nothing", (cv::Mat_<double>(1, 2) << 4, 3), kNaN, 1, 0},
        {"all ignored", (cv::Mat_<double>(2, 2) << 0, 0, 0, 0), 0, -1, -1},
        {"float compares in single precision", (cv::Mat_<float>(1, 3) << 0.1f, 5.f, 2.f), 0.1, 2, 1},
        {"int truncates the ignore value", (cv::Mat_<int>(1, 3) << -3, 9, 4), 9.9, 0, 2},
        {"uchar uses the low 8 bits of 256.7", (cv::Mat_<uchar>(1, 4) << 0, 7, 0, 3), 256.7, 3, 1},
        {"ignore beyond int range ignores nothing", (cv::Mat_<int>(1, 2) << 0, 1), 1e12, 0, 1},
        {"empty", cv::Mat(0, 0, CV_64F), 0, -1, -1},
    };
    for (const Case &c : cases) {
        // Starting at 42 shows that both outputs are written even when no element qualifies and
        // the answer is -1.
        int iMin = 42, iMax = 42;
        cv::matrixMinMaxIIgnore(c.m, iMin, iMax, c.ignore);
        EXPECT_EQ(iMin, c.iMin) << c.what;
        EXPECT_EQ(iMax, c.iMax) << c.what;
    }
}

TEST(MatStatisticsTest, MinMaxIgnoreReadsValuesOrGivesEmptyRange)
{
    double mn = 0, mx = 0;
    // The parentheses around the matrix are needed, or its commas would be read as separators
    // between arguments.
    cv::matrixMinMaxIgnore((cv::Mat_<float>(1, 3) << -1.5f, -9.f, 2.25f), mn, mx, -9);
    EXPECT_EQ(mn, -1.5);
    EXPECT_EQ(mx, 2.25);

    // With every element ignored the range comes back inverted, minimum above maximum, which a
    // caller can test for.
    cv::matrixMinMaxIgnore(cv::Mat(3, 3, CV_64F, cv::Scalar(-1)), mn, mx, -1);
    EXPECT_EQ(mn, DBL_MAX);
    EXPECT_EQ(mx, -DBL_MAX);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    cv::matrixMinMaxIgnore(cv::Mat(2, 2, CV_16S, cv::Scalar(3)), mn, mx, 0);
    EXPECT_EQ(mn, DBL_MAX);
    EXPECT_EQ(mx, -DBL_MAX);
    // The message names the index function although the value function was called, so logging
    // under the caller's name would break this check.
    EXPECT_EQ(log.text(), "cv::matrixMinMaxIIgnore Type not supported yet");
}

TEST(MatStatisticsTest, MinMaxCoversSingleAndThreeChannelTypes)
{
    struct Case {
        const char *what;
        cv::Mat m;
        double mn, mx;
    };
    // The channels are pooled: from 10, 20, 30 and 0, 250, 5 comes the single range 0 to 250, not
    // one range per channel.
    cv::Mat bgr(1, 2, CV_8UC3);
    bgr.at<cv::Vec3b>(0) = {10, 20, 30};
    bgr.at<cv::Vec3b>(1) = {0, 250, 5};
    cv::Mat d3(1, 2, CV_64FC3);
    d3.at<cv::Vec3d>(0) = {1.5, -2, 3};
    d3.at<cv::Vec3d>(1) = {7, 0, -0.5};
    // The double case would fail if values passed through float, where 1e300 overflows to infinity
    // and -1e-300 becomes zero.
    const Case cases[] = {
        {"uchar", (cv::Mat_<uchar>(1, 3) << 9, 200, 3), 3, 200},
        {"int", (cv::Mat_<int>(2, 1) << -40, 12), -40, 12},
        {"float", (cv::Mat_<float>(1, 2) << 0.5f, -0.25f), -0.25, 0.5},
        {"double", (cv::Mat_<double>(1, 2) << 1e300, -1e-300), -1e-300, 1e300},
        {"8UC3 one range over all channels", bgr, 0, 250},
        {"64FC3 one range over all channels", d3, -2, 7},
    };
    for (const Case &c : cases) {
        double mn = 0, mx = 0;
        cv::matrixMinMax(c.m, mn, mx);
        EXPECT_EQ(mn, c.mn) << c.what;
        EXPECT_EQ(mx, c.mx) << c.what;
    }

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // Here an unsupported type leaves the outputs as they were, unlike matrixMinMaxIgnore, which
    // overwrites them with the inverted range.
    double mn = 11, mx = 12;
    cv::matrixMinMax(cv::Mat(2, 2, CV_16U, cv::Scalar(1)), mn, mx);
    EXPECT_EQ(mn, 11);
    EXPECT_EQ(mx, 12);
    EXPECT_EQ(log.text(), "cv::matrixMinMax Type not supported");
}

TEST(MatStatisticsTest, MaxAndLinearIndexOfMax)
{
    const cv::Mat m = (cv::Mat_<float>(2, 3) << 1, 2, 3, 4, 8, 6);
    // The index counts row by row: 8 sits at row 1, column 1 of three columns, so 1 * 3 + 1 = 4.
    EXPECT_EQ(cv::matrixMax(m), 8.0);
    EXPECT_EQ(cv::matrixMaxI(m), 4);
    EXPECT_EQ(cv::matrixMaxI((cv::Mat_<uchar>(3, 1) << 1, 2, 250)), 2);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // These matrices are never filled, which is fine because their types are rejected. The
    // fallback index 0 is also a valid position, so the log is what tells failure from success.
    EXPECT_EQ(cv::matrixMax(cv::Mat(1, 1, CV_8UC3)), 0.0);
    EXPECT_EQ(cv::matrixMaxI(cv::Mat(1, 1, CV_16S)), 0);
    EXPECT_EQ(log.text(), "cv::matrixMax Type not supported\ncv::matrixMaxI Type not supported - 3");
}

TEST(MatStatisticsTest, MinMaxPerRow)
{
    // The result has one row per input row, with the minimum in column 0 and the maximum in column
    // 1.
    const cv::Mat_<double> u = cv::matrixMinMaxRow((cv::Mat_<uchar>(2, 2) << 200, 10, 7, 7));
    EXPECT_EQ(u(0, 0), 10);
    EXPECT_EQ(u(0, 1), 200);
    EXPECT_EQ(u(1, 0), 7);
    EXPECT_EQ(u(1, 1), 7);

    // Rows without columns still get a result row each, holding the inverted range.
    const cv::Mat_<double> empty = cv::matrixMinMaxRow(cv::Mat(2, 0, CV_64F));
    ASSERT_EQ(empty.rows, 2);
    EXPECT_EQ(empty(1, 0), DBL_MAX);
    EXPECT_EQ(empty(1, 1), -DBL_MAX);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // An unsupported type also keeps the row count, so callers may index the result by row without
    // checking.
    const cv::Mat_<double> bad = cv::matrixMinMaxRow(cv::Mat(3, 2, CV_16U, cv::Scalar(4)));
    ASSERT_EQ(bad.rows, 3);
    EXPECT_EQ(bad(2, 0), DBL_MAX);
    EXPECT_EQ(log.text(), "cv::matrixMinMaxRow Not supported yet");
}

TEST(MatStatisticsTest, MeanIgnore)
{
    // Three values remain after -1 is skipped: (1 + 2 + 3) / 3 = 2. When no element remains, or
    // the matrix is empty, the ignore value itself is returned. A NaN element does not equal -1,
    // so it is summed and turns the mean into NaN.
    EXPECT_EQ(cv::matrixMeanIgnore((cv::Mat_<double>(1, 4) << 1, 2, -1, 3), -1), 2.0);
    EXPECT_EQ(cv::matrixMeanIgnore(cv::Mat(2, 2, CV_64F, cv::Scalar(-1)), -1), -1.0);
    EXPECT_EQ(cv::matrixMeanIgnore(cv::Mat(), 5), 5.0);
    EXPECT_TRUE(std::isnan(cv::matrixMeanIgnore((cv::Mat_<double>(1, 2) << 1, kNaN), -1)));

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_EQ(cv::matrixMeanIgnore(cv::Mat(1, 2, CV_32F, cv::Scalar(3)), -9), -9.0);
    EXPECT_EQ(log.text(), "cv::matrixMeanIgnore Type not supported yet");
}

TEST(MatStatisticsTest, SquaredSumPerRow)
{
    // Row 0 gives 1 + 4 + 9 = 14 and row 1 gives 1 + 0 + 0.25 = 1.25.
    const cv::Mat_<double> s = cv::matrixSquaredSumRow((cv::Mat_<double>(2, 3) << 1, 2, 3, -1, 0, 0.5));
    ASSERT_EQ(s.rows, 2);
    ASSERT_EQ(s.cols, 1);
    EXPECT_EQ(s(0), 14.0);
    EXPECT_EQ(s(1), 1.25);
}

TEST(MatStatisticsTest, FindValueGivesAscendingLinearIndices)
{
    cv::Mat d = (cv::Mat_<double>(2, 3) << 3, 1, 3, 0, 3, kNaN);
    // The hits form a column of row-by-row positions; the 3 at row 1, column 1 is 1 * 3 + 1 = 4.
    const cv::Mat_<int> hits = cv::matrixFindVal(d, 3);
    ASSERT_EQ(hits.rows, 3);
    EXPECT_EQ(hits(0), 0);
    EXPECT_EQ(hits(1), 2);
    EXPECT_EQ(hits(2), 4);
    // Position 5 does hold NaN, but NaN equals nothing, so searching for it finds nothing.
    EXPECT_EQ(cv::matrixFindVal(d, kNaN).rows, 0);

    cv::Mat f = (cv::Mat_<float>(1, 3) << 0.1f, 0.2f, 0.1f);
    // 0.1 has to be narrowed to float before comparing; as a double it would match neither 0.1f
    // element.
    EXPECT_EQ(cv::matrixFindVal(f, 0.1).rows, 2);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    cv::Mat s(2, 2, CV_16S, cv::Scalar(1));
    EXPECT_EQ(cv::matrixFindVal(s, 1).rows, 0);
    EXPECT_EQ(log.text(), "This is not implemented yet");
}

TEST(MatStatisticsTest, IdentityTest)
{
    // The comparison is exact but numeric: -0.0 equals 0.0 and passes, while NaN and 1 + 1e-15
    // fail, the latter because there is no tolerance. Matrices need not be square, and an empty
    // one passes since it has no element to contradict.
    cv::Mat negZero = cv::Mat::eye(3, 3, CV_64F);
    negZero.at<double>(0, 2) = -0.0;
    cv::Mat withNaN = cv::Mat::eye(3, 3, CV_64F);
    withNaN.at<double>(1, 0) = kNaN;
    cv::Mat almost = cv::Mat::eye(4, 4, CV_64F);
    almost.at<double>(3, 3) = 1.0 + 1e-15;
    EXPECT_TRUE(cv::isIdentity((cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0)));
    EXPECT_TRUE(cv::isIdentity(negZero));
    EXPECT_TRUE(cv::isIdentity(cv::Mat()));
    EXPECT_FALSE(cv::isIdentity(withNaN));
    EXPECT_FALSE(cv::isIdentity(almost));
}

// Bytes decide here, not numeric equality: 0.0 and -0.0 differ in the sign bit, while a NaN equals
// its own copy. Empty matrices are equal whatever their type and shape.
TEST(MatStatisticsTest, MatEqualIsBitwise)
{
    const cv::Mat a = (cv::Mat_<double>(1, 2) << 1, 0.0);
    const cv::Mat b = (cv::Mat_<double>(1, 2) << 1, -0.0);
    EXPECT_FALSE(cv::isMatEqual(a, b));
    EXPECT_TRUE(cv::isMatEqual(a, a.clone()));

    const cv::Mat n1 = (cv::Mat_<double>(1, 1) << kNaN);
    EXPECT_TRUE(cv::isMatEqual(n1, n1.clone()));
    EXPECT_TRUE(cv::isMatEqual(cv::Mat(), cv::Mat(0, 3, CV_32F)));
    EXPECT_FALSE(cv::isMatEqual(a, cv::Mat()));
    EXPECT_FALSE(cv::isMatEqual(a, a.t()));
    EXPECT_FALSE(cv::isMatEqual(a, cv::Mat(1, 2, CV_32FC2, cv::Scalar(0))));
    // Both matrices are all zero bits with the same shape and element size, so the type alone must
    // make them unequal.
    EXPECT_FALSE(cv::isMatEqual(cv::Mat(1, 2, CV_32F, cv::Scalar(0)), cv::Mat(1, 2, CV_32S, cv::Scalar(0))));

    // A view with gaps between rows compares its own elements, not the parent's.
    cv::Mat big = (cv::Mat_<double>(3, 3) << 1, 2, 9, 3, 4, 9, 9, 9, 9);
    // The view skips the 9 at the end of each parent row; reading four doubles straight through
    // memory would give 1, 2, 9, 3.
    EXPECT_TRUE(cv::isMatEqual(big(cv::Rect(0, 0, 2, 2)), (cv::Mat_<double>(2, 2) << 1, 2, 3, 4)));
}

TEST(MatStatisticsTest, QuickSelectAgreesWithNthElement)
{
    double small[] = {5, 3, 9, 1, 7};
    // The last argument is a rank counted from 0: the sorted values are 1, 3, 5, 7, 9, so rank 2
    // is 5.
    EXPECT_EQ(cv::quickSelect(small, 5, 2), 5.0);

    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        const unsigned n = 1 + rng() % 60;
        std::vector<double> v(n);
        for (double &x : v)
            x = static_cast<double>(rng() % 10); // many duplicates
        // The modulus keeps k between 0 and n - 1, and n is at least 1, so there is no division by
        // zero.
        const unsigned k = rng() % n;
        std::vector<double> ref = v;
        std::nth_element(ref.begin(), ref.begin() + k, ref.end());
        const double got = cv::quickSelect(v.data(), n, k);
        ASSERT_EQ(got, ref[k]) << "n=" << n << " k=" << k;
        // The array is rearranged in place: the answer must land at position k, with nothing
        // larger before it and nothing smaller after it.
        ASSERT_EQ(v[k], got);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_TRUE(i < k ? v[i] <= got : v[i] >= got) << i;
    }

    // Sorted and constant inputs of a million values finish without recursion.
    std::vector<double> sorted(1000000);
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = static_cast<double>(i);
    EXPECT_EQ(cv::quickSelect(sorted.data(), 1000000, 500000), 500000.0);
    std::vector<double> constant(1000000, 2.5);
    EXPECT_EQ(cv::quickSelect(constant.data(), 1000000, 999999), 2.5);

    // Rank 5 of five values is one past the end and yields NaN.
    EXPECT_TRUE(std::isnan(cv::quickSelect(small, 5, 5)));
}

TEST(MatStatisticsTest, ScalarHelpers)
{
    // The sign is not counted and 0 has one digit. Eighteen nines would round up to 1e18 as a
    // double and count as 19, and the smallest 64-bit value has no positive counterpart to negate
    // into.
    const std::pair<std::int64_t, int> digits[] = {
        {0, 1}, {9, 1}, {-999, 3}, {1000, 4}, {999999999999999999LL, 18},
        {1000000000000000000LL, 19}, {std::numeric_limits<std::int64_t>::min(), 19}};
    for (const auto &d : digits)
        EXPECT_EQ(cv::digitCount(d.first), d.second) << d.first;

    // Negative numbers are counted in two's complement, so -1 has all 32 bits set and the smallest
    // int just the sign bit.
    const std::pair<int, int> bits[] = {{0, 0}, {-1, 32}, {1, 1}, {0x7fffffff, 31}, {0x0f0f0, 8},
                                        {std::numeric_limits<int>::min(), 1}};
    for (const auto &b : bits)
        EXPECT_EQ(cv::calcBitCount(b.first), b.second) << b.first;

    const double q[2] = {4, 6};
    // The distance stays squared: 3 * 3 + 4 * 4 = 25, not 5.
    EXPECT_EQ(cv::distSqr(QPointF(1, 2), q), 25.0);
}

} // namespace

} // namespace kvt_matrix_MatStatisticsTest
