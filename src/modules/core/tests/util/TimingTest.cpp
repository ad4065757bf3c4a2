/*
 * Pins down the log text and the arithmetic of the timing helpers, and how the delayed timer
 * restarts and repeats. The timing tests set totals by hand or measure short sleeps, and most read
 * the logged lines back through a LogCapture. The delayed-timer tests turn the event loop
 * themselves in loops bounded by a clock, because a timeout is delivered only while events are
 * processed.
 */
#include "util/QDelayedTimer.h"
#include "util/Timing.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

namespace kvt_util_TimingTest {

TEST(TimingTest, TimingLineFormatByMagnitude)
{
    // The name used below has 20 characters, so 30 dots bring the time text to column 50.
    const QString dots30(30, QLatin1Char('.'));
    struct Case
    {
        qint64 ns;
        QString expectedTail;
    } cases[] = {
        {0, QStringLiteral(" Time 0 ns")},
        {999, QStringLiteral(" Time 999 ns")},
        {1000, QStringLiteral(" Time 1 ys")},
        {999999, QStringLiteral(" Time 999.999 ys")},
        {1500000, QStringLiteral(" Time 1.5 ms")},
        {1000000000, QStringLiteral(" Time 1 s")},
        {3723123456789, QStringLiteral(" Time 3723.12 s")},
    };
    // Six significant digits are expected: 3723123456789 ns is 3723.123456789 s and prints as
    // 3723.12, while 999999 ns keeps all its digits as 999.999.
    for (const Case &c : cases) {
        kvtest::LogCapture capture;
        AccInfo info;
        info.total = c.ns;
        info.print(QStringLiteral("twenty-character-nam"));
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_EQ(capture.lines().first(),
                  QStringLiteral("twenty-character-nam") + dots30 + c.expectedTail)
            << c.ns;
    }
}

TEST(TimingTest, LongNamesGetNoDots)
{
    // At 50 characters there is no room left for a dot; 61 shows that a longer name is not cut
    // either.
    for (int len : {50, 61}) {
        kvtest::LogCapture capture;
        AccInfo info;
        info.total = 5;
        const QString name(len, QLatin1Char('x'));
        info.print(name);
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_EQ(capture.lines().first(), name + QStringLiteral(" Time 5 ns"));
    }
}

TEST(TimingTest, TocWithoutTicLogsAndReturnsZero)
{
    kvtest::LogCapture capture;
    EXPECT_EQ(toc(QStringLiteral("x"), 4242), 0.0);
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("TicToc for id=4242 not set")});
}

TEST(TimingTest, SecondTicPausesAndTocForgetsTheId)
{
    kvtest::LogCapture capture;
    QElapsedTimer wall;
    wall.start();
    tic(QStringLiteral("phase"));
    SleepMs(30);
    tic(); // pause
    // Read after the pausing tic, so it encloses the counted time. elapsed() drops fractions of a
    // millisecond, hence the added 1 in the upper bound.
    const qint64 counted = wall.elapsed();
    SleepMs(400);
    const double total = toc(QStringLiteral("phase"));
    EXPECT_GE(total, 0.029);
    EXPECT_LE(total, (counted + 1) / 1000.0); // the paused 400 ms are not counted
    // The pausing tic logs nothing: there is one line for the start and one for the total.
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_EQ(capture.lines()[0], QStringLiteral("phase ... started"));
    EXPECT_TRUE(capture.lines()[1].startsWith(QStringLiteral("phase.....")));
    EXPECT_TRUE(capture.lines()[1].endsWith(QStringLiteral(" ms")));
    // The id was removed by toc.
    EXPECT_EQ(toc(), 0.0);
}

TEST(TimingTest, TimersOfDifferentIdsAreIndependent)
{
    kvtest::LogCapture capture;
    tic(QString(), 1);
    SleepMs(20);
    tic(QString(), 2);
    // Timer 1 starts earlier and stops later than timer 2, so its total must be the larger one.
    const double second = toc(QString(), 2);
    const double first = toc(QString(), 1);
    EXPECT_LT(second, first);
    EXPECT_GE(first, 0.019);
}

TEST(TimingTest, ScopeTimerLogsItsFinalName)
{
    kvtest::LogCapture capture;
    {
        TicTocHelper quiet(QStringLiteral("Load"));
        quiet.append(QStringLiteral(" a.zrd"));
        TicTocHelper loud(QStringLiteral("Copy"), true);
        loud.setText(QStringLiteral("Copied 3 files"));
    }
    // Destructors run in reverse order, so loud ends before quiet. Only loud logs a start, still
    // under its first name.
    ASSERT_EQ(capture.lines().size(), 3);
    EXPECT_EQ(capture.lines()[0], QStringLiteral("Copy ... started"));
    EXPECT_TRUE(capture.lines()[1].startsWith(QStringLiteral("Copied 3 files....")));
    EXPECT_TRUE(capture.lines()[2].startsWith(QStringLiteral("Load a.zrd....")));
    EXPECT_EQ(capture.lines()[2].indexOf(QStringLiteral(" Time ")), 50);
}

TEST(TimingTest, SleepMsReturnsItsArgument)
{
    EXPECT_EQ(SleepMs(0), 0);
    EXPECT_EQ(SleepMs(-5000), -5000); // returns at once instead of hanging
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(SleepMs(15), 15);
    EXPECT_GE(clock.elapsed(), 15);
}

TEST(DelayedTimerTest, BurstOfStartsGivesOneTimeoutAfterTheLast)
{
    QDelayedTimer timer;
    int fired = 0;
    QElapsedTimer sinceLast;
    qint64 atFire = -1;
    QObject::connect(&timer, &QDelayedTimer::timeout, [&] {
        ++fired;
        atFire = sinceLast.elapsed();
    });
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 6; ++i) {
        timer.start(300);
        sinceLast.start();
        while (burst.elapsed() < (i + 1) * 10) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Waits until 1060 ms after the first start, so that a timeout left over from an earlier start
    // would be counted too.
    while (burst.elapsed() < 6 * 10 + 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(fired, 1);
    EXPECT_GE(atFire, 300); // counted from the last start, not the first
    EXPECT_LT(atFire, 900);
}

TEST(DelayedTimerTest, RepeatKeepsFiringAndDefaultStartResetsDelay)
{
    QDelayedTimer timer;
    timer.setRepeat(true);
    int fired = 0;
    QObject::connect(&timer, &QDelayedTimer::timeout, [&] { ++fired; });
    timer.start(30);
    QElapsedTimer clock;
    clock.start();
    // The time limit makes a timer that does not repeat fail the check below instead of hanging
    // the run.
    while (fired < 3 && clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(fired, 3);
    timer.setRepeat(false);
    timer.start();
    EXPECT_EQ(timer.getDelay(), 1000);
}

} // namespace kvt_util_TimingTest
