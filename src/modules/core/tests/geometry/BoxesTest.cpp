/*
 * Fixes the conventions of the box helpers. A box is a 4x8 matrix with one homogeneous corner per
 * column, and the numbering of those columns is what the centre and face functions build on. The
 * tests also pin the results for empty or unsuitable input, and how rectangles are scaled and
 * rounded.
 */
#include "geometry/Boxes.h"

#include "geometry/GeometryTestUtil.h"
#include "geometry/Poses.h"

#include <gtest/gtest.h>

namespace kvt_geometry_BoxesTest {

namespace {

using kvtest::maxDiff;
using kvtest::col;

TEST(Boxes, CornerNumbering)
{
    // The limits come as a minimum and maximum per axis. Corners 0 to 3 run round the bottom:
    // column 5 is (0,2,3), so corner 1 is (0,2,0), and column 7 is (1,0,3), so corner 3 is
    // (1,0,0).
    const cv::Mat box = cv::computeBoxCorners(cv::Mat::eye(4, 4, CV_64F), 0, 1, 0, 2, 0, 3);
    ASSERT_EQ(box.rows, 4);
    ASSERT_EQ(box.cols, 8);
    EXPECT_EQ(maxDiff(box.col(0), col({0, 0, 0, 1})), 0.0);
    EXPECT_EQ(maxDiff(box.col(2), col({1, 2, 0, 1})), 0.0);
    EXPECT_EQ(maxDiff(box.col(5), col({0, 2, 3, 1})), 0.0);
    EXPECT_EQ(maxDiff(box.col(6), col({1, 2, 3, 1})), 0.0);
    EXPECT_EQ(maxDiff(box.col(7), col({1, 0, 3, 1})), 0.0);
    // Corner k + 4 lies over corner k.
    for (int k = 0; k < 4; ++k) {
        // The fourth component is 0 because the difference of two homogeneous points is a
        // direction.
        EXPECT_EQ(maxDiff(box.col(k + 4) - box.col(k), col({0, 0, 3, 0})), 0.0);
    }

    // A moved box is the motion applied to every corner, numbering kept.
    const cv::Mat m = cv::Pose2Motion(col({5, -1, 2, 0.3, 0.2, 1.0}), false);
    const cv::Mat moved = cv::computeBoxCorners(m, 0, 1, 0, 2, 0, 3);
    EXPECT_LT(maxDiff(moved, m * box), 1e-15);
    EXPECT_LT(maxDiff(moved.col(6), m * col({1, 2, 3, 1})), 1e-15);
}

TEST(Boxes, BoundingBoxOfPointsAndPoses)
{
    QList<cv::Mat> items{col({1, 2, 3, 1}), col({-1, 5, 0, 1})};
    cv::Mat box = cv::getBoundingBox(items, 0.5);
    // Columns 0 and 6 are the minimum and maximum corners. In x the points span -1 to 1, so a
    // margin of 0.5 gives -1.5 to 1.5.
    EXPECT_EQ(maxDiff(box.col(0), col({-1.5, 1.5, -0.5, 1})), 0.0);
    EXPECT_EQ(maxDiff(box.col(6), col({1.5, 5.5, 3.5, 1})), 0.0);
    EXPECT_EQ(maxDiff(cv::getCenterOfBox(box), col({0, 3.5, 1.5, 1})), 0.0);

    // A pose counts with its translation; empty entries are skipped.
    const cv::Mat pose = cv::Pose2Motion(col({10, 0, 0, 0.5, 0.5, 0.5}), false);
    // The two-row entry is no 3D point and leaves the result unchanged: pose and points span -1 to
    // 10 in x, 0 to 5 in y and 0 to 3 in z.
    items << pose << cv::Mat() << col({0, 0});
    box = cv::getBoundingBox(items, 0);
    EXPECT_EQ(maxDiff(box.col(0), col({-1, 0, 0, 1})), 0.0);
    EXPECT_EQ(maxDiff(box.col(6), col({10, 5, 3, 1})), 0.0);

    // A list holding nothing but empty matrices still gives a box, the margin around the origin.
    // An empty list, below, gives an empty matrix.
    box = cv::getBoundingBox({cv::Mat(), cv::Mat()}, 2);
    EXPECT_EQ(maxDiff(box.col(0), col({-2, -2, -2, 1})), 0.0);
    EXPECT_EQ(maxDiff(box.col(6), col({2, 2, 2, 1})), 0.0);

    const cv::Mat none = cv::getBoundingBox({}, 1);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.type(), CV_64F);
}

TEST(Boxes, Centres)
{
    EXPECT_EQ(maxDiff(cv::getCenter({col({0, 0, 0, 1}), col({2, 4, 6, 1})}), col({1, 2, 3, 1})), 0.0);
    EXPECT_EQ(maxDiff(cv::getCenter({}), col({0, 0, 0, 1})), 0.0);
    EXPECT_EQ(maxDiff(cv::getCenterOfBox(cv::Mat()), col({0, 0, 0, 1})), 0.0);

    const cv::Mat box = cv::computeBoxCorners(cv::Mat::eye(4, 4, CV_64F), 0, 2, 0, 4, 0, 6);
    const QList<cv::Mat> faces = cv::getFaceCenters(box);
    // Order matters: the box centre first, then the faces at maximum and minimum x, then y, then
    // z.
    const cv::Mat expected[7] = {col({1, 2, 3, 1}), col({2, 2, 3, 1}), col({0, 2, 3, 1}), col({1, 4, 3, 1}),
                                 col({1, 0, 3, 1}), col({1, 2, 6, 1}), col({1, 2, 0, 1})};
    ASSERT_EQ(faces.size(), 7);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(maxDiff(faces[k], expected[k]), 0.0) << k;
    }
    EXPECT_TRUE(cv::getFaceCenters(cv::Mat()).isEmpty());
    // A 4x4 matrix lacks the eight corner columns, so there is no result.
    EXPECT_TRUE(cv::getFaceCenters(cv::Mat::zeros(4, 4, CV_64F)).isEmpty());
}

TEST(Boxes, Rectangles)
{
    // The centre (5,10) stays put while the width grows from 10 to 20, so the left edge moves to
    // -5. A negative factor returns the rectangle unchanged.
    EXPECT_EQ(cv::scaleRectCenter(QRectF(0, 0, 10, 20), 2), QRectF(-5, -10, 20, 40));
    EXPECT_EQ(cv::scaleRectCenter(QRectF(0, 0, 10, 20), -1), QRectF(0, 0, 10, 20));
    EXPECT_EQ(cv::scaleRectCenter(QRectF(1, 1, 4, 2), 0.5), QRectF(2, 1.5, 2, 1));
    EXPECT_EQ(cv::scaleRectOrigin(QRectF(1, 2, 3, 4), 2), QRectF(2, 4, 6, 8));
    // Here a negative factor does apply: the corners (1,2) and (4,6) mirror to (-1,-2) and
    // (-4,-6), and the result is given with positive width and height.
    EXPECT_EQ(cv::scaleRectOrigin(QRectF(1, 2, 3, 4), -1), QRectF(-4, -6, 3, 4));
    EXPECT_EQ(cv::toAlignedRect(QRectF(0.5, 0.5, 1, 1)), QRectF(0, 0, 2, 2));
    // Edges move outwards to whole numbers: x from -0.5 to 1.5 becomes -1 to 2, and y from 1.2 to
    // 1.5 becomes 1 to 2. Truncating towards zero would lose the part left of 0.
    EXPECT_EQ(cv::toAlignedRect(QRectF(-0.5, 1.2, 2, 0.3)), QRectF(-1, 1, 3, 1));
    EXPECT_EQ(cv::toAlignedRect(QRectF(-3, 4, 5, 6)), QRectF(-3, 4, 5, 6));
}

} // namespace

} // namespace kvt_geometry_BoxesTest
