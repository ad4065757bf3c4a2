#include "items/ScanPositions.h"

#include "items/ScanPoses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_items_ScanPositionsTest {

using itemtest::pose;

TEST(ScanPositionsTest, PanoramaPixelWorkedNumbers)
{
    struct Case {
        const char *what;
        cv::Mat_<double> shown;
        cv::Mat_<double> other;
        qint64 columns;
        QPoint pixel; // (column, row)
    };
    const Case cases[] = {
        // Azimuth 0 on the horizon: column W - 1, row floor(floor(W/2)/2 + 0.5).
        {"ahead on the horizon", pose(0, 0, 0), pose(10, 0, 0), 8000, QPoint(7999, 2000)},
        // Azimuth pi: W - 1 - floor(W/2 + 0.5).
        {"behind", pose(0, 0, 0), pose(-10, 0, 0), 8000, QPoint(3999, 2000)},
        {"straight above", pose(0, 0, 0), pose(0, 0, 5), 8000, QPoint(7999, 0)},
        {"straight below", pose(0, 0, 0), pose(0, 0, -5), 8000, QPoint(7999, 4000)},
        // Azimuth -pi/2: c = -2000 gives column 9999, wrapped to 1999.
        {"to the right, negative azimuth wraps", pose(0, 0, 0), pose(0, -10, 0), 8000, QPoint(1999, 2000)},
        {"to the left", pose(0, 0, 0), pose(0, 10, 0), 8000, QPoint(5999, 2000)},
        // Odd width: floor(7/2) = 3 rows per half turn; behind: 7 - 1 - floor(3.5 + 0.5) = 2.
        {"odd width, behind", pose(0, 0, 0), pose(-1, 0, 0), 7, QPoint(2, 2)},
        // 45 degrees above the horizon: row floor(4000 * 0.25 + 0.5).
        {"raised 45 degrees", pose(0, 0, 0), pose(10, 0, 10), 8000, QPoint(7999, 1000)},
        // Both poses enter: the shown scan stands at (100, 50, 2) turned by
        // 90 degrees, so a scan 10 m along +y lies straight ahead of it.
        {"shown scan turned and shifted", pose(100, 50, 2, 90), pose(100, 60, 2), 8000, QPoint(7999, 2000)},
        {"shown scan shifted only", pose(100, 50, 2), pose(100, 60, 2), 8000, QPoint(5999, 2000)},
        // The other scan's own rotation does not matter, only its position.
        {"other scan turned", pose(0, 0, 0), pose(-10, 0, 0, 33), 8000, QPoint(3999, 2000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QPoint pixel(-1, -1);
        ASSERT_TRUE(scanpositions::panoramaPixel(c.shown, c.other, c.columns, &pixel));
        EXPECT_EQ(pixel, c.pixel);
    }
}

TEST(ScanPositionsTest, PanoramaPixelRefusesMissingPosesAndEmptyPanoramas)
{
    QPoint pixel;
    EXPECT_FALSE(scanpositions::panoramaPixel(cv::Mat_<double>(), pose(1, 0, 0), 8000, &pixel));
    EXPECT_FALSE(scanpositions::panoramaPixel(pose(0, 0, 0), cv::Mat_<double>(), 8000, &pixel));
    EXPECT_FALSE(scanpositions::panoramaPixel(pose(0, 0, 0), pose(1, 0, 0), 0, &pixel));
    EXPECT_FALSE(scanpositions::panoramaPixel(pose(0, 0, 0), cv::Mat_<double>::eye(3, 3), 8000, &pixel));
}

TEST(ScanPositionsTest, SheetPositionIsTheTranslationOfViewTimesPose)
{
    QPointF at;
    // No view matrix: the project position.
    ASSERT_TRUE(scanpositions::sheetPosition(cv::Mat_<double>(), pose(3, 4, 5), &at));
    EXPECT_EQ(at, QPointF(3, 4));
    // A view turned by 90 degrees and shifted by (10, 20): (3, 4) -> (-4 + 10, 3 + 20).
    ASSERT_TRUE(scanpositions::sheetPosition(pose(10, 20, 0, 90), pose(3, 4, 5), &at));
    EXPECT_NEAR(at.x(), 6, 1e-12);
    EXPECT_NEAR(at.y(), 23, 1e-12);
    EXPECT_FALSE(scanpositions::sheetPosition(cv::Mat_<double>(), cv::Mat_<double>(), &at));
    EXPECT_FALSE(scanpositions::sheetPosition(cv::Mat_<double>::eye(3, 3), pose(3, 4, 5), &at));
}

TEST(ScanPositionsTest, SheetYawAddsTheViewsTurn)
{
    EXPECT_NEAR(scanpositions::sheetYaw(cv::Mat_<double>(), pose(0, 0, 0, 30)), 30 * M_PI / 180, 1e-12);
    EXPECT_NEAR(scanpositions::sheetYaw(pose(5, 5, 0, 40), pose(0, 0, 0, 30)), 70 * M_PI / 180, 1e-12);
    EXPECT_NEAR(scanpositions::sheetYaw(cv::Mat_<double>(), pose(0, 0, 0, 180)), M_PI, 1e-12);
    EXPECT_EQ(scanpositions::sheetYaw(cv::Mat_<double>(), cv::Mat_<double>()), 0.0);
}

} // namespace kvt_items_ScanPositionsTest
