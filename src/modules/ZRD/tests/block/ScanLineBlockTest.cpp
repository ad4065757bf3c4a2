/*
 * Checks the defaults of a scan block, its conversions to point matrices, and the zeroing of
 * points its validity layer marks as 0. Small literal matrices give every sample a known value, so
 * results are compared exactly, without tolerance. The conversion tests share one 2 x 3 block,
 * while the zeroing tests build their own and reuse it from step to step, so the order of their
 * checks matters.
 */
#include "block/ScanLineBlock.h"
#include "reader/ZRDReader.h"

#include <gtest/gtest.h>

namespace kvt_block_ScanLineBlockTest {

namespace {

std::shared_ptr<zrd::ScanLineBlock> block2x3()
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->X = (cv::Mat_<double>(2, 3) << 1, 2, 3, 4, 5, 6);
    b->Y = (cv::Mat_<double>(2, 3) << 10, 20, 30, 40, 50, 60);
    b->Z = (cv::Mat_<double>(2, 3) << -1, -2, -3, -4, -5, -6);
    return b;
}

TEST(ScanLineBlock, FreshBlockDefaults)
{
    zrd::ScanLineBlock b;
    EXPECT_TRUE(b.X.empty() && b.Y.empty() && b.Z.empty() && b.refl.empty() && b.color.empty() &&
                b.valid.empty());
    EXPECT_EQ(b.startRow, -1);
    EXPECT_EQ(b.endCol, -1);
    EXPECT_TRUE(b.organised);
    EXPECT_EQ(b.maxRange, 10000.0);
    EXPECT_EQ(b.minRange, 0.001);
    EXPECT_EQ(cv::norm(b.motion, cv::Mat_<double>::eye(4, 4), cv::NORM_INF), 0.0);
}

TEST(ScanLineBlock, TransformAppliesOnlyTheFirstThreeRows)
{
    auto b = block2x3();
    // An empty matrix leaves the coordinates as they are. Points become columns in row-major
    // order: column 4 is row 1, column 1 of the block (4 = 1 * 3 + 1), where X is 5.
    const cv::Mat plain = b->transform(cv::Mat(), false);
    ASSERT_EQ(plain.size(), cv::Size(6, 3));
    EXPECT_EQ(plain.at<double>(0, 4), 5.0);
    EXPECT_EQ(plain.at<double>(1, 5), 60.0);
    EXPECT_EQ(cv::norm(b->transform(cv::Mat_<double>::eye(4, 4), false), plain, cv::NORM_INF), 0.0);

    // Last row garbage: ignored.
    cv::Mat_<double> odd = cv::Mat_<double>::eye(4, 4);
    // Were this row used as a divisor, the first point (X = 1) would be divided by 7 * 1 + 9 = 16.
    odd(3, 0) = 7;
    odd(3, 3) = 9;
    EXPECT_EQ(cv::norm(b->transform(odd, false), plain, cv::NORM_INF), 0.0);

    // A rotation of 90 degrees about z and a shift.
    cv::Mat_<double> m = (cv::Mat_<double>(4, 4) << 0, -1, 0, 100, 1, 0, 0, 200, 0, 0, 1, 300, 0, 0, 0, 1);
    // With true, a fourth row of ones is added. Column 1 is the point (2, 20, -2), which the
    // matrix takes to (80, 202, 298).
    const cv::Mat t = b->transform(m, true);
    ASSERT_EQ(t.size(), cv::Size(6, 4));
    EXPECT_EQ(t.at<double>(0, 1), 100.0 - 20.0);
    EXPECT_EQ(t.at<double>(1, 1), 200.0 + 2.0);
    EXPECT_EQ(t.at<double>(2, 1), 300.0 - 2.0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.at<double>(3, i), 1.0);
    }
    // The block is unchanged.
    EXPECT_EQ(b->X(0, 1), 2.0);
}

TEST(ScanLineBlock, HomogeneousPointsAndXYZ)
{
    auto b = block2x3();
    const cv::Mat h = b->getHomogeneousPoints();
    ASSERT_EQ(h.size(), cv::Size(6, 4));
    EXPECT_EQ(h.at<double>(2, 3), -4.0);
    EXPECT_EQ(h.at<double>(3, 3), 1.0);
    const cv::Mat xyz = b->getXYZ();
    ASSERT_EQ(xyz.type(), CV_64FC3);
    EXPECT_EQ(xyz.at<cv::Vec3d>(1, 2), cv::Vec3d(6, 60, -6));
}

TEST(ScanLineBlock, ZeroInvalidPoints)
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->X = (cv::Mat_<double>(2, 2) << 1, 2, 3, 4);
    b->Y = b->X.clone();
    b->Z = b->X.clone();
    EXPECT_EQ(zrd::ZRDReader::zeroInvalidPoints(b), 0u); // no validity
    EXPECT_EQ(b->X(0, 1), 2.0);
    b->valid = (cv::Mat_<uchar>(2, 2) << 1, 0, 0, 1);
    // The result counts the points that stay valid, not those zeroed; here both are 2, but the
    // next test tells them apart with 3 valid and 1 zeroed.
    EXPECT_EQ(zrd::ZRDReader::zeroInvalidPoints(b), 2u);
    EXPECT_EQ(b->X(0, 1), 0.0);
    EXPECT_EQ(b->Z(1, 0), 0.0);
    EXPECT_EQ(b->Y(1, 1), 4.0);
    // Three rows by one column cannot match the 2 x 2 coordinates.
    b->valid = cv::Mat_<uchar>(3, 1, uchar(1));
    EXPECT_EQ(zrd::ZRDReader::zeroInvalidPoints(b), 0u); // sizes differ
    EXPECT_EQ(zrd::ZRDReader::zeroInvalidPoints(nullptr), 0u);
}

// A block read for one coordinate holds only that one: it is zeroed alone.
TEST(ScanLineBlock, ZeroInvalidPointsOfTheCoordinatesHeld)
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->Z = (cv::Mat_<double>(2, 2) << 1, 2, 3, 4);
    b->valid = (cv::Mat_<uchar>(2, 2) << 1, 0, 1, 1);
    EXPECT_EQ(zrd::ZRDReader::zeroInvalidPoints(b), 3u);
    EXPECT_EQ(b->Z(0, 1), 0.0);
    EXPECT_EQ(b->Z(1, 0), 3.0);
    EXPECT_TRUE(b->X.empty());
    EXPECT_TRUE(b->Y.empty());
    b->Z = cv::Mat_<double>();
    EXPECT_EQ(zrd::ZRDReader::zeroInvalidPoints(b), 0u); // no coordinates
}

} // namespace

} // namespace kvt_block_ScanLineBlockTest
