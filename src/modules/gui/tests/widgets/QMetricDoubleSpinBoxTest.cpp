/*
 * Checks a spin box that shows a length, area or volume in the configured unit while its own
 * interface works in metres. The tests write the unit into the shared configuration, which an
 * existing box follows at once, and then compare the displayed text, decimals and range with the
 * metric values. A last test holds the conversion factors beneath this against the GNU units
 * program.
 */
#include "widgets/QMetricDoubleSpinBox.h"

#include "config/ConfigFileHandler.h"
#include "defs/Units.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_widgets_QMetricDoubleSpinBoxTest {

namespace {

void setGlobalUnit(const QString &text)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), text);
}

// The configuration is shared with the other tests, so the unit is put back to metres even when a
// test ends early on a failed assertion; gtest runs TearDown in that case too.
class MetricSpinBox : public ::testing::Test
{
protected:
    void SetUp() override { setGlobalUnit(QStringLiteral("Meter")); }
    void TearDown() override { setGlobalUnit(QStringLiteral("Meter")); }
};

struct RangeCase {
    const char *unit;
    QMetricDoubleSpinBox::SPACE space;
    int meterDecimals;
    double meterMaximum;
    int decimals;   // shown in the unit
    double maximum; // shown in the unit
};

// In these rows a decimal is dropped for each full power of ten in the factor, but never below
// zero: 1 m² is 10.76 ft², so 3 decimals become 2, while 3.28 ft per metre drops none. The maximum
// is rounded to the decimals left, so 39.37 inches become 39.4.
TEST_F(MetricSpinBox, DecimalsAndRangeFollowTheUnitAndSpaceType)
{
    using S = QMetricDoubleSpinBox;
    const RangeCase cases[] = {
        {"centimeter", S::SPACE_LINEAR, 3, 100, 1, 10000},
        {"centimeter", S::SPACE_SQUARED, 3, 100, 0, 1000000},
        {"Meter", S::SPACE_LINEAR, 3, 100, 3, 100},
        {" FT ", S::SPACE_LINEAR, 3, 100, 3, 328.084},
        {"ft", S::SPACE_SQUARED, 3, 1, 2, 10.76},
        {"inch", S::SPACE_LINEAR, 2, 1, 1, 39.4},
        {"millimeter", S::SPACE_LINEAR, 2, 1, 0, 1000},
        {"yard", S::SPACE_CUBIC, 3, 1, 3, 1.308},
        {"usft", S::SPACE_CUBIC, 3, 1, 2, 35.31},
        {"furlong", S::SPACE_LINEAR, 3, 100, 3, 100}, // unknown text: metres
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.unit);
        setGlobalUnit(QString::fromLatin1(c.unit));
        QMetricDoubleSpinBox box;
        // Decimals and maximum are given in metres before the space type is known, so setSpaceType
        // has to derive the displayed ones anew from the metric values.
        box.setDecimals(c.meterDecimals);
        box.setMaximum(c.meterMaximum);
        box.setSpaceType(c.space);
        EXPECT_EQ(box.decimals(), c.decimals);
        EXPECT_NEAR(box.maximum(), c.maximum, 1e-9);
        EXPECT_EQ(box.minimum(), 0.0);
    }
}

TEST_F(MetricSpinBox, ShowsTheUnitAndReadsBackMetres)
{
    setGlobalUnit(QStringLiteral("centimeter"));
    QMetricDoubleSpinBox box;
    box.setDecimals(3);
    box.setMaximum(100);
    box.setValue(1.5);
    EXPECT_EQ(box.cleanText(), QStringLiteral("150.0"));
    EXPECT_DOUBLE_EQ(box.value(), 1.5);

    // The designer property sets the space type like setSpaceType; the
    // number shown is not converted again.
    ASSERT_TRUE(box.setProperty("spaceType_", QMetricDoubleSpinBox::SPACE_SQUARED));
    EXPECT_EQ(box.getSpaceType(), QMetricDoubleSpinBox::SPACE_SQUARED);
    EXPECT_EQ(box.cleanText(), QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(box.value(), 0.015); // 150 cm²
}

TEST_F(MetricSpinBox, UnitChangeConvertsWithoutValueSignal)
{
    QMetricDoubleSpinBox box;
    box.setDecimals(3);
    box.setMaximum(100);
    box.setValue(1.0);
    int metricSignals = 0;
    QObject::connect(&box, &QMetricDoubleSpinBox::metricValueChanged, [&] { ++metricSignals; });

    // 1 m is 3.2808 ft, shown with three decimals as 3.281. The metric value has not changed, so
    // no signal is due.
    setGlobalUnit(QStringLiteral("ft"));
    EXPECT_EQ(box.getUnit(), qvdefs::UNIT_FEET);
    EXPECT_EQ(box.cleanText(), QStringLiteral("3.281"));
    EXPECT_EQ(metricSignals, 0);

    // The same unit again, or another key, changes nothing.
    setGlobalUnit(QStringLiteral("FT"));
    // Writes the theme back with its present value, so a change of an unrelated key is tried
    // without altering the configuration.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("Theme"),
                                                 ConfigFileHandler::getInstance()->getQString(
                                                     QStringLiteral("Theme"), QString()));
    EXPECT_EQ(box.cleanText(), QStringLiteral("3.281"));
    EXPECT_EQ(metricSignals, 0);

    // Typing in the field reports metres.
    double reported = 0;
    QObject::connect(&box, &QMetricDoubleSpinBox::metricValueChanged, [&](double m) { reported = m; });
    // The qualified call reaches the base class, which takes the number in the displayed unit as
    // typing would; the box's own setValue takes metres. 10 ft are 3.048 m.
    box.QDoubleSpinBox::setValue(10.0);
    EXPECT_EQ(metricSignals, 1);
    EXPECT_DOUBLE_EQ(reported, 3.048);
}

// The conversion factors of every unit and power agree with GNU units.
TEST(MetricUnits, FactorsAgreeWithGnuUnits)
{
    const QString units = QStandardPaths::findExecutable(QStringLiteral("units"));
    if (units.isEmpty()) {
        GTEST_SKIP() << "GNU units not installed";
    }
    const struct {
        qvdefs::UNITS unit;
        const char *name;
    } table[] = {{qvdefs::UNIT_CENTIMETER, "cm"}, {qvdefs::UNIT_MILLIMETER, "mm"},
                 {qvdefs::UNIT_INCH, "inch"},     {qvdefs::UNIT_FEET, "ft"},
                 {qvdefs::UNIT_YARD, "yd"},       {qvdefs::UNIT_USFEET, "surveyfoot"}};
    for (const auto &row : table) {
        for (int power = 1; power <= 3; ++power) {
            QProcess p;
            p.start(units, {QStringLiteral("-t"), QStringLiteral("-d"), QStringLiteral("15"),
                            QStringLiteral("1 m^%1").arg(power),
                            QStringLiteral("%1^%2").arg(QLatin1String(row.name)).arg(power)});
            ASSERT_TRUE(p.waitForFinished(10000));
            bool ok = false;
            const double expected = p.readAllStandardOutput().trimmed().toDouble(&ok);
            ASSERT_TRUE(ok) << row.name;
            const double got = qvdefs::meter2Unit(1.0, row.unit, power);
            // Compares the ratio, because the factors run from about 1 for yards to 1e9 for cubic
            // millimetres. The survey foot and the foot differ by about 2e-6, so mixing them up
            // would fail.
            EXPECT_NEAR(got / expected, 1.0, 1e-12) << row.name << "^" << power;
            EXPECT_NEAR(qvdefs::unit2Meter(got, row.unit, power), 1.0, 1e-12);
        }
    }
}

} // namespace

} // namespace kvt_widgets_QMetricDoubleSpinBoxTest
