/*
 * Checks the colour scales that turn a value within bounds into RGB bytes, along with the fixed
 * palettes, the height colours and the Lab conversion. The scales write through a pointer, so
 * colour() supplies the buffer and returns the bytes for comparison. Scales differ outside their
 * bounds: some clamp, some use a fallback colour and one wraps around. Channels are cut off rather
 * than rounded, which is why half intensity is 127 in the tables.
 */
#include "defs/ValueColors.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace kvt_defs_ValueColorsTest {

using namespace qvdefs;

namespace {

using Rgb = std::array<int, 3>;

// The buffer starts as 1, 2, 3, a colour that none of the tests expects, so a function that writes
// nothing is noticed.
template <typename F>
Rgb colour(F f)
{
    unsigned char out[3] = {1, 2, 3};
    f(out);
    return {out[0], out[1], out[2]};
}

Rgb hue(int h)
{
    const QColor c = QColor::fromHsv(h, 255, 255);
    return {c.red(), c.green(), c.blue()};
}

// Passed to the scales as the colour for values out of range. FallbackRgb holds the same numbers
// for comparison, so both must be changed together.
const unsigned char Fallback[3] = {7, 8, 9};
const Rgb FallbackRgb = {7, 8, 9};
// Also what a scale with a fallback parameter writes when the caller leaves it out.
const Rgb Black = {0, 0, 0};

struct Case {
    double value;
    Rgb expected;
};

} // namespace

TEST(ValueColorsTest, GreenRed)
{
    // Red rises in the lower half and green falls in the upper half. For 2 the position is (2 - 1)
    // / 4 = 0.25, so red is 2 * 0.25 * 255 = 127.5, cut to 127. Values outside take the colour of
    // the nearer end.
    const Case cases[] = {
        {0.5, {0, 255, 0}},   {1, {0, 255, 0}},   {2, {127, 255, 0}}, {3, {255, 255, 0}},
        {4, {255, 127, 0}},   {5, {255, 0, 0}},   {6, {255, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(colour([&](unsigned char *o) { value2GreenRed(c.value, 1, 5, o); }), c.expected) << c.value;
    }
}

TEST(ValueColorsTest, Gray)
{
    // 12 lies at 0.2 of the range, and 0.2 * 255 = 51. NaN needs its own row because comparisons
    // with it are false, so a plain test for too low or too high would let it pass.
    const Case cases[] = {
        {10, {0, 0, 0}},       {12, {51, 51, 51}},     {15, {127, 127, 127}},
        {20, {255, 255, 255}}, {9.9, FallbackRgb},     {20.1, FallbackRgb},
        {std::nan(""), FallbackRgb},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(colour([&](unsigned char *o) { value2Gray(c.value, 10, 20, o, Fallback); }), c.expected)
            << c.value;
    }
    EXPECT_EQ(colour([](unsigned char *o) { value2Gray(21, 10, 20, o); }), Black);
}

TEST(ValueColorsTest, Hue)
{
    // The hue runs downwards, from 255 at the lower bound to 0 at the upper: 2.5 of 10 gives 255 *
    // 0.75 = 191.25, so 191.
    const Case cases[] = {
        {0, hue(255)}, {10, hue(0)}, {5, hue(127)}, {2.5, hue(191)}, {-1, FallbackRgb}, {11, FallbackRgb},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(colour([&](unsigned char *o) { value2Hue(c.value, 0, 10, o, Fallback); }), c.expected)
            << c.value;
    }
    // Hue 255 is blue-violet, hue 0 red.
    EXPECT_EQ(hue(0), (Rgb{255, 0, 0}));
    EXPECT_EQ(colour([](unsigned char *o) { value2Hue(-1, 0, 10, o); }), Black);
}

TEST(ValueColorsTest, Jet)
{
    // Each quarter of the range changes different channels: blue rises from 144, then green rises,
    // then red rises while blue falls, and finally green falls. At 0.5 blue is halfway, 144 + 111
    // / 2 = 199.5, cut to 199.
    const Case cases[] = {
        {0, {0, 0, 144}},     {0.5, {0, 0, 199}},   {1, {0, 0, 255}},   {1.5, {0, 127, 255}},
        {2, {0, 255, 255}},   {2.5, {127, 255, 127}}, {3, {255, 255, 0}}, {3.5, {255, 127, 0}},
        {4, {255, 0, 0}},     {-0.1, FallbackRgb},  {4.1, FallbackRgb},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(colour([&](unsigned char *o) { value2Jet(c.value, 0, 4, o, Fallback); }), c.expected)
            << c.value;
    }
    EXPECT_EQ(colour([](unsigned char *o) { value2Jet(5, 0, 4, o); }), Black);
}

TEST(ValueColorsTest, Rainbow)
{
    // The range is one full turn of the hue circle, so 4 equals 0, 5 equals 1 and -1 equals 3. The
    // value 0.5 is at 45 degrees, where green is 45 / 60 * 255 = 191.
    const Case cases[] = {
        {0, {255, 0, 0}},   {1, {127, 255, 0}}, {2, {0, 255, 255}}, {3, {127, 0, 255}},
        {4, {255, 0, 0}},   {5, {127, 255, 0}}, {-1, {127, 0, 255}}, {0.5, {255, 191, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(colour([&](unsigned char *o) { value2Rainbow(c.value, 0, 4, o); }), c.expected) << c.value;
    }
    // Values far outside the range and non-finite values end, with a defined colour.
    EXPECT_EQ(colour([](unsigned char *o) { value2Rainbow(1e300, 0, 4, o); }).size(), 3u);
    EXPECT_EQ(colour([](unsigned char *o) { value2Rainbow(std::numeric_limits<double>::infinity(), 0, 4, o); }),
              Black);
}

TEST(ValueColorsTest, EqualBoundsGiveMiddleOfScale)
{
    // With equal bounds the position would be 0 / 0, so the value on the bound is put at the
    // middle of the scale. Values beside it are still out of range and clamp or fall back as
    // usual.
    EXPECT_EQ(colour([](unsigned char *o) { value2GreenRed(3, 3, 3, o); }), (Rgb{255, 255, 0}));
    EXPECT_EQ(colour([](unsigned char *o) { value2GreenRed(2, 3, 3, o); }), (Rgb{0, 255, 0}));
    EXPECT_EQ(colour([](unsigned char *o) { value2GreenRed(4, 3, 3, o); }), (Rgb{255, 0, 0}));
    EXPECT_EQ(colour([](unsigned char *o) { value2Gray(3, 3, 3, o, Fallback); }), (Rgb{127, 127, 127}));
    EXPECT_EQ(colour([](unsigned char *o) { value2Gray(4, 3, 3, o, Fallback); }), FallbackRgb);
    EXPECT_EQ(colour([](unsigned char *o) { value2Hue(3, 3, 3, o, Fallback); }), hue(127));
    EXPECT_EQ(colour([](unsigned char *o) { value2Jet(3, 3, 3, o, Fallback); }), (Rgb{0, 255, 255}));
    EXPECT_EQ(colour([](unsigned char *o) { value2Rainbow(3, 3, 3, o); }), (Rgb{0, 255, 255}));
}

TEST(ValueColorsTest, GrayColorTable)
{
    const QVector<QRgb> table = grayColorTable();
    // Asserted first because the loop reads 256 entries.
    ASSERT_EQ(table.size(), 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(table[i], qRgba(i, i, i, 255));
    }
}

TEST(ValueColorsTest, IndexColors)
{
    const Rgb expected[12] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
        {128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {0, 128, 128}, {128, 0, 128}, {128, 128, 0},
    };
    // Two rounds show that the twelve colours repeat: index 12 is red again.
    for (int i = 0; i < 24; ++i) {
        const QColor c = getIndexColor(i);
        EXPECT_EQ((Rgb{c.red(), c.green(), c.blue()}), expected[i % 12]) << i;
    }
}

TEST(ValueColorsTest, HeightColors)
{
    // A motion's height is its z translation, in row 2 and column 3 of the matrix; the rest stays
    // the identity.
    auto motion = [](double z) {
        cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
        m.at<double>(2, 3) = z;
        return m;
    };
    struct HCase {
        QList<cv::Mat> motions;
        QList<int> hues; // -1: black
    };
    // The lowest height gets hue 255 and the highest 0. A narrow span is widened around its middle
    // so that small differences do not use the full scale: heights 0, 1 and 2 within -2 to 4 lie
    // at 1/3, 1/2 and 2/3, giving 170, 127 and 85. Equal heights end up in the middle.
    const HCase cases[] = {
        {{motion(0), motion(1), motion(2)}, {170, 127, 85}}, // span widened to -2 .. 4
        {{motion(0), motion(10), motion(20)}, {255, 127, 0}},
        {{motion(5), motion(5)}, {127, 127}},
        {{cv::Mat(), motion(20)}, {255, 0}}, // an empty motion is at height 0
        {{motion(7)}, {127}},
    };
    for (const HCase &c : cases) {
        const QList<QColor> colors = getHeightColors(c.motions, 128);
        ASSERT_EQ(colors.size(), c.hues.size());
        for (int i = 0; i < colors.size(); ++i) {
            const QColor expected = QColor::fromHsv(c.hues[i], 255, 255);
            EXPECT_EQ(colors[i].rgb(), expected.rgb()) << i << " hue " << c.hues[i];
            // QColor::rgb() leaves the alpha out, so it needs its own check.
            EXPECT_EQ(colors[i].alpha(), 128);
        }
    }
    EXPECT_TRUE(getHeightColors({}, 255).isEmpty());
}

TEST(ValueColorsTest, LabOfWhiteAndBlack)
{
    const unsigned char white[3] = {255, 255, 255};
    const unsigned char black[3] = {0, 0, 0};
    double lab[3];
    RGB2Lab(white, lab);
    // L runs from 0 to 1 here and not to 100, so a caller that mixes these values with other Lab
    // data must scale it.
    EXPECT_NEAR(lab[0], 1.0, 1e-3);
    EXPECT_NEAR(lab[1], 0.0, 0.05);
    EXPECT_NEAR(lab[2], 0.0, 0.05);
    RGB2Lab(black, lab);
    EXPECT_EQ(lab[0], 0.0);
    EXPECT_EQ(lab[1], 0.0);
    EXPECT_EQ(lab[2], 0.0);

    const double whiteLab[3] = {1.0, 0.0, 0.0};
    const Rgb back = colour([&](unsigned char *o) { Lab2RGB(whiteLab, o); });
    for (int ch : back) {
        // One step below 255 is accepted as rounding loss.
        EXPECT_GE(ch, 254);
    }
    const double blackLab[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(colour([&](unsigned char *o) { Lab2RGB(blackLab, o); }), Black);
}

TEST(ValueColorsTest, LabAgreesWithOpenCv)
{
    // OpenCV's float conversion uses the exact sRGB matrix and a tabulated
    // gamma curve; ours the four-digit matrix and the exact curve. Together
    // they differ by up to about 0.2 in L* and 0.5 in a*, b*.
    cv::RNG rng(11);
    // The generator has a fixed seed, so each run tests the same 2000 colours and a failure can be
    // repeated.
    for (int i = 0; i < 2000; ++i) {
        unsigned char rgb[3];
        for (auto &c : rgb) {
            // The upper bound is exclusive, so 256 is needed to reach 255.
            c = static_cast<unsigned char>(rng.uniform(0, 256));
        }
        // For float images OpenCV expects channels from 0 to 1 and returns L from 0 to 100, hence
        // the division here and the factor of 100 in the comparison.
        cv::Mat src(1, 1, CV_32FC3, cv::Scalar(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0));
        cv::Mat ref;
        cv::cvtColor(src, ref, cv::COLOR_RGB2Lab);
        const cv::Vec3f r = ref.at<cv::Vec3f>(0, 0);
        double lab[3];
        RGB2Lab(rgb, lab);
        SCOPED_TRACE(testing::Message() << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]));
        EXPECT_NEAR(lab[0] * 100.0, r[0], 0.25);
        EXPECT_NEAR(lab[1], r[1], 0.5);
        EXPECT_NEAR(lab[2], r[2], 0.5);

        // And back: within one step per channel.
        const Rgb back = colour([&](unsigned char *o) { Lab2RGB(lab, o); });
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(back[ch], rgb[ch], 1);
        }
    }
}

} // namespace kvt_defs_ValueColorsTest
