/*
 * Checks a label that makes its own text from the configured unit, a power and optional brackets,
 * and that keeps this text when setText is called. One label goes through all the cases, so a
 * unit, power or bracket setting left over from the previous case would show.
 */
#include "widgets/QMetricLabel.h"

#include "config/ConfigFileHandler.h"

#include <gtest/gtest.h>

namespace kvt_widgets_QMetricLabelTest {

namespace {

void setGlobalUnit(const QString &text)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), text);
}

TEST(QMetricLabel, ShowsTheSymbolOfTheConfiguredUnitAndIgnoresSetText)
{
    setGlobalUnit(QStringLiteral("Meter"));
    QMetricLabel label;
    EXPECT_EQ(label.text(), QStringLiteral("[m]"));

    const struct {
        const char *unit;
        QMetricLabel::SPACE space;
        bool brackets;
        QString text;
    } cases[] = {
        {"yard", QMetricLabel::SPACE_CUBIC, true, QStringLiteral("[yd³]")},
        {"yard", QMetricLabel::SPACE_CUBIC, false, QStringLiteral("yd³")},
        {"ft", QMetricLabel::SPACE_SQUARED, true, QStringLiteral("[ft²]")},
        {"usft", QMetricLabel::SPACE_LINEAR, true, QStringLiteral("[usft]")},
        {"centimeter", QMetricLabel::SPACE_SQUARED, false, QStringLiteral("cm²")},
        {"unknown", QMetricLabel::SPACE_LINEAR, true, QStringLiteral("[m]")},
    };
    for (const auto &c : cases) {
        setGlobalUnit(QString::fromLatin1(c.unit)); // the label follows at once
        // Both settings go in through the property system, as a form would set them; the
        // assertions fail if a property is not declared under that name.
        ASSERT_TRUE(label.setProperty("spaceType_", c.space));
        ASSERT_TRUE(label.setProperty("brackets_", c.brackets));
        label.setText(QStringLiteral("Length")); // a form's translation step
        EXPECT_EQ(label.text(), c.text) << c.unit;
    }
    // The configuration is shared, so later tests would otherwise start with the unit of the last
    // case.
    setGlobalUnit(QStringLiteral("Meter"));
}

} // namespace

} // namespace kvt_widgets_QMetricLabelTest
