// Histogram and pixel selection of the vectorizer against the same
// computation on the whole image the sheet was cut from.

#include "LogCapture.h"
#include "SheetFixture.h"
#include "defs/SheetTypes.h"
#include "task/VectorizerTask.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace kvt_task_VectorizerSheetOpsTest {

namespace {

constexpr quint64 kSheet = qvdefs::SHEET_FILTER3;

// 8-bit test image with structure in every tile: 70 x 50 pixels, tiles of
// 16 x 12, so the last column is 6 pixels and the top row 2 pixels narrow.
cv::Mat wholeImage()
{
    cv::Mat image(50, 70, CV_8UC1);
    cv::RNG rng(73);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// cv::calcHist of the part of whole inside the pixel rectangle (y up from
// the bottom, edges floor(v + 0.5)); the whole image for an empty one.
cv::Mat_<double> referenceHistogram(const cv::Mat &whole, const QRectF &rect)
{
    cv::Mat part = whole;
    if (rect.width() > 0 && rect.height() > 0) {
        const int x0 = std::clamp(int(std::floor(rect.x() + 0.5)), 0, whole.cols);
        const int x1 = std::clamp(int(std::floor(rect.x() + rect.width() + 0.5)), 0, whole.cols);
        const int y0 = std::clamp(int(std::floor(rect.y() + 0.5)), 0, whole.rows);
        const int y1 = std::clamp(int(std::floor(rect.y() + rect.height() + 0.5)), 0, whole.rows);
        if (x1 <= x0 || y1 <= y0)
            return cv::Mat_<double>(1, 256, 0.0);
        part = whole(cv::Rect(x0, whole.rows - y1, x1 - x0, y1 - y0));
    }
    cv::Mat hist;
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float *ranges[] = {range};
    cv::calcHist(&part, 1, channels, cv::Mat(), hist, 1, bins, ranges);
    cv::Mat_<double> result;
    hist.reshape(1, 1).convertTo(result, CV_64F);
    return result;
}

const QRectF kRects[] = {
    QRectF(10, 5, 30, 20),       // across tile borders
    QRectF(3.5, 2.49, 20.5, 9.5), // x.5 edges round up
    QRectF(-10, -7, 40, 30),     // beyond the sheet's left and bottom
    QRectF(60, 40, 100, 100),    // into the narrow last column and top row, beyond
    QRectF(100, 100, 10, 10),    // outside every tile
    QRectF(0, 0, 0, 30),         // empty: the whole sheet
    QRectF(5, 5, 20, -3),        // empty by its height: the whole sheet
    QRectF(0, 0, 1, 1),          // the bottom-left pixel
};

TEST(VectorizerSheetOpsTest, HistogramEqualsCalcHistOfTheStitchedCrop)
{
    const cv::Mat whole = wholeImage();
    auto cache = vectest::makeCache();
    vectest::putSheet(*cache, kSheet, whole, 16, 12);
    for (const QRectF &rect : kRects) {
        const cv::Mat_<double> expected = referenceHistogram(whole, rect);
        for (int workers : {1, 5}) {
            const cv::Mat_<double> got = VectorizerTask::computeHistogram(cache, kSheet, rect, workers);
            ASSERT_EQ(got.rows, 1);
            ASSERT_EQ(got.cols, 256);
            EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0)
                << rect.x() << " " << rect.y() << " " << rect.width() << " " << rect.height() << " workers "
                << workers;
        }
    }
    // Pixel row 0 is the bottom row of the bottom tile row.
    const cv::Mat_<double> corner = VectorizerTask::computeHistogram(cache, kSheet, QRectF(0, 0, 1, 1));
    EXPECT_EQ(corner(0, whole.at<uchar>(whole.rows - 1, 0)), 1.0);
}

TEST(VectorizerSheetOpsTest, HistogramOfOtherDepthsSaturatesAndOfMissingOrColourSheetsIsZero)
{
    cv::Mat values(24, 32, CV_32FC1);
    cv::RNG rng(7);
    rng.fill(values, cv::RNG::UNIFORM, -40.0, 300.0);
    auto cache = vectest::makeCache();
    vectest::putSheet(*cache, kSheet, values, 16, 16);
    cv::Mat saturated;
    values.convertTo(saturated, CV_8U);
    const QRectF rect(2, 3, 25, 15);
    EXPECT_EQ(cv::norm(VectorizerTask::computeHistogram(cache, kSheet, rect), referenceHistogram(saturated, rect),
                       cv::NORM_INF),
              0.0);

    vectest::putSheet(*cache, qvdefs::SHEET_COLOR, cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)), 16, 16);
    kvtest::LogCapture log;
    for (auto [c, sheet] : {std::pair<std::shared_ptr<CImgCache>, quint64>{cache, qvdefs::SHEET_COLOR},
                            {cache, qvdefs::SHEET_GRAY},
                            {nullptr, kSheet}}) {
        EXPECT_EQ(cv::countNonZero(VectorizerTask::computeHistogram(c, sheet, QRectF())), 0) << sheet;
    }
    EXPECT_TRUE(log.contains("channels"));
}

// The lower left corners of the pixels in [minimum, maximum] whose corner
// the rectangle (sheet units) contains, by a scan of the whole image.
std::set<std::pair<double, double>> bruteForce(const cv::Mat &whole, double res, const QRectF &rect, int minimum,
                                               int maximum)
{
    std::set<std::pair<double, double>> points;
    for (int i = 0; i < whole.rows; ++i) {
        for (int x = 0; x < whole.cols; ++x) {
            const int v = whole.at<uchar>(i, x);
            const int y = whole.rows - 1 - i;
            const QPointF corner(x * res, y * res);
            if (v >= minimum && v <= maximum && rect.normalized().contains(corner) && rect.width() != 0 &&
                rect.height() != 0)
                points.insert({corner.x(), corner.y()});
        }
    }
    return points;
}

TEST(VectorizerSheetOpsTest, SelectionEqualsABruteForceScan)
{
    const cv::Mat whole = wholeImage();
    auto cache = vectest::makeCache();
    // Tile (1, 1) is missing: its pixels are never selected.
    const auto missing = [](int c, int r) { return c == 1 && r == 1; };
    vectest::putSheet(*cache, kSheet, whole, 16, 12, missing);
    cv::Mat present = whole.clone();
    present(cv::Rect(16, whole.rows - 24, 16, 12)).setTo(cv::Scalar(0));

    const double res = 0.25;
    struct Case {
        QRectF rect;
        int minimum;
        int maximum;
    };
    const Case cases[] = {
        {QRectF(2.5, 1.25, 10.0, 7.5), 100, 200},  // edges on pixel corners: included
        {QRectF(-5, -5, 100, 100), 0, 255},       // every pixel of the existing tiles
        {QRectF(12.5, 8.75, -10.0, -7.5), 50, 60}, // negative sizes: like the normalised form
        {QRectF(3.1, 2.2, 6.3, 4.4), 200, 255},
        {QRectF(2.5, 1.25, 0.0, 7.5), 0, 255},    // zero width: nothing
        {QRectF(0, 0, 20, 20), 200, 100},         // minimum above maximum: nothing
    };
    for (const Case &c : cases) {
        const auto expected = bruteForce(present, res, c.rect, c.minimum, c.maximum);
        for (int workers : {1, 4}) {
            const QList<QPointF> got = VectorizerTask::selectPointsInSheet(
                cache, kSheet, res, c.rect, uchar(c.minimum), uchar(c.maximum), workers);
            std::set<std::pair<double, double>> gotSet;
            for (const QPointF &p : got)
                gotSet.insert({p.x(), p.y()});
            EXPECT_EQ(gotSet.size(), size_t(got.size())) << "a point was selected twice";
            // Tile (1, 1) is missing, so its zeros must not appear for [0, 255].
            if (c.minimum == 0 && c.maximum == 255 && c.rect.width() > 0) {
                EXPECT_EQ(gotSet.count({16 * res, 12 * res}), 0u);
                std::set<std::pair<double, double>> withoutHole;
                for (const auto &p : expected)
                    if (!(p.first >= 16 * res && p.first < 32 * res && p.second >= 12 * res && p.second < 24 * res))
                        withoutHole.insert(p);
                EXPECT_EQ(gotSet, withoutHole);
            } else {
                EXPECT_EQ(gotSet, expected) << c.rect.x() << " " << c.rect.y() << " workers " << workers;
            }
        }
    }
    EXPECT_TRUE(VectorizerTask::selectPointsInSheet(cache, qvdefs::SHEET_GRAY, res, QRectF(0, 0, 9, 9), 0, 255)
                    .isEmpty());
}

} // namespace

} // namespace kvt_task_VectorizerSheetOpsTest
