#include "filter/CFilterCreateGHDRSheet.h"

#include "FilterTestSheets.h"
#include "defs/ValueColors.h"
#include "pipeline/CCommand.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace kvt_filter_CFilterCreateGHDRSheetTest {

namespace {

using filtertest::makeCache;
using filtertest::putSheet;
using filtertest::readSheet;

// The conversion itself is checked against OpenCV's with the colour helpers.

// sRGB byte of the grey whose L* is lightness * 100, by OpenCV.
int greyOf(double lightness)
{
    cv::Mat lab(1, 1, CV_32FC3, cv::Scalar(lightness * 100.0, 0, 0)), rgb;
    cv::cvtColor(lab, rgb, cv::COLOR_Lab2RGB);
    return int(std::lround(rgb.at<cv::Vec3f>(0, 0)[0] * 255.0));
}

TEST(CFilterCreateGHDRSheetTest, DarkAndBrightPixelsTakeTheirReflectance)
{
    // Row 0 valid, row 1 invalid; tiles of 4 x 2 over 6 x 2 pixels.
    const cv::Vec3b colours[] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {90, 60, 30}, {250, 10, 10}};
    const uchar refl[] = {128, 128, 30, 220, 200, 0};
    cv::Mat colour(2, 6, CV_8UC3), reflectance(2, 6, CV_8UC1), valid(2, 6, CV_8UC1, cv::Scalar(0));
    for (int x = 0; x < 6; ++x) {
        for (int y = 0; y < 2; ++y) {
            colour.at<cv::Vec3b>(y, x) = colours[x];
            reflectance.at<uchar>(y, x) = refl[x];
        }
        valid.at<uchar>(0, x) = 1;
    }
    auto cache = makeCache();
    putSheet(*cache, qvdefs::SHEET_PANOCOLOR, colour, QSize(4, 2));
    putSheet(*cache, qvdefs::SHEET_PANOREFLECTION, reflectance, QSize(4, 2));
    putSheet(*cache, qvdefs::SHEET_PANOVALID, valid, QSize(4, 2));
    auto filter = std::make_shared<CFilterCreateGHDRSheet>(QStringLiteral("CreateGHDR"));
    filter->setSourceSheet(qvdefs::SHEET_PANOCOLOR);
    filter->setDestSheet(qvdefs::SHEET_PANOGHDR);
    ASSERT_TRUE(filter->compute(std::make_shared<CCommand>(cache)));
    const cv::Mat result = readSheet(*cache, qvdefs::SHEET_PANOGHDR, 2, 6);
    ASSERT_EQ(result.type(), CV_8UC3);

    // Black and white become the grey of their reflectance.
    for (int x = 0; x < 4; ++x) {
        const cv::Vec3b p = result.at<cv::Vec3b>(0, x);
        const int grey = greyOf(refl[x] / 255.0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], grey, 1) << x << " " << k;
        }
    }
    // A dark brown (L about 0.29): weight 1 - L / 0.4, a and b kept.
    double in[3], out[3];
    qvdefs::RGB2Lab(colours[4].val, in);
    qvdefs::RGB2Lab(result.at<cv::Vec3b>(0, 4).val, out);
    const double w = 1.0 - in[0] / 0.4;
    ASSERT_GT(w, 0.1);
    EXPECT_NEAR(out[0], (1.0 - w) * in[0] + w * 200 / 255.0, 0.01);
    EXPECT_NEAR(out[1], in[1], 1.5);
    EXPECT_NEAR(out[2], in[2], 1.5);
    // Invalid pixels keep their bytes.
    EXPECT_TRUE(filtertest::sameBytes(result.row(1), colour.row(1)));
}

TEST(CFilterCreateGHDRSheetTest, WeightIsZeroBetweenTheLimits)
{
    // Greys of L 0.4, 0.5 and 0.6 keep their lightness up to the byte rounding.
    for (const double L : {0.4, 0.5, 0.6}) {
        const uchar g = uchar(greyOf(L));
        const uchar rgb[3] = {g, g, g};
        double lab[3];
        qvdefs::RGB2Lab(rgb, lab);
        uchar out[3];
        CFilterCreateGHDRSheet::blendPixel(rgb, 255, out);
        double back[3];
        qvdefs::RGB2Lab(out, back);
        EXPECT_NEAR(back[0], lab[0], 0.01) << L;
    }
}

} // namespace

} // namespace kvt_filter_CFilterCreateGHDRSheetTest
