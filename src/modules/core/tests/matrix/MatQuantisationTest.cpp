/*
 * Checks how floating-point matrices are stored as integer codes split over 8-bit planes, lowest
 * byte in the first plane, and how they are read back. A code is floor((v - min) / step + 0.5),
 * and the code with all bits set is reserved for the invalid value and NaN. The plane count
 * follows from range and step, up to eight planes. The last tests fill planes band by band with
 * quantisizeRows and compare them with a single quantisize pass.
 */
#include "matrix/MatQuantisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kvt_matrix_MatQuantisationTest {

namespace {

// Puts the code of element i back together, so the bytes D1 07 00 give 0x07D1 = 2001. The flat
// index needs continuous planes.
uint64_t codeAt(const QList<cv::Mat> &layers, int i)
{
    uint64_t code = 0;
    for (int j = 0; j < layers.size(); ++j) {
        // Widening before the shift matters: from the fifth layer on, the shift is 32 or more, too
        // far for an int.
        code |= uint64_t(layers[j].data[i]) << (8 * j);
    }
    return code;
}

struct LayerCountCase
{
    double min, max, step;
    int layers;
};

TEST(MatQuantisation, LayerCountFollowsTheBitRule)
{
    // With R = (max - min) / step and bits = ceil(log2(R)), the expected counts equal bits / 8 + 1
    // in integer division. Eight bits thus already take two layers, which leaves room for the
    // reserved code above the largest regular one.
    const LayerCountCase cases[] = {
        {0, 100, 1, 1},     // bits 7
        {0, 128, 1, 1},     // bits 7 exactly
        {0, 255, 1, 2},     // ceil(7.994) = 8 bits
        {0, 256, 1, 2},     // bits 8
        {0, 100000, 0.5, 3}, // R 200000, bits 18
        {5, 5, 1, 1},       // R 0
        {5, 1, 1, 1},       // negative R
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cv::quantisationLayerCount(c.min, c.max, c.step), c.layers)
            << c.min << " " << c.max << " " << c.step;
    }
    // A NaN range falls back to one layer. 2^63 steps still fit eight layers, whereas 2^64 need
    // more, which is how quantisize can tell that a range is too large.
    EXPECT_EQ(cv::quantisationLayerCount(0, std::nan(""), 1), 1);
    EXPECT_EQ(cv::quantisationLayerCount(0, std::ldexp(1.0, 63), 1), 8);
    EXPECT_GT(cv::quantisationLayerCount(0, std::ldexp(1.0, 64), 1), 8);
}

// Bytes worked out by hand from the code rule: min 0, step 0.5, three layers.
TEST(MatQuantisation, HandComputedThreeLayerFixture)
{
    cv::Mat src = (cv::Mat_<double>(1, 4) << 1000.25, 0.0, 100000.0, -7.0);
    QList<cv::Mat> layers;
    ASSERT_TRUE(cv::quantisize(src, layers, 0, 100000, 0.5, -7.0));
    ASSERT_EQ(layers.size(), 3);
    // 1000.25 / 0.5 + 0.5 = 2001 -> D1 07 00; 100000 -> 200000 = 0x030D40;
    // the invalid value -> FF FF FF.
    const uint8_t expect[3][4] = {{0xD1, 0x00, 0x40, 0xFF},
                                  {0x07, 0x00, 0x0D, 0xFF},
                                  {0x00, 0x00, 0x03, 0xFF}};
    for (int j = 0; j < 3; ++j) {
        ASSERT_EQ(layers[j].type(), CV_8U);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(layers[j].data[i], expect[j][i]) << "layer " << j << " element " << i;
        }
    }
    // The caller allocates the target, whose size and element type have to suit the layers.
    cv::Mat back(1, 4, CV_64F);
    ASSERT_TRUE(cv::dequantisize(layers, back, 0, 0.5, 42.0));
    // The stored code 2001 stands for 1000.5, so 1000.25 comes back half a step off, the largest
    // error that rounding allows.
    EXPECT_EQ(back.at<double>(0), 1000.5);
    EXPECT_EQ(back.at<double>(1), 0.0);
    EXPECT_EQ(back.at<double>(2), 100000.0);
    // Invalid elements come back as the value passed to dequantisize, which needn't be the -7 they
    // had in the source.
    EXPECT_EQ(back.at<double>(3), 42.0);
}

TEST(MatQuantisation, RoundingIsHalfUpAndNegativeCodesWrap)
{
    // (v - min) / step: 2.5 -> 3, -0.5 -> 0, -0.6 -> -1 (255 in one layer,
    // which is the reserved code), 100 -> 100.
    cv::Mat src = (cv::Mat_<double>(1, 4) << 2.5, -0.5, -0.6, 100.0);
    QList<cv::Mat> layers;
    ASSERT_TRUE(cv::quantisize(src, layers, 0, 100, 1, -1e9));
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(codeAt(layers, 0), 3u);
    EXPECT_EQ(codeAt(layers, 1), 0u);
    EXPECT_EQ(codeAt(layers, 2), 255u);
    EXPECT_EQ(codeAt(layers, 3), 100u);
    cv::Mat back(1, 4, CV_64F);
    ASSERT_TRUE(cv::dequantisize(layers, back, 0, 1, -1.0));
    EXPECT_EQ(back.at<double>(2), -1.0);
    EXPECT_EQ(back.at<double>(3), 100.0);
}

// Round trip at every layer count: the step is chosen so that the range
// needs exactly L layers, and the extremes, the midpoint, the invalid value
// and NaN are all present.
TEST(MatQuantisation, RoundTripsForOneToEightLayers)
{
    const double invalid = 1.6179238213760842e308;
    for (int L = 1; L <= 8; ++L) {
        // The factor 0.75 puts R between two powers of two: for L = 1 it is 0.75 * 128 = 96, which
        // needs 7 bits and thus one layer.
        const double range = 0.75 * std::ldexp(1.0, 8 * L - 1); // bits = 8L - 1
        // A power of two, so the divisions and products here lose nothing and the results can be
        // compared with EXPECT_EQ.
        const double step = 1.0 / 1024.0;
        // This is the width of the range; the upper limit passed on is min + max.
        const double max = range * step;
        const double min = -3.0;
        ASSERT_EQ(cv::quantisationLayerCount(min, min + max, step), L);
        cv::Mat src = (cv::Mat_<double>(2, 3) << min, min + max, min + max / 2, invalid,
                       std::nan(""), min + 17 * step);
        QList<cv::Mat> layers;
        ASSERT_TRUE(cv::quantisize(src, layers, min, min + max, step, invalid)) << L;
        ASSERT_EQ(layers.size(), L);
        // Eight layers are handled apart because shifting a 64-bit value by 64 is undefined. One
        // layer gives 256 - 1 = 255.
        const uint64_t reserved = L == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * L)) - 1;
        EXPECT_EQ(codeAt(layers, 3), reserved);
        EXPECT_EQ(codeAt(layers, 4), reserved) << "NaN must be stored as the reserved code";
        EXPECT_LT(codeAt(layers, 1), reserved);

        cv::Mat back(2, 3, CV_64F);
        ASSERT_TRUE(cv::dequantisize(layers, back, min, step, 0.0));
        EXPECT_EQ(back.at<double>(0, 0), min);
        EXPECT_EQ(back.at<double>(0, 1), min + max) << L;
        EXPECT_EQ(back.at<double>(0, 2), min + max / 2) << L;
        EXPECT_EQ(back.at<double>(1, 0), 0.0);
        EXPECT_EQ(back.at<double>(1, 1), 0.0);
        EXPECT_NEAR(back.at<double>(1, 2), min + 17 * step, 1e-12);
    }
}

TEST(MatQuantisation, FloatSourceIsWidenedBeforeArithmetic)
{
    // 0.1f is 0.100000001490116...; with step 1e-9 the widened value gives
    // code 100000001, a float computation would not.
    cv::Mat src = (cv::Mat_<float>(1, 2) << 0.1f, 0.5f);
    QList<cv::Mat> layers;
    ASSERT_TRUE(cv::quantisize(src, layers, 0, 1, 1e-9, -1));
    EXPECT_EQ(codeAt(layers, 0), uint64_t(std::floor(double(0.1f) / 1e-9 + 0.5)));
    cv::Mat back(1, 2, CV_32F);
    ASSERT_TRUE(cv::dequantisize(layers, back, 0, 1e-9, -1));
    // Half a step, 0.5e-9, is less than half the gap between neighbouring floats near 0.1, about
    // 3.7e-9, so rounding to float restores the exact value.
    EXPECT_EQ(back.at<float>(0), 0.1f);
    EXPECT_EQ(back.at<float>(1), 0.5f);
}

TEST(MatQuantisation, InvalidValueMatchesFloatOnlyWhenExactlyRepresentable)
{
    cv::Mat src = (cv::Mat_<float>(1, 2) << 0.1f, 0.25f);
    QList<cv::Mat> layers;
    ASSERT_TRUE(cv::quantisize(src, layers, 0, 100, 1, 0.1)); // 0.1 is not a float
    // The widened 0.1f differs from the double 0.1, so the element is quantised like any other:
    // floor(0.1 + 0.5) = 0.
    EXPECT_EQ(codeAt(layers, 0), 0u);
    ASSERT_TRUE(cv::quantisize(src, layers, 0, 100, 1, 0.25));
    // 0.25 is exact in both types, so it matches and gets the reserved code.
    EXPECT_EQ(codeAt(layers, 1), 255u);
}

TEST(MatQuantisation, DequantiseUsesAtMostEightLayers)
{
    QList<cv::Mat> layers;
    for (int j = 0; j < 9; ++j) {
        // The first eight planes are zero and give code 0, hence 5 + 0 * 1 = 5 below; the ninth
        // plane would stand for bit 64.
        layers.append(cv::Mat(1, 1, CV_8U, cv::Scalar(j == 8 ? 1 : 0)));
    }
    cv::Mat dst(1, 1, CV_64F);
    ASSERT_TRUE(cv::dequantisize(layers, dst, 5, 1, -1));
    EXPECT_EQ(dst.at<double>(0), 5.0); // the ninth layer's bit is ignored
}

TEST(MatQuantisation, RejectsWhatItCannotHandle)
{
    QList<cv::Mat> layers{cv::Mat(10, 10, CV_8U, cv::Scalar(0))};
    cv::Mat wrongSize(10, 11, CV_64F);
    EXPECT_FALSE(cv::dequantisize(layers, wrongSize, 0, 1, 0));
    cv::Mat wrongType(10, 10, CV_16S);
    EXPECT_FALSE(cv::dequantisize(layers, wrongType, 0, 1, 0));
    cv::Mat dst(10, 10, CV_64F);
    EXPECT_FALSE(cv::dequantisize(QList<cv::Mat>(), dst, 0, 1, 0));
    // A second plane of another size must not be read past its end.
    QList<cv::Mat> mixed{cv::Mat(10, 10, CV_8U, cv::Scalar(0)), cv::Mat(2, 2, CV_8U)};
    EXPECT_FALSE(cv::dequantisize(mixed, dst, 0, 1, 0));

    QList<cv::Mat> out;
    EXPECT_FALSE(cv::quantisize(cv::Mat(2, 2, CV_64FC3), out, 0, 10, 1, 0));
    // On failure the list depends on the cause: an unsupported channel count leaves the one plane
    // that the range 0 to 10 asks for, while a range beyond eight layers leaves it empty.
    EXPECT_EQ(out.size(), 1);
    EXPECT_FALSE(cv::quantisize(cv::Mat(2, 2, CV_64F, cv::Scalar(0)), out, 0, 1e300, 1, 0));
    EXPECT_TRUE(out.isEmpty());
}

TEST(MatQuantisation, EmptySourceSucceeds)
{
    QList<cv::Mat> layers;
    EXPECT_TRUE(cv::quantisize(cv::Mat(0, 0, CV_64F), layers, 0, 10, 1, 0));
    // Even without elements the list gets the number of planes that the range calls for.
    EXPECT_EQ(layers.size(), 1);
}

} // namespace

namespace {

// Planes of src's shape as quantisizeRows wants them.
std::vector<cv::Mat> emptyPlanes(const cv::Mat &src, int count)
{
    std::vector<cv::Mat> planes;
    for (int j = 0; j < count; ++j) {
        // Each plane gets a buffer of its own. The non-zero filling keeps rows that no band has
        // written from passing for code 0.
        planes.emplace_back(src.rows, src.cols, CV_8U, cv::Scalar(0xAB));
    }
    return planes;
}

} // namespace

// Bands of rows quantised one by one give the planes of one whole pass, for
// both element types, with invalid and non-finite values at band edges.
TEST(MatQuantisation, BandsOfRowsGiveTheWholePlanes)
{
    const double invalid = 1.6179238213760842e308;
    const struct
    {
        int type;
        int rows, cols;
        std::vector<int> cuts; // band boundaries between 0 and rows
    } cases[] = {
        {CV_64F, 7, 5, {0, 3, 7}},
        {CV_64F, 9, 4, {0, 0, 1, 8, 9}}, // an empty band and one-row bands
        {CV_32F, 6, 3, {0, 2, 4, 6}},
        {CV_64F, 1, 11, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.rows << " x " << c.cols);
        cv::Mat src(c.rows, c.cols, c.type);
        for (int r = 0; r < c.rows; ++r) {
            for (int k = 0; k < c.cols; ++k) {
                // Values may exceed the upper limit of 60: the 9 x 4 case reaches 95.5, code
                // 135507, which still fits the three layers of this range.
                const double v = -40.0 + 0.0137 * (r * 131 + k * 17) * (r + 1);
                const int i = r * c.cols + k;
                // The test for 13 comes first, so element 0 is invalid; elements 17 and 34 are NaN
                // where the matrix is large enough.
                const double value = i % 13 == 0 ? invalid : i % 17 == 0 ? std::nan("") : v;
                if (c.type == CV_64F) {
                    src.at<double>(r, k) = value;
                } else {
                    // The invalid value is too large for a float, so infinity stands in for it,
                    // and the conditional keeps the conversion from being evaluated.
                    src.at<float>(r, k) = i % 13 == 0 ? std::numeric_limits<float>::infinity() : float(value);
                }
            }
        }
        QList<cv::Mat> whole;
        ASSERT_TRUE(cv::quantisize(src, whole, -40.0, 60.0, 0.001, invalid));
        // quantisizeRows writes into planes that already exist, so they are allocated here with
        // the count found by the whole pass.
        std::vector<cv::Mat> planes = emptyPlanes(src, whole.size());
        for (size_t b = 0; b + 1 < c.cuts.size(); ++b) {
            // A band runs from its first row up to, but not including, its last; equal cuts make
            // an empty band, which has to succeed.
            ASSERT_TRUE(cv::quantisizeRows(src, planes, c.cuts[b], c.cuts[b + 1], -40.0, 0.001, invalid));
        }
        for (int j = 0; j < whole.size(); ++j) {
            EXPECT_EQ(cv::countNonZero(planes[size_t(j)] != whole[j]), 0) << "plane " << j;
        }
    }
}

TEST(MatQuantisation, BandsRefuseWhatTheyCannotFill)
{
    const cv::Mat src(4, 3, CV_64F, cv::Scalar(1.0));
    // Two matching planes, so the calls below that use them unchanged fail for another reason: a
    // row range past the end, a reversed one or an 8-bit source.
    const std::vector<cv::Mat> planes = emptyPlanes(src, 2);
    EXPECT_FALSE(cv::quantisizeRows(src, {}, 0, 4, 0, 1, -1));
    EXPECT_FALSE(cv::quantisizeRows(src, emptyPlanes(src, 9), 0, 4, 0, 1, -1));
    EXPECT_FALSE(cv::quantisizeRows(src, planes, 2, 5, 0, 1, -1));
    EXPECT_FALSE(cv::quantisizeRows(src, planes, 3, 2, 0, 1, -1));
    EXPECT_FALSE(cv::quantisizeRows(src, {planes[0], cv::Mat(4, 2, CV_8U)}, 0, 4, 0, 1, -1));
    EXPECT_FALSE(cv::quantisizeRows(src, {planes[0], cv::Mat(4, 3, CV_16U)}, 0, 4, 0, 1, -1));
    EXPECT_FALSE(cv::quantisizeRows(cv::Mat(4, 3, CV_8U), planes, 0, 4, 0, 1, -1));
    // A plane that is a view into a wider matrix is not continuous.
    const cv::Mat wide(4, 6, CV_8U);
    // Size and type of the view are right, which leaves the gaps between its rows as the reason
    // for the refusal.
    EXPECT_FALSE(cv::quantisizeRows(src, {planes[0], wide.colRange(0, 3)}, 0, 4, 0, 1, -1));
}

} // namespace kvt_matrix_MatQuantisationTest
