#include "util/QDelayedTimer.h"
#include "util/Timing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

namespace {

// Collects the debug messages logged while it lives.
class LogCapture
{
public:
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { lines() << msg; }
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST(TimingTest, TimingLineFormatByMagnitude)
{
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
    for (const Case &c : cases) {
        LogCapture::lines().clear();
        LogCapture capture;
        AccInfo info;
        info.total = c.ns;
        info.print(QStringLiteral("twenty-character-nam"));
        ASSERT_EQ(LogCapture::lines().size(), 1);
        EXPECT_EQ(LogCapture::lines().first(),
                  QStringLiteral("twenty-character-nam") + dots30 + c.expectedTail)
            << c.ns;
    }
}

TEST(TimingTest, LongNamesGetNoDots)
{
    for (int len : {50, 61}) {
        LogCapture::lines().clear();
        LogCapture capture;
        AccInfo info;
        info.total = 5;
        const QString name(len, QLatin1Char('x'));
        info.print(name);
        ASSERT_EQ(LogCapture::lines().size(), 1);
        EXPECT_EQ(LogCapture::lines().first(), name + QStringLiteral(" Time 5 ns"));
    }
}

TEST(TimingTest, TocWithoutTicLogsAndReturnsZero)
{
    LogCapture::lines().clear();
    LogCapture capture;
    EXPECT_EQ(toc(QStringLiteral("x"), 4242), 0.0);
    EXPECT_EQ(LogCapture::lines(), QStringList{QStringLiteral("TicToc for id=4242 not set")});
}

TEST(TimingTest, SecondTicPausesAndTocForgetsTheId)
{
    LogCapture::lines().clear();
    LogCapture capture;
    QElapsedTimer wall;
    wall.start();
    tic(QStringLiteral("phase"));
    SleepMs(30);
    tic(); // pause
    const qint64 counted = wall.elapsed();
    SleepMs(400);
    const double total = toc(QStringLiteral("phase"));
    EXPECT_GE(total, 0.029);
    EXPECT_LE(total, (counted + 1) / 1000.0); // the paused 400 ms are not counted
    ASSERT_EQ(LogCapture::lines().size(), 2);
    EXPECT_EQ(LogCapture::lines()[0], QStringLiteral("phase ... started"));
    EXPECT_TRUE(LogCapture::lines()[1].startsWith(QStringLiteral("phase.....")));
    EXPECT_TRUE(LogCapture::lines()[1].endsWith(QStringLiteral(" ms")));
    // The id was removed by toc.
    EXPECT_EQ(toc(), 0.0);
}

TEST(TimingTest, TimersOfDifferentIdsAreIndependent)
{
    LogCapture capture;
    tic(QString(), 1);
    SleepMs(20);
    tic(QString(), 2);
    const double second = toc(QString(), 2);
    const double first = toc(QString(), 1);
    EXPECT_LT(second, first);
    EXPECT_GE(first, 0.019);
}

TEST(TimingTest, ScopeTimerLogsItsFinalName)
{
    LogCapture::lines().clear();
    LogCapture capture;
    {
        TicTocHelper quiet(QStringLiteral("Load"));
        quiet.append(QStringLiteral(" a.zrd"));
        TicTocHelper loud(QStringLiteral("Copy"), true);
        loud.setText(QStringLiteral("Copied 3 files"));
    }
    ASSERT_EQ(LogCapture::lines().size(), 3);
    EXPECT_EQ(LogCapture::lines()[0], QStringLiteral("Copy ... started"));
    EXPECT_TRUE(LogCapture::lines()[1].startsWith(QStringLiteral("Copied 3 files....")));
    EXPECT_TRUE(LogCapture::lines()[2].startsWith(QStringLiteral("Load a.zrd....")));
    EXPECT_EQ(LogCapture::lines()[2].indexOf(QStringLiteral(" Time ")), 50);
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
    while (fired < 3 && clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(fired, 3);
    timer.setRepeat(false);
    timer.start();
    EXPECT_EQ(timer.getDelay(), 1000);
}
