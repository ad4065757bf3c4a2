/*
 * Checks QLinearRamp as a text format, an editable list of stops and a source of colours. Text
 * goes in through fromStyleSheet() or the constructor and is compared exactly with what
 * toStyleSheet() writes. The bool of the stop methods chooses between normalized positions (0 to
 * 1) and positions in the ramp's range, and the editing tests move between the two. The last tests
 * compare the pixels of qvdefs::applyGradient() with entries of a 256-entry colour table.
 */
#include "color/QLinearRamp.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace kvt_color_QLinearRampTest {

namespace {

// Five evenly spaced stops over the range 0 to 1; colours are written with alpha first, as
// #AARRGGBB.
const char *kDefaultText = "CustomRamp: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #ff4000ff, stop: 0.25 "
                           "#ff00ccff, stop: 0.5 #ff00ff22, stop: 0.75 #ffeeff00, stop: 1 #ffff0000)";

// Gives a std::string, which gtest compares with a C string by content. An empty name leaves the
// ramp's own name in the text.
std::string text(const QLinearRamp &r, const QString &name = QString())
{
    return r.toStyleSheet(name).toStdString();
}

TEST(QLinearRampTest, DefaultRampTextRoundTripsByteForByte)
{
    QLinearRamp ramp;
    EXPECT_EQ(ramp.getName(), QStringLiteral("CustomRamp"));
    EXPECT_EQ(text(ramp), kDefaultText);

    QLinearRamp back(QString::fromLatin1(kDefaultText));
    EXPECT_EQ(text(back), kDefaultText);
    // A name passed in replaces the stored one in the output; the prefix with its colon and space
    // is 15 characters long.
    EXPECT_EQ(text(back, QStringLiteral("DeltaColorMap")).substr(0, 15), "DeltaColorMap: ");
}

TEST(QLinearRampTest, DefaultDepthRampRoundTripsAndSamplesItsStops)
{
    // x2 is 5 while the stops still run from 0 to 1: stop positions are normalized in the text,
    // whatever the range.
    const char *depth = "DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 5, y2: 0, stop: 0 #ffff0000, stop: 0.1 "
                        "#ffff9900, stop: 0.2 #ffccff00, stop: 0.3 #ff32ff00, stop: 0.4 #ff00ff65, stop: 0.5 "
                        "#ff00ffff, stop: 0.6 #ff0065ff, stop: 0.7 #ff3300ff, stop: 0.8 #ffcb00ff, stop: 0.9 "
                        "#ffff0098, stop: 1 #ffff0000)";
    QLinearRamp ramp;
    ASSERT_TRUE(ramp.fromStyleSheet(QString::fromLatin1(depth)));
    EXPECT_EQ(text(ramp), depth);

    const QRgb stops[11] = {0xffff0000, 0xffff9900, 0xffccff00, 0xff32ff00, 0xff00ff65, 0xff00ffff,
                            0xff0065ff, 0xff3300ff, 0xffcb00ff, 0xffff0098, 0xffff0000};
    // Eleven entries lie 0.1 apart, so entry k falls on stop k and must give its colour unmixed.
    // With 21 entries the step is 0.05, which puts entry 1 midway between two stops.
    const QVector<QRgb> eleven = ramp.getColorTable(false, 11);
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(eleven[k], stops[k]) << k;
    // Halfway between the first two stops: red stays, green is half of 0x99.
    const QRgb half = ramp.getColorTable(false, 21)[1];
    EXPECT_EQ(qRed(half), 255);
    // 0x99 is 153, and half of it is 76.5; the tolerance accepts rounding to 76 or 77.
    EXPECT_NEAR(qGreen(half), 76.5, 0.5);
    EXPECT_EQ(qBlue(half), 0);
    EXPECT_EQ(qAlpha(half), 255);
}

TEST(QLinearRampTest, ReadsDeclarationsAndClosesTheStopList)
{
    QLinearRamp ramp;
    ASSERT_TRUE(ramp.fromStyleSheet(QStringLiteral(
        "DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 5, y2: 0, stop: 0 #ffff0000, stop: 0.1 #ffff9900)")));
    EXPECT_EQ(ramp.getName(), QStringLiteral("DepthColorMap"));
    double s = -1, e = -1;
    ramp.getRange(s, e);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(e, 5.0);
    // Two stops are written but three are kept: a list that ends before 1 is closed with a stop at
    // 1 in the last colour read.
    ASSERT_EQ(ramp.stopCount(), 3);
    EXPECT_EQ(ramp.getStopPositions(false), (QList<double>{0, 0.1, 1}));
    EXPECT_EQ(ramp.getStop(2, false).second, QColor(QStringLiteral("#ffff9900")));
    // In range units the same stops are multiplied by 5, so 0.1 becomes 0.5.
    EXPECT_EQ(ramp.getStopPositions(true), (QList<double>{0, 0.5, 5}));
}

// A rejected text must leave the default five stops and the range 0 to 1, which is why the failing
// cases expect 5, 0 and 1. A text whose first stop is readable succeeds even if a later one is
// not; reading ends there and the list is closed at 1.
TEST(QLinearRampTest, ReaderSyntaxCases)
{
    struct Case {
        const char *text;
        bool ok;
        int stops;          // after reading
        double start, end;  // range after reading
    };
    const Case cases[] = {
        {"a: qlineargradient(x1: -2.5, y1: 0, x2: 3, y2: 1, stop: .5 red, stop: 1 #00f)", true, 2, -2.5, 3},
        {"  b :QLINEARGRADIENT( x1:1,y1:0,x2:2,y2:0, stop:0 #ff000000 )", true, 2, 1, 2},
        // 1.0 is not a position: the list ends after the first stop.
        {"c: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #ff0000ff, stop: 1.0 #ffff0000)", true, 2, 0, 1},
        // The keyword must be lower-case.
        {"d: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, STOP: 0 #ff0000ff)", false, 5, 0, 1},
        // Exponent form is no number of the syntax.
        {"e: QLinearGradient(x1: 0, y1: 0, x2: 1e+06, y2: 0, stop: 0 #ff0000ff)", false, 5, 0, 1},
        {"f: QLinearGradient(x1: 0, y1: 0, x2: 7, y2: 0, stop: 0 #ff0000ff, stop: 0.5 nocolour)", true, 2, 0, 7},
        {"not a gradient", false, 5, 0, 1},
    };
    for (const Case &c : cases) {
        QLinearRamp ramp;
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_EQ(ramp.fromStyleSheet(QString::fromLatin1(c.text)), c.ok) << c.text;
        EXPECT_EQ(ramp.stopCount(), c.stops) << c.text;
        double s = -1, e = -1;
        ramp.getRange(s, e);
        EXPECT_EQ(s, c.start) << c.text;
        EXPECT_EQ(e, c.end) << c.text;
    }

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    QLinearRamp ramp;
    EXPECT_FALSE(ramp.fromStyleSheet(QStringLiteral("junk")));
    EXPECT_EQ(log.text(), "Invalid gradient declaration: \"junk\"");
    EXPECT_TRUE(ramp.fromStyleSheet(QStringLiteral("n: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #zz0000)"))
                == false);
    // The call failed on the colour, yet the name before it has been taken over.
    EXPECT_EQ(ramp.getName(), QStringLiteral("n"));
}

// The reader refuses exponents, so the writer must spell out very large and very small numbers in
// plain digits, with enough of them to restore the same double.
TEST(QLinearRampTest, WrittenTextAlwaysReadsBack)
{
    // 1e6, -1e-7 and 2.5e21 tempt a formatter into exponent form; 1.0 / 3 and 12345.678901234567
    // need close to full double precision.
    const std::pair<double, double> ranges[] = {{0, 1e6}, {-1e-7, 2.5e21}, {1.0 / 3, 12345.678901234567}, {-0.0, 5}};
    for (const auto &r : ranges) {
        QLinearRamp ramp;
        ramp.setRange(r.first, r.second);
        ramp.addStop(1e-5, Qt::gray, false);
        ramp.addStop(0.123456789012345, Qt::cyan, false);
        const QString written = ramp.toStyleSheet();
        // The sign is part of the search because a bare e also occurs in the keywords and hex
        // colours.
        EXPECT_FALSE(written.contains(QLatin1String("e+")) || written.contains(QLatin1String("e-"))) << written.toStdString();
        QLinearRamp back;
        ASSERT_TRUE(back.fromStyleSheet(written)) << written.toStdString();
        double s = 0, e = 0;
        back.getRange(s, e);
        // Exact equality is intended: a value off by its last bit fails. Negative zero compares
        // equal to 0.
        EXPECT_EQ(s, r.first);
        EXPECT_EQ(e, r.second);
        EXPECT_EQ(back.getStopPositions(false), ramp.getStopPositions(false));
        EXPECT_EQ(back.toStyleSheet(), written);
    }
}

TEST(QLinearRampTest, EditingStops)
{
    QLinearRamp ramp;
    // Removing an end stop moves its neighbour to the end, so the ramp still covers 0 to 1. Here
    // the stop at 0.75 moves to 1 and keeps its colour (hue 64).
    ramp.removeStop(4);
    EXPECT_EQ(ramp.getStopPositions(false), (QList<double>{0, 0.25, 0.5, 1}));
    EXPECT_EQ(ramp.getStop(3, false).second, QColor::fromHsv(64, 255, 255));

    QLinearRamp first;
    // The same at the lower end: the stop at 0.25 moves to 0 with its hue of 192.
    first.removeStop(0);
    EXPECT_EQ(first.getStopPositions(false), (QList<double>{0, 0.5, 0.75, 1}));
    EXPECT_EQ(first.getStop(0, false).second, QColor::fromHsv(192, 255, 255));

    QLinearRamp same;
    // The valid indexes are 0 to 4; one beyond them changes nothing.
    same.removeStop(7);
    EXPECT_EQ(same.stopCount(), 5);

    QLinearRamp ranged;
    ranged.setRange(0, 5);
    // In the range 0 to 5, 2.5 is the normalized position 0.5.
    ranged.addStop(2.5, Qt::white, true);
    EXPECT_EQ(ranged.stopCount(), 5); // 0.5 already present: its colour is replaced
    EXPECT_EQ(ranged.getStop(2, false).second, QColor(Qt::white));
    // 1.0 / 5 is 0.2, a new position, so the stop is inserted in order before the one at 0.25.
    ranged.addStop(1.0, Qt::black, true);
    EXPECT_EQ(ranged.getStopPositions(true), (QList<double>{0, 1, 1.25, 2.5, 3.75, 5}));
    {
        kvtest::LogCapture quiet(kvtest::LogCapture::Simplify); // Qt's warning about the refused position
        // 6 / 5 is 1.2, past the end of the ramp, so the stop count stays at 6.
        ranged.addStop(6, Qt::black, true);
    }
    EXPECT_EQ(ranged.stopCount(), 6);

    QGradientStop moved(4.5, Qt::blue);
    // Index 1 is the black stop at 0.2. It moves to 4.5 / 5 = 0.9, and the list is in order again
    // afterwards. The stop passed in is changed as well: its position comes back normalized.
    ranged.setStop(moved, 1, true);
    EXPECT_DOUBLE_EQ(moved.first, 0.9);
    EXPECT_EQ(ranged.getStopPositions(false), (QList<double>{0, 0.25, 0.5, 0.75, 0.9, 1}));

    // With this orientation the range no longer lies along x: start().x() is 0 although getRange()
    // returns 10 and 20.
    ranged.orientation = 0;
    ranged.setRange(10, 20);
    double s = 0, e = 0;
    ranged.getRange(s, e);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(e, 20);
    EXPECT_EQ(ranged.start().x(), 0.0);
    // 10 + 0.5 * (20 - 10) gives 15; the way back is (12 - 10) / 10 = 0.2. With false the position
    // is returned unchanged.
    EXPECT_EQ(ranged.positionFromNormalized(0.5, true), 15.0);
    EXPECT_EQ(ranged.normalizePosition(12, true), 0.2);
    EXPECT_EQ(ranged.normalizePosition(12, false), 12.0);
}

TEST(QLinearRampTest, ColourTables)
{
    QLinearRamp ramp;
    const QList<QColor> colours = ramp.getStopColors();
    const QVector<QRgb> stepped = ramp.getColorTable(true, 5);
    // Index of the stop each stepped entry takes its colour from, unmixed: the first stop fills
    // two entries and the last one none.
    const int steppedStops[] = {0, 0, 1, 2, 3};
    ASSERT_EQ(stepped.size(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(stepped[k], colours[steppedStops[k]].rgb()) << k;

    // Interpolated entries reach both ends: five entries lie 0.25 apart, one on each default stop.
    const QVector<QRgb> exact = ramp.getColorTable(false, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(exact[k], colours[k].rgb()) << k;

    // Hand-computed: between #ff0000 at 0 and #0000ff at 1, entry 1 of 3 is the mean.
    QLinearRamp two(QStringLiteral("t: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #ffff0000, stop: 1 #ff0000ff)"));
    const QVector<QRgb> mid = two.getColorTable(false, 3);
    // The mean of 255 and 0 is 127.5, rounded up to 128 in both channels.
    EXPECT_EQ(mid[1], qRgb(128, 0, 128));
    EXPECT_EQ(mid[2], qRgb(0, 0, 255));
    // Position 64 / 255 leaves 255 - 64 = 191 of red and gives 64 of blue.
    EXPECT_EQ(two.getColorTable(false, 256)[64], qRgb(191, 0, 64));
}

TEST(QLinearRampTest, ApplyGradientWrapsAndSkipsInvalid)
{
    QLinearRamp ramp(QStringLiteral("t: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #ffff0000, stop: 1 #ff0000ff)"));
    const QVector<QRgb> table = ramp.getColorTable(false, 256);
    // The lower bound, the upper bound, a value beyond the range, and the value passed as invalid.
    const cv::Mat values = (cv::Mat_<double>(1, 4) << 0, 1, 1.5, -9);
    const cv::Mat img = qvdefs::applyGradient(values, ramp, -9);
    ASSERT_EQ(img.type(), CV_8UC3);
    const auto entry = [&](int i) {
        const QRgb c = table[i];
        // Red goes into channel 0, so the image is in RGB order rather than OpenCV's customary
        // BGR.
        return cv::Vec3b(static_cast<uchar>(qRed(c)), static_cast<uchar>(qGreen(c)), static_cast<uchar>(qBlue(c)));
    };
    EXPECT_EQ(img.at<cv::Vec3b>(0), entry(0));
    // The upper bound itself does not wrap to entry 0; it takes the last entry.
    EXPECT_EQ(img.at<cv::Vec3b>(1), entry(255));
    // 1.5 wraps to 0.5, and 0.5 * 255 = 127.5 is cut to 127.
    EXPECT_EQ(img.at<cv::Vec3b>(2), entry(127));
    EXPECT_EQ(img.at<cv::Vec3b>(3), cv::Vec3b(0, 0, 0));

    // A CV_32F matrix gives an all-black image, although 0.5 is within the range and is not the
    // invalid value. countNonZero takes a single channel, hence the reshape.
    EXPECT_EQ(cv::countNonZero(qvdefs::applyGradient(cv::Mat(2, 2, CV_32F, cv::Scalar(0.5)), ramp, -1).reshape(1)), 0);
}

// Bounds of 2 and 2 leave no width to divide by. Every valid value then takes entry 128 of 256,
// whether it is on the bound (2), above it (5) or below it (-1); the invalid value still gives
// black.
TEST(QLinearRampTest, ApplyGradientWithEqualBoundsTakesTheMiddle)
{
    QLinearRamp ramp(QStringLiteral("t: QLinearGradient(x1: 2, y1: 0, x2: 2, y2: 0, stop: 0 #ffff0000, stop: 1 #ff0000ff)"));
    const QRgb middle = ramp.getColorTable(false, 256)[128];
    const cv::Vec3b expected(static_cast<uchar>(qRed(middle)), static_cast<uchar>(qGreen(middle)),
                             static_cast<uchar>(qBlue(middle)));
    const cv::Mat values = (cv::Mat_<double>(1, 4) << 2, 5, -1, -9);
    const cv::Mat img = qvdefs::applyGradient(values, ramp, -9);
    EXPECT_EQ(img.at<cv::Vec3b>(0), expected);
    EXPECT_EQ(img.at<cv::Vec3b>(1), expected);
    EXPECT_EQ(img.at<cv::Vec3b>(2), expected);
    EXPECT_EQ(img.at<cv::Vec3b>(3), cv::Vec3b(0, 0, 0));
}
} // namespace

} // namespace kvt_color_QLinearRampTest
