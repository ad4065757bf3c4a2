/*
 * Checks unit conversion, unit texts, the number of decimals per unit, and the formatting of
 * durations and large numbers. Conversions take a power of 1, 2 or 3 for lengths, areas and
 * volumes, and the texts and decimals follow the same power. Unknown units behave like metres,
 * whereas an unsupported power is also logged. The expected values come from the definitions of
 * the units, not from the functions under test.
 */
#include "defs/Units.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvt_defs_UnitsTest {

using namespace qvdefs;

TEST(UnitsTest, LengthConversionsUseExactDefinitions)
{
    struct Case {
        UNITS unit;
        double metresPerUnit; // the unit's legal definition
    };
    const Case cases[] = {
        {UNIT_METER, 1.0},        {UNIT_CENTIMETER, 0.01}, {UNIT_MILLIMETER, 0.001},
        {UNIT_INCH, 0.0254},      {UNIT_FEET, 0.3048},     {UNIT_YARD, 0.9144},
        {UNIT_USFEET, 1200.0 / 3937.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_DOUBLE_EQ(unit2Meter(1.0, c.unit, 1), c.metresPerUnit);
        EXPECT_DOUBLE_EQ(meter2Unit(1.0, c.unit, 1), 1.0 / c.metresPerUnit);
        // Areas and volumes use the square and cube of the linear factor.
        EXPECT_NEAR(unit2Meter(1.0, c.unit, 2), c.metresPerUnit * c.metresPerUnit, 1e-15);
        // Multiplying back brings each unit to 1, so one tolerance fits all. A cubic metre is 1e9
        // mm³, and times 0.001³ that is 1.
        EXPECT_NEAR(meter2Unit(1.0, c.unit, 3) * std::pow(c.metresPerUnit, 3), 1.0, 1e-12);
        // There and back again.
        EXPECT_NEAR(meter2Unit(unit2Meter(123.456, c.unit, 1), c.unit, 1), 123.456, 1e-12);
    }
}

TEST(UnitsTest, ConversionExamples)
{
    EXPECT_DOUBLE_EQ(unit2Meter(250, UNIT_CENTIMETER, 1), 2.5);
    // The factor is squared for an area: 10000 / 100² = 1.
    EXPECT_NEAR(unit2Meter(10000, UNIT_CENTIMETER, 2), 1.0, 1e-12);
    // The sign survives the cube root of a negative volume.
    EXPECT_NEAR(unit2Meter(-8, UNIT_MILLIMETER, 3), -8e-9, 1e-21);
    // A negative area keeps its sign as well, although the power is even: -2 * 100² = -20000.
    EXPECT_NEAR(meter2Unit(-2, UNIT_CENTIMETER, 2), -20000.0, 1e-9);
    // US survey feet differ from international feet in the sixth digit.
    EXPECT_NEAR(meter2Unit(1, UNIT_USFEET, 1), 3.2808333333333333, 1e-13);
    EXPECT_NEAR(meter2Unit(1, UNIT_FEET, 1), 3.2808398950131233, 1e-13);
    // Codes outside the table convert 1:1.
    EXPECT_DOUBLE_EQ(meter2Unit(4.25, static_cast<UNITS>(9), 1), 4.25);
    // An unknown code ignores the power too, so the value comes back unchanged for an area.
    EXPECT_DOUBLE_EQ(unit2Meter(4.25, static_cast<UNITS>(-1), 2), 4.25);
}

// With angle codes the "metre" side stands for the other angle unit. UNIT_DEGREE converts between
// radians and degrees, so pi becomes 180, and UNIT_RADIAN takes degrees, so 90 becomes pi / 2.
// Passing radians together with UNIT_RADIAN would therefore scale them a second time.
TEST(UnitsTest, AngleCodes)
{
    EXPECT_NEAR(meter2Unit(M_PI, UNIT_DEGREE, 1), 180.0, 1e-12);
    EXPECT_NEAR(unit2Meter(180.0, UNIT_DEGREE, 1), M_PI, 1e-15);
    EXPECT_NEAR(meter2Unit(90.0, UNIT_RADIAN, 1), M_PI / 2, 1e-15);
    EXPECT_NEAR(unit2Meter(M_PI / 2, UNIT_RADIAN, 1), 90.0, 1e-12);
}

TEST(UnitsTest, UnitTexts)
{
    // Built from the code points of the superscript two and three, so the comparison does not
    // depend on the encoding of the source.
    const QString sq = QString(QChar(0x00B2));
    const QString cu = QString(QChar(0x00B3));
    struct Case {
        int unit;
        int power;
        QString longText;
        QString shortText;
    };
    const Case cases[] = {
        {0, 1, "meter", "m"},
        {1, 2, "centimeter" + sq, "cm" + sq},
        {2, 1, "millimeter", "mm"},
        {3, 3, "inch" + cu, "in" + cu},
        {4, 1, "ft", "ft"},
        {5, 1, "yard", "yd"},
        {6, 2, "usft" + sq, "usft" + sq},
        {7, 1, "meter", "m"}, // angle codes and unknown codes have the metre texts
        {42, 3, "meter" + cu, "m" + cu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << "^" << c.power);
        EXPECT_EQ(unit2QString(static_cast<UNITS>(c.unit), c.power), c.longText);
        EXPECT_EQ(unit2shortQString(static_cast<UNITS>(c.unit), c.power), c.shortText);
    }
}

TEST(UnitsTest, UnsupportedPowerIsReportedAndFallsBack)
{
    // One capture serves all three calls. The general message of the first call would satisfy
    // later checks too, so those look for the name of the function instead.
    kvtest::LogCapture log;
    EXPECT_EQ(unit2QString(UNIT_INCH, 4), "meter");
    EXPECT_TRUE(log.contains("qvdefs::unit2QString")) << log.text().toStdString();
    EXPECT_TRUE(log.contains("Power not supported"));
    EXPECT_EQ(unit2shortQString(UNIT_INCH, 0), "m");
    EXPECT_TRUE(log.contains("qvdefs::unit2shortQString"));
    // The texts fall back to plain metres even though inches were asked for, but the precision
    // keeps the decimals it was given.
    EXPECT_EQ(unitPrec(3, UNIT_METER, 5), 3);
    EXPECT_TRUE(log.contains("qvdefs::unitPrec"));
}

TEST(UnitsTest, UnitPrecision)
{
    struct Case {
        int decimals;
        int unit;
        int power;
        int expected;
    };
    // The result is log10(10^decimals / factor^power) rounded up and never below 0, where factor
    // is the number of units in a metre. Three decimals in inches give 1000 / 39.37 = 25.4, log10
    // 1.40, so 2. Exact powers of ten need care: 10^4 / 100 must stay 2 even if the logarithm
    // comes out slightly above it.
    const Case cases[] = {
        {3, 2, 1, 0}, // mm: 1 mm needs no decimals
        {3, 1, 1, 1}, // cm
        {3, 3, 1, 2}, // inch: log10(25.4) = 1.40, up to 2
        {3, 4, 1, 3}, // ft: log10(304.8) = 2.48
        {3, 2, 2, 0}, // mm²: -3 clamped to 0
        {3, 0, 1, 3}, // metres keep their decimals
        {4, 1, 1, 2}, // exact power of ten is not raised
        {6, 1, 2, 2}, // cm²: 10^6 / 10^4
        {9, 2, 3, 0}, // mm³: 10^9 / 10^9
        {4, 3, 2, 1}, // in²: log10(10^4 / 1550.0031) = 0.81
        {2, 6, 1, 2}, // usft: log10(100 / 3.28083) = 1.48
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimals << " " << c.unit << " " << c.power);
        EXPECT_EQ(unitPrec(c.decimals, static_cast<UNITS>(c.unit), c.power), c.expected);
    }
}

TEST(UnitsTest, Durations)
{
    struct Case {
        qint64 seconds;
        const char *text;
    };
    // Minutes appear from 60 seconds on and hours from 3600. Hours are not padded and not turned
    // into days: 3725 is 1 * 3600 + 2 * 60 + 5, and 360000 gives 100 hours. Negative durations
    // become "--".
    const Case cases[] = {
        {5, "05"},      {0, "00"},         {59, "59"},          {65, "01:05"},       {600, "10:00"},
        {3599, "59:59"}, {3600, "1:00:00"}, {3605, "1:00:05"},   {3725, "1:02:05"},   {4200, "1:10:00"},
        {36000, "10:00:00"}, {360000, "100:00:00"}, {-1, "--"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(secs2QString(c.seconds), QString(c.text)) << c.seconds;
    }
}

TEST(UnitsTest, GroupedNumbers)
{
    struct Case {
        qint64 n;
        const char *text;
    };
    // Groups are counted from the right, so 100000 must not start with a dot. The smallest qint64
    // has no positive counterpart in that type, so its digits cannot come from simply negating the
    // number.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {-1000, "-1.000"},
        {1234567, "1.234.567"},
        {-12345, "-12.345"},
        {100000, "100.000"},
        {std::numeric_limits<qint64>::max(), "9.223.372.036.854.775.807"},
        {std::numeric_limits<qint64>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(number2GroupedQString(c.n), QString(c.text)) << c.n;
    }
}

} // namespace kvt_defs_UnitsTest
