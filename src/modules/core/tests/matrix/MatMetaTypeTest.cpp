/*
 * Checks that Qt's meta type system knows cv::Mat by that name in both directions, and that a
 * matrix taken back out of a QVariant still shares its data buffer.
 */
#include "matrix/MatMetaType.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace kvt_matrix_MatMetaTypeTest {

namespace {

TEST(MatMetaTypeTest, MatrixTravelsInVariantsUnderItsName)
{
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<cv::Mat>()), "cv::Mat");
    EXPECT_EQ(QMetaType::type("cv::Mat"), qMetaTypeId<cv::Mat>());

    const cv::Mat m = (cv::Mat_<double>(2, 2) << 1, 2, 3, 4);
    const QVariant v = QVariant::fromValue(m);
    ASSERT_TRUE(v.canConvert<cv::Mat>());
    EXPECT_EQ(v.value<cv::Mat>().data, m.data); // shared, not copied
}

} // namespace

} // namespace kvt_matrix_MatMetaTypeTest
