#include "tables/ResidualColour.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>

namespace kvt_tables_ResidualColourTest {

TEST(ResidualColourTest, NaturalPointGreenAtOneMillimetreRedAtThirty)
{
    const FeatureAccuracies accuracies;
    struct Case {
        int type;
        double residual;
        QColor colour;
    } cases[] = {
        {1034, 0.001, QColor(0, 255, 0, 64)},  {1034, 0.030, QColor(255, 0, 0, 64)},
        {1033, 0.001, QColor(0, 255, 0, 64)},  {1033, 0.010, QColor(255, 0, 0, 64)},
        {1032, 0.0005, QColor(0, 255, 0, 64)}, {1037, 0.5, QColor(255, 0, 0, 64)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QVariant background = residualBackground(c.type, c.residual, accuracies);
        ASSERT_TRUE(background.canConvert<QBrush>());
        EXPECT_EQ(background.value<QBrush>().color(), c.colour) << c.residual;
    }
    // Half way between the accuracy and ten times it is yellowish: red and
    // green both present.
    const QColor middle = residualBackground(1034, 0.01375, accuracies).value<QBrush>().color();
    EXPECT_GT(middle.red(), 128);
    EXPECT_GT(middle.green(), 128);
}

TEST(ResidualColourTest, NoColourWithoutAccuracy)
{
    FeatureAccuracies accuracies;
    EXPECT_FALSE(residualBackground(1035, 0.001, accuracies).isValid());
    accuracies.point = 0.0;
    EXPECT_FALSE(residualBackground(1034, 0.001, accuracies).isValid());
}

} // namespace kvt_tables_ResidualColourTest
