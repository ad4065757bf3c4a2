/*
 * Checks how matrices of several types are turned into colour or grey images. On the hue scale a
 * value at fraction t between the bounds gets hue (1 - t) * 255 with the fraction cut off, so the
 * low end is blue, the high end red, and values outside the bounds are black. Bounds of 0 and 0
 * ask for the minimum and maximum of the data. Expected colours come from a small helper based on
 * QColor, so they follow the same rule without fixed byte values.
 */
#include "matrix/MatImage.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvt_matrix_MatImageTest {

namespace {

// Builds the fully saturated colour in the order red, green, blue; hue 0 is therefore (255, 0, 0).
cv::Vec3b hue(int h)
{
    const QColor c = QColor::fromHsv(h, 255, 255);
    return cv::Vec3b(static_cast<uchar>(c.red()), static_cast<uchar>(c.green()), static_cast<uchar>(c.blue()));
}

const cv::Vec3b kBlack(0, 0, 0);

TEST(MatImageTest, HueScaleWithAutomaticAndFixedBounds)
{
    const cv::Mat f = (cv::Mat_<float>(1, 3) << 2, 6, 10);
    // The bounds become 2 and 10, so 6 lies halfway: 0.5 * 255 = 127.5, cut to 127.
    const cv::Mat c = cv::matrix2Color(f, 0, 0, false);
    ASSERT_EQ(c.type(), CV_8UC3);
    EXPECT_EQ(c.at<cv::Vec3b>(0), hue(255));
    EXPECT_EQ(c.at<cv::Vec3b>(1), hue(127));
    EXPECT_EQ(c.at<cv::Vec3b>(2), cv::Vec3b(255, 0, 0));

    // Minimum and maximum are both 0 here, which gives the low end of the scale. The constant 7
    // further down gives the middle instead.
    const cv::Mat zeros = cv::matrix2Color(cv::Mat::zeros(2, 2, CV_64F), 0, 0, false);
    EXPECT_EQ(zeros.at<cv::Vec3b>(1, 1), hue(255));

    // The upper bound itself still belongs to the scale; 6 lies beyond it and is black.
    const cv::Mat fixed = cv::matrix2Color((cv::Mat_<double>(1, 3) << 0, 5, 6), 0, 5, false);
    EXPECT_EQ(fixed.at<cv::Vec3b>(1), hue(0));
    EXPECT_EQ(fixed.at<cv::Vec3b>(2), kBlack);

    // Swapped bounds are not put in order, so 3 is black although it lies between 1 and 5.
    const cv::Mat reversed = cv::matrix2Color((cv::Mat_<double>(1, 2) << 3, 4), 5, 1, false);
    EXPECT_EQ(reversed.at<cv::Vec3b>(0), kBlack);

    const cv::Mat sevens = cv::matrix2Color(cv::Mat(2, 2, CV_32F, cv::Scalar(7)), 0, 0, false);
    EXPECT_EQ(sevens.at<cv::Vec3b>(0, 1), hue(127));
    const cv::Mat nan = cv::matrix2Color((cv::Mat_<double>(1, 2) << std::numeric_limits<double>::quiet_NaN(), 1), 0, 2, false);
    EXPECT_EQ(nan.at<cv::Vec3b>(0), kBlack);

    // Eight-bit input skips the hue scale: the value is repeated in all three channels.
    const cv::Mat grey = cv::matrix2Color((cv::Mat_<uchar>(1, 2) << 9, 200), 0, 0, false);
    EXPECT_EQ(grey.at<cv::Vec3b>(1), cv::Vec3b(200, 200, 200));
}

TEST(MatImageTest, FastLogarithm)
{
    // The fast form is off by 2^-24 at 1, which a float can still show just below 1. Just below 2
    // neighbouring floats are 2^-23 apart, so for 4 the result is exactly 2.
    EXPECT_EQ(cv::fastLog2(1.0f), -std::ldexp(1.0f, -24));
    EXPECT_EQ(cv::fastLog2(2.0f), 1.0f - std::ldexp(1.0f, -24));
    EXPECT_EQ(cv::fastLog2(4.0f), 2.0f);
    EXPECT_EQ(cv::fastLog2(1.5f), 0.58333325f);
    for (float x : {0.01f, 0.3f, 3.7f, 1000.f, 123456.f})
        EXPECT_NEAR(cv::fastLog2(x), std::log2(x), 0.01) << x;
}

TEST(MatImageTest, LogarithmicScale)
{
    // Values v are placed by log2(v + 1) within [log2(lo + 1), log2(hi + 1)]:
    // 0 falls just below the exact lower bound (fast log2(1) < 0) and is black.
    const cv::Mat v = (cv::Mat_<double>(1, 4) << 0, 3, 1000, 5000);
    const cv::Mat c = cv::matrix2Color(v, 0, 1023, true);
    // The base 2 logarithm of 1024, so the scale is 10 units long. The value 3 lies at log2(4) =
    // 2, a fifth of the way up, with a hue near 204.
    const double top = std::log(1024.0) / 0.6931471805599453;
    EXPECT_EQ(c.at<cv::Vec3b>(0), kBlack);
    EXPECT_EQ(c.at<cv::Vec3b>(1), hue(static_cast<int>((1 - 2.0 / top) * 255)));
    EXPECT_EQ(c.at<cv::Vec3b>(2), hue(static_cast<int>((1 - cv::fastLog2(1001.f) / top) * 255)));
    EXPECT_EQ(c.at<cv::Vec3b>(3), kBlack);
    // With lower bound 1, the value 1 (log2 2, just below 1 in the fast form) is black too.
    EXPECT_EQ(cv::matrix2Color((cv::Mat_<float>(1, 1) << 1.f), 1, 7, true).at<cv::Vec3b>(0), kBlack);
}

TEST(MatImageTest, NormalSheetsInParallelRows)
{
    for (int type : {CV_32FC3, CV_64FC3}) {
        // The marked pixels lie in the first, the last and a middle row, so rows lost at either
        // end of a split would be noticed.
        cv::Mat n(37, 5, type, cv::Scalar(0.0, 0.0, 0.0));
        n.row(0).col(0).setTo(cv::Scalar(1, 0, -1));
        n.row(36).col(4).setTo(cv::Scalar(-1, -1, -1));
        n.row(20).col(2).setTo(cv::Scalar(0, 0, 0.5));
        const cv::Mat c = cv::matrix2Color(n, 0, 0, false);
        // Each component goes from [-1, 1] to [0, 255]: 1 gives 255, 0 gives 127, -1 gives 0 and
        // 0.5 gives 191. An all-zero vector has no direction and is black, not the grey that this
        // formula would give.
        EXPECT_EQ(c.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 127, 0)) << type;
        EXPECT_EQ(c.at<cv::Vec3b>(36, 4), kBlack) << type;
        EXPECT_EQ(c.at<cv::Vec3b>(20, 2), cv::Vec3b(127, 127, 191)) << type;
        EXPECT_EQ(c.at<cv::Vec3b>(5, 1), kBlack) << type;
    }
}

TEST(MatImageTest, ColourInputIsSharedAndBadTypesReported)
{
    cv::Mat bgr(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat out = cv::matrix2Color(bgr, 0, 0, false);
    // Writing to the result changes the source, because three-channel bytes are returned without a
    // copy. Callers that edit the result must clone it first.
    out.at<cv::Vec3b>(0, 0) = cv::Vec3b(9, 9, 9);
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
    EXPECT_EQ(cv::matrix2ColorCyclic(bgr, 0, 0, 3).data, bgr.data);
    EXPECT_TRUE(cv::matrix2Color(cv::Mat(), 0, 0, false).empty());

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // Two messages appear because the bounds 0 and 0 first ask for the minimum and maximum, which
    // rejects the type too. The result still has the size of the input.
    const cv::Mat u16 = cv::matrix2Color(cv::Mat(2, 3, CV_16U, cv::Scalar(4)), 0, 0, false);
    EXPECT_EQ(u16.size(), cv::Size(3, 2));
    EXPECT_EQ(log.text(), "cv::matrixMinMax Type not supported\ncv::matrix2Color Type not supported yet: 2");
}

TEST(MatImageTest, CyclicLabels)
{
    const cv::Mat labels = (cv::Mat_<double>(1, 4) << 0, 20, 10, 40);
    // The colour depends on the remainder by the period 20: 0 and 20 look the same, and 10 lies
    // halfway. The bounds are tested on the value itself, so 40 is black.
    const cv::Mat c = cv::matrix2ColorCyclic(labels, 0, 39, 20);
    EXPECT_EQ(c.at<cv::Vec3b>(0), hue(255));
    EXPECT_EQ(c.at<cv::Vec3b>(1), hue(255));
    EXPECT_EQ(c.at<cv::Vec3b>(2), hue(127));
    EXPECT_EQ(c.at<cv::Vec3b>(3), kBlack);

    // -3 lies within the bounds, but its negative remainder has no place on the scale and gives
    // black. 7 and 27 share the remainder 7 and thus the colour.
    const cv::Mat ints = (cv::Mat_<int>(1, 3) << -3, 7, 27);
    const cv::Mat ci = cv::matrix2ColorCyclic(ints, -5, 30, 20);
    EXPECT_EQ(ci.at<cv::Vec3b>(0), kBlack);
    EXPECT_EQ(ci.at<cv::Vec3b>(1), ci.at<cv::Vec3b>(2));
    EXPECT_EQ(ci.at<cv::Vec3b>(1), hue(static_cast<int>((1 - 7.0 / 20) * 255)));

    // A period below 1 has no remainder to colour by: black, no crash.
    EXPECT_EQ(cv::countNonZero(cv::matrix2ColorCyclic(ints, -5, 30, 0.5).reshape(1)), 0);
}

// An integer image of more pixels than the period colours each pixel as
// the same value alone does (one pixel, no table of remainders), negative
// values and a fractional period among them.
TEST(MatImageTest, CyclicLabelsOfLargeImagesEqualSinglePixels)
{
    cv::Mat_<int> labels(40, 50);
    for (int i = 0; i < int(labels.total()); ++i) {
        // Since 37 and 431 have no common factor, the 2000 pixels run through every value from -30
        // to 400. That covers both sides of the bounds -10 and 319 as well as many repeats.
        labels(i) = (i * 37) % 431 - 30;
    }
    for (const double period : {20.0, 7.5}) {
        const cv::Mat c = cv::matrix2ColorCyclic(labels, -10, 319, period);
        ASSERT_EQ(c.size(), labels.size());
        for (int i = 0; i < int(labels.total()); ++i) {
            const cv::Mat one = cv::matrix2ColorCyclic((cv::Mat_<int>(1, 1) << labels(i)), -10, 319, period);
            ASSERT_EQ(c.at<cv::Vec3b>(i / labels.cols, i % labels.cols), one.at<cv::Vec3b>(0))
                << labels(i) << " " << period;
        }
    }
}

TEST(MatImageTest, GreyScaleWrapsInsteadOfClamping)
{
    // The scaled value is cut to an integer and its low eight bits are kept: 1.01 * 255 gives 257
    // and thus 1, while -0.01 * 255 gives -2 and thus 254.
    const cv::Mat f = (cv::Mat_<float>(1, 5) << 0.5f, 1.0f, 1.01f, -0.01f, 0.0f);
    const cv::Mat g = cv::matrix2Gray(f, 0, 1);
    ASSERT_EQ(g.type(), CV_8UC1);
    EXPECT_EQ(g.at<uchar>(0), 127);
    EXPECT_EQ(g.at<uchar>(1), 255);
    EXPECT_EQ(g.at<uchar>(2), 1);
    EXPECT_EQ(g.at<uchar>(3), 254);
    EXPECT_EQ(g.at<uchar>(4), 0);

    const cv::Mat d = cv::matrix2Gray((cv::Mat_<double>(1, 3) << -2, 0, 2), 0, 0);
    EXPECT_EQ(d.at<uchar>(0), 0);
    EXPECT_EQ(d.at<uchar>(1), 127);
    EXPECT_EQ(d.at<uchar>(2), 255);

    // A constant matrix has no range to scale by; the result is 0 throughout.
    EXPECT_EQ(cv::countNonZero(cv::matrix2Gray(cv::Mat(3, 3, CV_32F, cv::Scalar(7)), 0, 0)), 0);

    cv::Mat px(1, 1, CV_8UC3, cv::Scalar(10, 20, 31));
    EXPECT_EQ(cv::matrix2Gray(px, 0, 0).at<uchar>(0), 20);
    // Gives the same 20 as the three-channel pixel, so the fourth channel does not count.
    cv::Mat px4(1, 1, CV_8UC4, cv::Scalar(10, 20, 31, 255));
    EXPECT_EQ(cv::matrix2Gray(px4, 0, 0).at<uchar>(0), 20);

    cv::Mat u8 = (cv::Mat_<uchar>(1, 2) << 3, 4);
    cv::Mat copy = cv::matrix2Gray(u8, 0, 0);
    // Eight-bit input is copied here, unlike the colour input that matrix2Color shares, so the
    // source keeps its 3.
    copy.at<uchar>(0) = 99;
    EXPECT_EQ(u8.at<uchar>(0), 3);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // The bounds are given, so no minimum or maximum is looked up and a single message appears.
    cv::matrix2Gray(cv::Mat(1, 1, CV_32S, cv::Scalar(3)), 0, 5);
    EXPECT_EQ(log.text(), "cv::matrix2Gray Type not supported yet: 4");
}

} // namespace

} // namespace kvt_matrix_MatImageTest
