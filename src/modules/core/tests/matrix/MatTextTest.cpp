/*
 * Checks the conversion of matrices to blank-separated text with mat2QString and back with
 * QString2Mat. The text carries no shape, so the reader is told rows and columns and returns an
 * empty matrix when the number of pieces does not fit. The last test chains both directions and
 * bounds the error that fixed decimals leave.
 */
#include "matrix/MatText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvt_matrix_MatTextTest {

namespace {

struct WriteCase {
    const char *what;
    cv::Mat m;
    // With -1 the format follows the type: 16 decimals for double, 7 for float. Integer types have
    // none.
    int precision;
    const char *text;
};

TEST(MatTextTest, WritesEachTypeInItsFormat)
{
    // 2.125 is exact in binary, so two decimals meet a true tie, and the expected 2.13 means that
    // it rounds up; rounding half to even would give 2.12. Unsupported types and empty matrices
    // both give an empty text, so the text alone cannot tell them apart.
    const WriteCase cases[] = {
        {"double identity", cv::Mat::eye(2, 2, CV_64F), -1,
         "1.0000000000000000 0.0000000000000000 0.0000000000000000 1.0000000000000000"},
        {"double sign and rounding", (cv::Mat_<double>(1, 3) << -0.25, 1.5, 2.0 / 3.0), -1,
         "-0.2500000000000000 1.5000000000000000 0.6666666666666666"},
        {"float", (cv::Mat_<float>(1, 2) << 1.5f, -3.25f), -1, "1.5000000 -3.2500000"},
        {"explicit precision for doubles", (cv::Mat_<double>(1, 2) << 1.5, 2.125), 2, "1.50 2.13"},
        {"explicit precision for floats", (cv::Mat_<float>(1, 1) << 0.75f), 0, "1"},
        {"int", (cv::Mat_<int>(1, 3) << -1, 0, 7), -1, "-1 0 7"},
        {"uchar", (cv::Mat_<uchar>(1, 2) << 200, 0), -1, "200 0"},
        {"tiny value lost in fixed form", (cv::Mat_<double>(1, 1) << 1e-20), -1, "0.0000000000000000"},
        {"large value not in exponent form", (cv::Mat_<double>(1, 1) << 1e20), 1, "100000000000000000000.0"},
        {"three channels", cv::Mat(1, 2, CV_64FC3, cv::Scalar(1, 2, 3)), -1, ""},
        {"16-bit", cv::Mat(2, 2, CV_16S, cv::Scalar(1)), -1, ""},
        {"empty", cv::Mat(), -1, ""},
        {"no rows", cv::Mat(0, 4, CV_64F), -1, ""},
    };
    for (const WriteCase &c : cases)
        EXPECT_EQ(cv::mat2QString(c.m, c.precision), QString::fromLatin1(c.text)) << c.what;
}

TEST(MatTextTest, ThreeDimensionalMatrixIsWrittenInMemoryOrder)
{
    // With more than two dimensions OpenCV sets rows and cols to -1, so the writer has to count
    // elements another way to find all four.
    const int sizes[] = {2, 1, 2};
    cv::Mat m(3, sizes, CV_32S);
    for (int i = 0; i < 4; ++i)
        m.ptr<int>()[i] = i * 10;
    EXPECT_EQ(cv::mat2QString(m), QStringLiteral("0 10 20 30"));
}

struct ReadCase {
    const char *text;
    int rows;
    int cols;
    std::vector<double> values; // empty: the empty CV_64F result
};

TEST(MatTextTest, ReadsBlankSeparatedNumbersOnly)
{
    // Runs of blanks separate like a single one, and a malformed piece reads as 0 without failing
    // the whole text. The case of -1 by -2 has a product of 2, which matches its two pieces, so
    // the dimensions must be rejected by sign and not just by count.
    const ReadCase cases[] = {
        {"1 2 3 4", 2, 2, {1, 2, 3, 4}},
        {"1  2   3", 1, 3, {1, 2, 3}},
        {"  1 2\t3 4  ", 2, 2, {}},       // tab is not a separator: three pieces
        {"  1 2\t3 4  ", 1, 3, {1, 0, 4}}, // "2\t3" is malformed and reads as 0
        {"1 2 3", 2, 2, {}},
        {"-2.5 1e3 abc", 1, 3, {-2.5, 1000, 0}},
        {"1 2", -1, -2, {}},
    };
    for (const ReadCase &c : cases) {
        const cv::Mat m = cv::QString2Mat(QString::fromLatin1(c.text), c.rows, c.cols);
        // The type must be CV_64F even for the empty result of a failed read.
        EXPECT_EQ(m.type(), CV_64F) << c.text;
        if (c.values.empty()) {
            EXPECT_TRUE(m.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(m.rows, c.rows) << c.text;
        ASSERT_EQ(m.cols, c.cols) << c.text;
        // A single index into a 2-D matrix walks it row by row, the order of the numbers in the
        // text.
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(m.at<double>(static_cast<int>(i)), c.values[i]) << c.text << " #" << i;
    }
}

TEST(MatTextTest, DoubleRoundTripKeepsSixteenDecimals)
{
    // A motion with typical scanner coordinates: large translation, small rotation terms.
    cv::Mat m = (cv::Mat_<double>(3, 4) << 0.9999999998, -1.2345678901234e-5, 3.3e-9, 512345.678901234,
                 1.2345678901234e-5, 0.9999999998, -7.1e-7, 5412345.123456789,
                 -3.3e-9, 7.1e-7, 1.0, -12.000000000000002);
    const cv::Mat back = cv::QString2Mat(cv::mat2QString(m), 3, 4);
    ASSERT_EQ(back.size(), m.size());
    for (int i = 0; i < 12; ++i) {
        const double a = m.at<double>(i);
        // The first term is half a unit of the 16th decimal and governs the tiny entries; the
        // second grows with the value and allows about 5e-9 for 5412345.123456789.
        EXPECT_NEAR(back.at<double>(i), a, 0.5e-16 + std::abs(a) * 4 * std::numeric_limits<double>::epsilon()) << i;
    }
}

} // namespace

} // namespace kvt_matrix_MatTextTest
